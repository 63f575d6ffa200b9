// SPDX-License-Identifier: GPL-3.0-or-later
// The Jet 4 reader: the header (format, encrypted pages, password) on real Access files and on
// files of our own writer; values of every type read back, also under a Spanish locale; damaged
// files refused; and our writer's files read the same by an independent reader (npm mdb-reader).
#include "BodegaJet.h"
#include "EscritorJet.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/CabeceraJet.h"
#include "legacy/LectorJet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <clocale>
#include <cmath>
#include <limits>

using namespace corvan::legacy;
using namespace corvan::testing;

namespace {

// Dates are built in UTC so that neither the time zone of the machine nor its summer time can
// shift what is compared.
QDateTime utc(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::UTC);
}

QString muestra(const char* nombre)
{
    // CORVAN_MUESTRAS has to be a string literal set by the build, since it is joined to "/" at
    // compile time.
    return QStringLiteral(CORVAN_MUESTRAS "/") + QLatin1String(nombre);
}

// A table with a column of every type the reader knows, nulls in each, and enough rows to span
// several data pages.
TablaJet tablaDeTipos(int filas)
{
    TablaJet t;
    t.nombre = QStringLiteral("Tipos");
    t.columnas = {{"Logico", TipoJet::Booleano},   {"Octeto", TipoJet::Byte},
                  {"Corto", TipoJet::Entero16},   {"Largo", TipoJet::Entero32},
                  {"Simple", TipoJet::Simple},    {"Doble", TipoJet::Doble},
                  {"Cuando", TipoJet::FechaHora}, {"Texto", TipoJet::Texto, 40},
                  {"Nota", TipoJet::Memo}};
    for (int i = 0; i < filas; ++i) {
        // Rows 3, 10, 17 and so on have nulls in the columns between Logico and Nota. Nota has its
        // own rhythm, null in every third row, so in row 3 both are null and in row 10 Nota has a
        // value beside the nulls.
        const bool nulos = i % 7 == 3;
        // Values start near the limits of their types and move inwards: Corto is 32767 in row 0
        // and -32767 in row 1. The lowest 32-bit integer is spelled -2147483647 - 1 because
        // 2147483648 is not an int. Texto is empty in rows 0 and 5, and its dash and euro sign lie
        // outside Latin-1, while Nota stays within it; with compressed texts one file therefore
        // holds both forms. Each date falls one second earlier in its day than the one before: row
        // 1 is 23:59:59, row 2 is 23:59:58.
        t.filas.append({i % 2 == 0,
                        nulos ? QVariant() : QVariant(i % 256),
                        nulos ? QVariant() : QVariant(i % 2 ? -32768 + i : 32767 - i),
                        nulos ? QVariant() : QVariant(i % 2 ? -2147483647 - 1 + i : 2147483647 - i),
                        nulos ? QVariant() : QVariant(float(i) / 8.0f - 3.3f),
                        nulos ? QVariant() : QVariant(double(i) * 1.0e-3 - 1.0e10),
                        nulos ? QVariant() : QVariant(utc(2001, 1, 1).addSecs(qint64(i) * 86399)),
                        nulos ? QVariant() : QVariant(i % 5 == 0 ? QString(QLatin1String("")) : QStringLiteral("Añada %1 — €").arg(i)),
                        i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("Nota larga ñ ").repeated(i % 9))});
    }
    return t;
}

// The file lives in the caller's temporary folder and goes with it, so the path is good only as
// long as dir exists.
QString escribir(const QTemporaryDir& dir, const ArchivoJet& a, const char* nombre = "viejo.mdb")
{
    const QString ruta = dir.filePath(QLatin1String(nombre));
    guardarJet(a, ruta);
    return ruta;
}

// A file that cannot be opened gives an empty array. QVERIFY cannot be used here, as it returns
// without a value and this function has one to return; the caller's own checks have to notice.
QByteArray leerArchivo(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check leaves this function only; the test that called it continues, already marked as
// failed. The number of bytes is compared so that a short write is noticed.
void escribirBytes(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestLector : public QObject
{
    Q_OBJECT

private slots:
    void muestrasReales_data();
    void muestrasReales();
    void muestrasNoSonBodegas();
    void clavesDeNuestroEscritor_data();
    void clavesDeNuestroEscritor();
    void formatosRechazados_data();
    void formatosRechazados();
    void archivosDanados_data();
    void archivosDanados();
    void valoresDeCadaTipo_data();
    void valoresDeCadaTipo();
    void fechas_data();
    void fechas();
    void localeEspanol();
    void lectorIndependiente();
};

void TestLector::muestrasReales_data()
{
    QTest::addColumn<QString>("archivo");
    QTest::addColumn<QString>("clave");
    QTest::newRow("Access 2000 con contraseña") << muestra("access2000-password.mdb") << "password";
    QTest::newRow("Access 2003 con contraseña") << muestra("access2003-password.mdb") << "password";
    QTest::newRow("Access 2000 vacía, sin contraseña") << muestra("access2000-empty.mdb") << "";
}

// The password is first recovered from the header alone and then used to open the file, so the two
// halves of the reader are checked against the same known value.
void TestLector::muestrasReales()
{
    QFETCH(QString, archivo);
    QFETCH(QString, clave);
    // The first page is enough for leerCabecera, which is how the harness and the other tests call
    // it too.
    const CabeceraJet cabecera = leerCabecera(leerArchivo(archivo).left(kTamanoPaginaJet4));
    QCOMPARE(cabecera.formato, FormatoArchivo::Jet4);
    QVERIFY(!cabecera.paginasCifradas);
    QCOMPARE(cabecera.clave, clave);

    LectorJet lector;
    QVERIFY2(lector.abrir(archivo, clave), qPrintable(lector.error()));
    // The sample without a password is also the one without tables, so it ends here: the checks
    // below need tables to read and a password to get wrong.
    if (clave.isEmpty()) {
        // Any password opens a file without one.
        QVERIFY(lector.abrir(archivo, QStringLiteral("quorex")));
        QVERIFY(lector.tablas().isEmpty());
        return;
    }
    QVERIFY(!lector.tablas().isEmpty());
    // Every table the catalogue names can be read.
    for (const QString& t : lector.tablas())
        QVERIFY2(lector.leerTabla(t), qPrintable(t + QLatin1String(": ") + lector.error()));
    // The first attempt differs from the right password only in its capital letter, so this also
    // shows that case counts.
    for (const QString& mala : {QStringLiteral("Password"), QStringLiteral("quorex"), QString()}) {
        QVERIFY(!lector.abrir(archivo, mala));
        QCOMPARE(lector.fallo(), FalloLectura::Clave);
        // The message may say that the password is wrong but must not give away the right one,
        // which the reader can work out from the header.
        QVERIFY(!lector.error().contains(QLatin1String("password")));
    }
}

// These files open without trouble and are turned down later, by leerBodega, because they lack the
// tables of a cellar. The message has to name each table that tablasBodega lists, not stop at the
// first.
void TestLector::muestrasNoSonBodegas()
{
    for (const auto& [archivo, clave] : {std::pair {muestra("access2000-password.mdb"), "password"},
                                         std::pair {muestra("access2003-password.mdb"), "password"},
                                         std::pair {muestra("access2000-empty.mdb"), ""}}) {
        LectorJet lector;
        QVERIFY(lector.abrir(archivo, QString::fromLatin1(clave)));
        QString error;
        QVERIFY(!leerBodega(lector, error));
        QVERIFY2(error.startsWith(QLatin1String("El archivo no es una base de datos de bodega")), qPrintable(error));
        for (const TablaBodega& t : tablasBodega())
            QVERIFY2(error.contains(QLatin1String("la tabla ") + QLatin1String(t.nombre)), qPrintable(error));
    }
}

// The creation date masks the password in the header, so each password comes with a different
// date: whole, with a fraction, and negative. A reader that took the date wrongly would return
// other characters.
void TestLector::clavesDeNuestroEscritor_data()
{
    QTest::addColumn<QString>("clave");
    QTest::addColumn<double>("fechaCreacion");
    QTest::newRow("la de fábrica") << "quorex" << 39000.25;
    QTest::newRow("con acentos y eñe") << "Contraseña ñú" << 44000.9;
    QTest::newRow("veinte caracteres") << "abcdefghijABCDEFGHIJ" << 36526.0;
    QTest::newRow("fecha de creación negativa") << "x" << -10.5;
    QTest::newRow("sin contraseña") << "" << 40000.0;
}

// Writes a file with a given password and creation date, then checks that the header gives the
// password back and that the file opens with it.
void TestLector::clavesDeNuestroEscritor()
{
    QFETCH(QString, clave);
    QFETCH(double, fechaCreacion);
    ArchivoJet a;
    a.clave = clave;
    a.fechaCreacion = fechaCreacion;
    a.tablas = {tablaDeTipos(3)};
    const QByteArray bytes = escribirJet4(a);
    QCOMPARE(leerCabecera(bytes.left(kTamanoPaginaJet4)).clave, clave);
    LectorJet lector;
    QVERIFY2(lector.abrirMemoria(bytes, clave), qPrintable(lector.error()));
    // The whole list is compared, so the catalogue's own table must not appear among the tables.
    QCOMPARE(lector.tablas(), QStringList {QStringLiteral("Tipos")});
    // The wrong password is the right one in the other case: "quorex" is tried as "QUOREX", and
    // one already in capitals would be tried in small letters. A file without a password is left
    // out because any password opens it.
    if (!clave.isEmpty()) {
        QVERIFY(!lector.abrirMemoria(bytes, clave.toUpper() == clave ? clave.toLower() : clave.toUpper()));
        QCOMPARE(lector.fallo(), FalloLectura::Clave);
    }
}

void TestLector::formatosRechazados_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("dice");
    const QByteArray bueno = escribirJet4(bodegaJet(5));

    QByteArray jet3 = bueno;
    jet3[0x14] = 0;
    QByteArray ace = bueno;
    ace.replace(4, 15, "Standard ACE DB");
    QByteArray ace2007 = bueno;
    ace2007[0x14] = 2;
    QByteArray cifrada = bueno;
    {
        ArchivoJet a = bodegaJet(5);
        a.claveBaseDatos = 0x5a5a1234;
        cifrada = escribirJet4(a);
    }
    QByteArray version9 = bueno;
    version9[0x14] = 9;

    // Each refusal opens with one plain sentence saying what the file is.
    const QString noEsAccess = QStringLiteral("El archivo no es una base de datos de Access. Solo se pueden importar");
    QTest::newRow("vacío") << QByteArray() << noEsAccess;
    QTest::newRow("ceros") << QByteArray(65536, '\0') << noEsAccess;
    QTest::newRow("texto") << QByteArray(8192, 'x') << noEsAccess;
    QTest::newRow("menos de una página") << bueno.left(4000) << noEsAccess;
    QTest::newRow("Jet 3") << jet3 << "El archivo es una base de datos de Access 97 o anterior (Jet 3). Solo";
    QTest::newRow("ACE por la firma") << ace << "El archivo es una base de datos de Access 2007 o posterior (.accdb). Solo";
    QTest::newRow("ACE por la versión") << ace2007 << "El archivo es una base de datos de Access 2007 o posterior (.accdb). Solo";
    QTest::newRow("versión desconocida") << version9 << "El archivo es una base de datos de Access de una versión desconocida. Solo";
    QTest::newRow("páginas cifradas") << cifrada << "El archivo es una base de datos de Access 2000 a 2003 (Jet 4) con las páginas cifradas";
}

void TestLector::formatosRechazados()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, dice);
    LectorJet lector;
    QVERIFY(!lector.abrirMemoria(bytes, QString::fromLatin1(kClaveBodegaJet)));
    QCOMPARE(lector.fallo(), FalloLectura::Formato);
    QVERIFY2(lector.error().startsWith(dice), qPrintable(lector.error()));

    // The same from a file on disk.
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("x.mdb"));
    escribirBytes(ruta, bytes);
    QVERIFY(!lector.abrir(ruta, QString::fromLatin1(kClaveBodegaJet)));
    QCOMPARE(lector.fallo(), FalloLectura::Formato);
}

void TestLector::archivosDanados_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray bueno = escribirJet4(bodegaJet(400));
    const int pagina = kTamanoPaginaJet4;

    QTest::newRow("truncado tras la cabecera") << bueno.left(pagina);
    QTest::newRow("truncado tras el catálogo") << bueno.left(3 * pagina);
    QTest::newRow("truncado a mitad de una página") << bueno.left(bueno.size() / 2 + 100);
    QTest::newRow("truncado en un límite de página") << bueno.left(bueno.size() - 3 * pagina);
    // The catalogue's row for the first table says its definition is at page 0x7fff.
    {
        ArchivoJet a = bodegaJet(20);
        QByteArray b = escribirJet4(a);
        // The catalogue's data page is the first after the definitions (3 + nine tables).
        const int datosCatalogo = (3 + 9) * pagina;
        const int fin = datosCatalogo + pagina;
        // The first catalogue row is the last in its page; its Id is its first fixed field.
        const int inicio = qFromLittleEndian<quint16>(b.constData() + datosCatalogo + 14);
        QVERIFY(inicio < pagina && datosCatalogo + inicio + 6 < fin);
        qToLittleEndian<quint32>(0x7fff, b.data() + datosCatalogo + inicio + 2);
        QTest::newRow("catálogo que apunta más allá del final") << b;
    }
    // Usage maps that point past the end of the file.
    QTest::newRow("mapas de uso más allá del final") << conMapasDeUsoRotos(bueno);
    // A data page's row offsets that point outside the page.
    {
        QByteArray b = bueno;
        const int datos = (3 + 9 + 1) * pagina;
        for (int fila = 0; fila < 4; ++fila)
            qToLittleEndian<quint16>(quint16(0x0fff - fila), b.data() + datos + 14 + 2 * fila);
        QTest::newRow("filas fuera de su página") << b;
    }
}

// The damage may be found when the file is opened or when its tables are read, depending on the
// case, and either is accepted as long as there is a message.
void TestLector::archivosDanados()
{
    QFETCH(QByteArray, bytes);
    LectorJet lector;
    // Refused with words when opened or when its tables are read; never read in part, never a crash.
    if (!lector.abrirMemoria(bytes, QString::fromLatin1(kClaveBodegaJet))) {
        // Ilegible, and neither Formato nor Clave: the header is sound and the password is right,
        // so the user must not be sent looking for another password.
        QCOMPARE(lector.fallo(), FalloLectura::Ilegible);
        QVERIFY(!lector.error().isEmpty());
        return;
    }
    QString error;
    QVERIFY(!leerBodega(lector, error));
    // The stem matches "dañado" and "dañada" alike. The u prefix makes it UTF-16, so the ñ does
    // not depend on the encoding of narrow strings.
    QVERIFY2(error.contains(u"dañad"), qPrintable(error));
}

void TestLector::valoresDeCadaTipo_data()
{
    QTest::addColumn<bool>("comprimidos");
    QTest::newRow("textos en UTF-16") << false;
    QTest::newRow("textos comprimidos") << true;
}

// Writes a table with every type, reads it back and compares value by value. It runs once for each
// way of storing texts, and the values expected are the same in both.
void TestLector::valoresDeCadaTipo()
{
    QFETCH(bool, comprimidos);
    ArchivoJet a;
    a.textosComprimidos = comprimidos;
    const TablaJet escrita = tablaDeTipos(700); // several data pages
    a.tablas = {escrita};
    // Makes sure the file is large enough for rows to continue from one data page to the next;
    // with fewer rows the test would still pass but no longer cover that.
    QVERIFY(escribirJet4(a).size() > 8 * kTamanoPaginaJet4);

    LectorJet lector;
    QVERIFY(lector.abrirMemoria(escribirJet4(a), QString()));
    // The name is asked for in capitals on purpose: tables are found whatever the case, and the
    // result carries the name as the file spells it.
    const auto leida = lector.leerTabla(QStringLiteral("TIPOS"));
    QVERIFY2(leida, qPrintable(lector.error()));
    QCOMPARE(leida->nombre, QStringLiteral("Tipos"));
    // The reader has its own type names, listed here in the column order of tablaDeTipos. The
    // sizes are compared first because the loop indexes both lists.
    const QList<TipoColumna> tipos = {TipoColumna::Booleano, TipoColumna::Byte, TipoColumna::Entero16,
                                      TipoColumna::Entero32, TipoColumna::Simple, TipoColumna::Doble,
                                      TipoColumna::FechaHora, TipoColumna::Texto, TipoColumna::Memo};
    QCOMPARE(leida->columnas.size(), tipos.size());
    for (int c = 0; c < tipos.size(); ++c) {
        QCOMPARE(leida->columnas.at(c).nombre, escrita.columnas.at(c).nombre);
        QCOMPARE(leida->columnas.at(c).tipo, tipos.at(c));
    }
    QCOMPARE(leida->filas.size(), escrita.filas.size());
    for (int i = 0; i < escrita.filas.size(); ++i) {
        const auto& w = escrita.filas.at(i);
        const auto& r = leida->filas.at(i);
        // The Boolean column is compared apart and the loop starts at 1, because a Boolean is
        // written as true or false and has no null to check.
        QCOMPARE(r.at(0).toBool(), w.at(0).toBool());
        for (int c = 1; c < w.size(); ++c) {
            QCOMPARE(r.at(c).isValid(), w.at(c).isValid()); // null stays null, empty stays empty
            if (!w.at(c).isValid())
                continue;
            switch (tipos.at(c)) {
            case TipoColumna::Simple: QCOMPARE(r.at(c).toFloat(), w.at(c).toFloat()); break;
            case TipoColumna::Doble: QCOMPARE(r.at(c).toDouble(), w.at(c).toDouble()); break;
            case TipoColumna::FechaHora: QCOMPARE(r.at(c).toDateTime(), w.at(c).toDateTime()); break;
            case TipoColumna::Texto:
            case TipoColumna::Memo:
                // The type is checked as well as the text, since toString would also turn a number
                // or a byte array into a string that might look right.
                QCOMPARE(r.at(c).typeId(), QMetaType::QString);
                QCOMPARE(r.at(c).toString(), w.at(c).toString());
                break;
            default: QCOMPARE(r.at(c).toLongLong(), w.at(c).toLongLong()); break;
            }
        }
    }
}

// Dates are stored as days since 30 December 1899, with the time of day as the fraction. The rows
// go through both ends of the valid range and one step past each.
void TestLector::fechas_data()
{
    QTest::addColumn<double>("dias");
    QTest::addColumn<QDateTime>("fecha");
    QTest::newRow("día cero") << 0.0 << utc(1899, 12, 30);
    QTest::newRow("mediodía") << 1.5 << utc(1899, 12, 31, 12);
    // -1.25 is day -1, 29 December, plus a quarter of a day forward: 06:00. Plain arithmetic would
    // go back a day and a quarter and give 18:00 on the 28th.
    QTest::newRow("antes del día cero la hora sigue contando hacia delante") << -1.25 << utc(1899, 12, 29, 6);
    QTest::newRow("medianoche de 2009") << 39873.0 << utc(2009, 3, 1);
    QTest::newRow("un segundo antes de medianoche") << 39873.0 + 86399.0 / 86400.0 << utc(2009, 3, 1, 23, 59, 59);
    // 0.9999999 of a day is 86399.991 seconds, which rounds to 86400, so the date has to move on
    // to the next day and not stop at an impossible 24:00:00.
    QTest::newRow("casi medianoche redondea al día siguiente") << 39873.0 + 0.9999999 << utc(2009, 3, 2);
    QTest::newRow("último segundo que admite Access") << 2958465.0 + 86399.0 / 86400.0 << utc(9999, 12, 31, 23, 59, 59);
    QTest::newRow("primer día que admite Access") << -657434.0 << utc(100, 1, 1);
    QTest::newRow("más allá del año 9999") << 2958466.0 << QDateTime();
    QTest::newRow("antes del año 100") << -657435.0 << QDateTime();
    // NaN and infinity cannot be converted to an integer day number (in C++ that is undefined
    // behaviour), so they must come out as an invalid date.
    QTest::newRow("no es un número") << std::numeric_limits<double>::quiet_NaN() << QDateTime();
    QTest::newRow("infinito") << std::numeric_limits<double>::infinity() << QDateTime();
}

void TestLector::fechas()
{
    QFETCH(double, dias);
    QFETCH(QDateTime, fecha);
    QCOMPARE(fechaDeJet(dias), fecha);
    // The way back is checked through the date and not through the number of days, because
    // rounding loses a little: 39873.9999999 returns as 39874. Invalid dates have no day number to
    // return to.
    if (fecha.isValid())
        QCOMPARE(fechaDeJet(fechaAJet(fecha)), fecha);
}

void TestLector::localeEspanol()
{
    // libmdb writes numbers as text in the process locale ("12,5" in Spanish); our values come
    // from the raw bytes, whatever the locale. The set-up script generates this locale: without
    // it this test cannot show anything, so it fails.
    const std::string antes = std::setlocale(LC_ALL, nullptr);
    // The name of the earlier locale was copied into a std::string because the pointer setlocale
    // returns may be overwritten by the next call.
    if (!std::setlocale(LC_ALL, "es_ES.UTF-8"))
        QFAIL("the es_ES.UTF-8 locale cannot be set; scripts/install-deps generates it");
    // snprintf follows the process locale, so "12,5" proves that the decimal comma is really in
    // force. Without this check, a locale that changed nothing would let the test pass for no
    // reason.
    char texto[16];
    std::snprintf(texto, sizeof texto, "%.1f", 12.5);
    const bool comaDecimal = QByteArray(texto) == "12,5";

    LectorJet lector;
    const bool abierto = lector.abrirMemoria(escribirJet4(bodegaJet(5)), QString::fromLatin1(kClaveBodegaJet));
    QString error;
    const auto contenido = abierto ? leerBodega(lector, error) : std::nullopt;
    // The locale goes back before any check is made. A failing QVERIFY returns at once, and doing
    // so earlier would leave the Spanish locale on for the tests that follow.
    std::setlocale(LC_ALL, antes.c_str());

    QVERIFY2(comaDecimal, "the Spanish locale did not take effect");
    QVERIFY2(contenido, qPrintable(lector.error() + error));
    // The tables come in a fixed order with DetalleDosis in position 6; the next line confirms the
    // name, so a change of order is reported as such.
    const FilasTabla& dosis = contenido->at(6);
    QCOMPARE(dosis.tabla, QStringLiteral("DetalleDosis"));
    // A number read by way of text could stop at the comma and give 12; the half shows that it did
    // not.
    QCOMPARE(dosis.filas.at(0).at(1).toDouble(), 12.5);
    QCOMPARE(dosis.filas.at(0).at(3).toDateTime(), utc(2009, 3, 1));
    QCOMPARE(contenido->at(0).filas.at(1).at(1).toString(), QStringLiteral("Bodegas Peñalba López"));
}

// Compares three things for each value: what was written, what the independent reader found and
// what ours found. A mistake shared by our writer and our reader would pass the other tests but
// not this one.
void TestLector::lectorIndependiente()
{
    QTemporaryDir dir;
    ArchivoJet a = bodegaJet(300);
    // With compression on, the Δ added below still cannot be stored in one byte, so that text has
    // to stay in UTF-16 next to compressed ones in the same table.
    a.textosComprimidos = true;
    tablaDe(a, QStringLiteral("Equipos")).filas.append({9, QStringLiteral("Δ-ünï")}); // outside Latin-1
    const QString ruta = escribir(dir, a);

    QProcess node;
    node.setProgram(QStringLiteral("node"));
    node.setArguments({QStringLiteral(CORVAN_FUENTES "/leer_mdb.mjs"), QStringLiteral(CORVAN_NODE_MODULES), ruta,
                       a.clave});
    node.start();
    // This is also false when node could not be started, so a machine without it fails here
    // instead of passing without a comparison.
    QVERIFY2(node.waitForFinished(60000), "node did not finish");
    // The exit code means something only after a normal exit, so a crash is ruled out first. The
    // script's error output becomes the failure message.
    QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0,
             node.readAllStandardError().constData());
    const QJsonObject json = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    // The other reader takes the password out of the header by itself, which checks how our writer
    // masks it.
    QCOMPARE(json.value(QLatin1String("password")).toString(), a.clave);
    const QJsonObject tablas = json.value(QLatin1String("tables")).toObject();
    QCOMPARE(tablas.size(), a.tablas.size());

    LectorJet lector;
    QVERIFY(lector.abrir(ruta, a.clave));
    for (const TablaJet& escrita : a.tablas) {
        const QJsonObject suya = tablas.value(escrita.nombre).toObject();
        const QJsonArray filas = suya.value(QLatin1String("rows")).toArray();
        const auto nuestra = lector.leerTabla(escrita.nombre);
        QVERIFY(nuestra);
        // Both row counts are settled before the loop, which indexes the two results by the same
        // i.
        QCOMPARE(filas.size(), escrita.filas.size());
        QCOMPARE(nuestra->filas.size(), escrita.filas.size());
        for (int i = 0; i < filas.size(); ++i) {
            const QJsonArray suyas = filas.at(i).toArray();
            for (int c = 0; c < escrita.columnas.size(); ++c) {
                const QVariant w = escrita.filas.at(i).value(c);
                const QJsonValue s = suyas.at(c);
                const QVariant n = nuestra->filas.at(i).at(c);
                // QVERIFY2 reports only its own line, which is the same for thousands of values,
                // so the text says which table, row and column failed.
                const QByteArray donde = QStringLiteral("%1 fila %2 columna %3").arg(escrita.nombre).arg(i)
                                             .arg(escrita.columnas.at(c).nombre).toUtf8();
                switch (escrita.columnas.at(c).tipo) {
                case TipoJet::Booleano:
                    QVERIFY2(s.toBool() == w.toBool() && n.toBool() == w.toBool(), donde);
                    break;
                case TipoJet::FechaHora:
                    // The script gives a date as an object whose "fecha" is in seconds since 1970.
                    // That fits a JSON number exactly, so whole seconds can be compared as
                    // integers.
                    QVERIFY2(qint64(s.toObject().value(QLatin1String("fecha")).toDouble())
                                     == w.toDateTime().toSecsSinceEpoch()
                                 && n.toDateTime() == w.toDateTime(), donde);
                    break;
                case TipoJet::Simple:
                    // JSON carries the value as a double; narrowing it to float gives back the
                    // single-precision value, and the comparison can then be exact.
                    QVERIFY2(float(s.toDouble()) == w.toFloat() && n.toFloat() == w.toFloat(), donde);
                    break;
                case TipoJet::Texto:
                case TipoJet::Memo:
                    // Nulls are compared before the texts because a null also converts to an empty
                    // string: on its own, the next check would take a null and an empty text for
                    // the same thing.
                    QVERIFY2(s.isNull() == !w.isValid() && n.isValid() == w.isValid(), donde);
                    QVERIFY2(s.toString() == w.toString() && n.toString() == w.toString(), donde);
                    break;
                default:
                    QVERIFY2(s.isNull() == !w.isValid() && n.isValid() == w.isValid(), donde);
                    QVERIFY2(qint64(s.toDouble()) == w.toLongLong() && n.toLongLong() == w.toLongLong(), donde);
                    break;
                }
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestLector)
#include "tst_legacy_lector.moc"
