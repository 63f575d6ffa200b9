// SPDX-License-Identifier: GPL-3.0-or-later
#include "BodegaJet.h"

#include "legacy/CabeceraJet.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>

namespace corvan::testing {

namespace {

// Builds an in-memory cellar database and saves it to disk through escribirJet4. bodegaJet fills
// the short tables by hand and has detalle generate the three long application tables, whose
// ID_Descarga values match the ids in Descargas. tablaDe returns a reference into the same
// archive, so a test alters it after bodegaJet and before guardarJet, which writes whatever the
// archive then holds. Dates are built in UTC.
QDateTime fecha(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}

TablaJet detalle(const char* nombre, const char* codigo, int filas, int descargas)
{
    TablaJet t;
    t.nombre = QString::fromLatin1(nombre);
    t.columnas = {{"ID_Descarga", TipoJet::Entero32}, {"Dosis", TipoJet::Simple}, {"ID_Op", TipoJet::Byte},
                  {"Fecha", TipoJet::FechaHora}, {"Modo", TipoJet::Byte}};
    // Row values are matched to columns by position, so this optional sixth column needs the
    // matching append at the end of each row below.
    if (codigo)
        t.columnas.append({QString::fromLatin1(codigo), TipoJet::Texto, 10});
    for (int i = 0; i < filas; ++i) {
        // The first row: a dose of 12.5 at midnight; the others walk through every operator,
        // mode and second of a day.
        const float dosis = i == 0 ? 12.5f : float(i % 256) / 10.0f;
        // A step of 3607 seconds moves hour, minute and second together: row 1 falls at 01:00:07,
        // row 24 at 00:02:48 the next day. The qint64 keeps the product from overflowing on very
        // large tables.
        const QDateTime cuando = i == 0 ? fecha(2009, 3, 1) : fecha(2009, 3, 1).addSecs(qint64(i) * 3607);
        // Row 7 with five downloads gets download 12, dose 0.7, operator 7 and mode 2. descargas
        // must not be zero, as it is the divisor.
        QList<QVariant> fila {10 + i % descargas, dosis, i % 16, cuando, 1 + i % 3};
        if (codigo)
            fila.append(QStringLiteral("%1").arg(i % 40, 10, 10, QLatin1Char('0')));
        t.filas.append(fila);
    }
    return t;
}

} // namespace

ArchivoJet bodegaJet(int aplicacionesPorTabla)
{
    ArchivoJet a;
    a.clave = QString::fromLatin1(kClaveBodegaJet);

    TablaJet propietario;
    propietario.nombre = QStringLiteral("DatosPropietario");
    propietario.columnas = {{"ID", TipoJet::Entero32}, {"Propietario", TipoJet::Texto}, {"Usuario", TipoJet::Memo}};
    propietario.filas = {{0, QVariant(), QStringLiteral("1.0")},
                         {1, QStringLiteral("Bodegas Peñalba López"), QStringLiteral("José Ibáñez")}};

    TablaJet operadores;
    operadores.nombre = QStringLiteral("Operadores");
    operadores.columnas = {{"ID_OperadorCorvan", TipoJet::Entero16}, {"Nombre", TipoJet::Texto}};
    // The names cover three cases the writer stores differently: text, empty text (null-mask bit
    // set, no bytes) and null (bit clear).
    for (int n = 0; n < 16; ++n) {
        QVariant nombre;
        if (n == 0)
            nombre = QStringLiteral("Begoña");
        else if (n == 1)
            nombre = QString(QLatin1String("")); // empty, not null
        else if (n < 8)
            nombre = QStringLiteral("Operario %1").arg(n);
        operadores.filas.append({n, nombre}); // 8 to 15 null
    }

    TablaJet lotes;
    lotes.nombre = QStringLiteral("Lotes");
    lotes.columnas = {{"ID", TipoJet::Entero32}, {"Lote", TipoJet::Texto, 10}, {"Tamano", TipoJet::Entero16},
                      {"Borrado", TipoJet::Booleano}};
    // The ids have gaps, so an id cannot be mistaken for a row position.
    lotes.filas = {{1, QStringLiteral("00000CRIAN"), 40, true},
                   {2, QStringLiteral("00000CRIAN"), 45, false}, // retired once, created again
                   {5, QStringLiteral("0000RESERV"), 12, false},
                   {7, QStringLiteral("00000000Ñ1"), 0, false}};

    TablaJet barricas;
    barricas.nombre = QStringLiteral("Barricas");
    barricas.columnas = {{"ID", TipoJet::Entero32}, {"Barrica", TipoJet::Texto, 10}, {"Lote", TipoJet::Entero32},
                         {"Borrado", TipoJet::Booleano}};
    // Every third barrel has a null lot. The others cycle through i % 4, so some point to ids that
    // Lotes lacks: barrel 4 to 0, barrel 7 to 3.
    for (int i = 1; i <= 30; ++i)
        barricas.filas.append({i, QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')),
                               i % 3 == 0 ? QVariant() : QVariant(i % 4), i == 4});

    TablaJet equipos;
    equipos.nombre = QStringLiteral("Equipos");
    equipos.columnas = {{"ID", TipoJet::Entero32}, {"SerieCorvan", TipoJet::Texto, 7}};
    equipos.filas = {{3, QStringLiteral("1234-56")}, {4, QStringLiteral("0042-01")}};

    TablaJet descargas;
    descargas.nombre = QStringLiteral("Descargas");
    descargas.columnas = {{"ID", TipoJet::Entero32}, {"ID_Equipo", TipoJet::Entero32}, {"Fecha", TipoJet::FechaHora}};
    constexpr int kDescargas = 5;
    // Downloads 10 to 12 belong to device 3, 13 and 14 to device 4. The first is at 00:00:59, the
    // next at 17:05:59.
    for (int i = 0; i < kDescargas; ++i)
        descargas.filas.append({10 + i, i < 3 ? 3 : 4, fecha(2009, 4, 1 + i, i == 0 ? 0 : 17, 5 * i, 59)});

    a.tablas = {propietario,
                operadores,
                lotes,
                barricas,
                equipos,
                descargas,
                detalle("DetalleDosis", nullptr, aplicacionesPorTabla, kDescargas),
                detalle("DetalleLotes", "Lote", aplicacionesPorTabla, kDescargas),
                detalle("DetalleIndividual", "Identificador", aplicacionesPorTabla, kDescargas)};
    return a;
}

TablaJet& tablaDe(ArchivoJet& archivo, const QString& nombre)
{
    // The first match wins. The reference is to an element of the list, so don't keep it across
    // adding or removing tables.
    for (TablaJet& t : archivo.tablas)
        if (t.nombre == nombre)
            return t;
    qFatal("no table %s", qPrintable(nombre));
}

void guardarJet(const ArchivoJet& archivo, const QString& ruta)
{
    // WriteOnly truncates an existing file. The explicit flush brings a late write error out here,
    // where it can still be reported.
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(escribirJet4(archivo)) < 0 || !f.flush())
        qFatal("cannot write %s", qPrintable(ruta));
}

QByteArray conMapasDeUsoRotos(QByteArray bytes)
{
    // The table definitions' rows on page 1: the usage map's page number follows its first byte.
    const int pagina = legacy::kTamanoPaginaJet4;
    for (int fila = 0; fila < 10; ++fila) {
        const int inicio = qFromLittleEndian<quint16>(bytes.constData() + pagina + 14 + 2 * fila);
        qToLittleEndian<quint32>(0x00ffffff, bytes.data() + pagina + inicio + 1);
    }
    return bytes;
}

} // namespace corvan::testing
