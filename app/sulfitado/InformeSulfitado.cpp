// SPDX-License-Identifier: GPL-3.0-or-later
#include "InformeSulfitado.h"

#include "SinReemplazar.h"

#include "db/Consultas.h"
#include "records/ModeloRegistros.h"
#include "shell/Formatos.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace corvan::sulfitado {

namespace {

constexpr std::array<const char*, 12> kMeses = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                                "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

const QString kSinAplicaciones = QStringLiteral("Sin aplicaciones en el periodo");

QString textoDia(QDate dia)
{
    // The date part of the shared date-time form.
    return shell::textoFechaHora(QDateTime(dia, QTime(0, 0), Qt::UTC)).left(11);
}

// Grams summed in tenths (the device's step), so that a hundred thousand doses add up exactly.
std::int64_t enDecimas(float gramos)
{
    return qRound64(double(gramos) * 10.0);
}

QString textoGramos(std::int64_t d)
{
    const QString entero = QString::number(d / 10);
    return d % 10 == 0 ? entero : entero + QLatin1Char('.') + QString::number(qAbs(d % 10));
}

QString textoSuma(std::int64_t aplicaciones, std::int64_t d)
{
    return QStringLiteral("%1 %2, %3 g")
        .arg(aplicaciones)
        .arg(aplicaciones == 1 ? QStringLiteral("aplicación") : QStringLiteral("aplicaciones"))
        .arg(textoGramos(d));
}

QString textoTabla(db::TablaDetalle tabla)
{
    db::Registro r;
    r.tabla = tabla;
    return records::ModeloRegistros::texto(r, records::ModeloRegistros::ColTipo);
}

QString tituloGrupo(const db::FilaInforme& f)
{
    switch (f.tabla) {
    case db::TablaDetalle::Dosis: return QStringLiteral("Dosis de memoria (sin lote ni barrica)");
    case db::TablaDetalle::Lotes:
        return QStringLiteral("Lote ") + f.codigo + (f.codigoVivo ? QString() : QStringLiteral(" (retirado)"));
    case db::TablaDetalle::Individual:
        return QStringLiteral("Barrica ") + f.codigo + (f.codigoVivo ? QString() : QStringLiteral(" (retirada)"));
    }
    return {};
}

void escaparCodigo(const QString& codigo, QString& out)
{
    for (QChar c : codigo) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u';': out += QStringLiteral("\\;"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
}

// The columns of an application's line, as fractions of the page's width.
struct Columna
{
    const char* cabecera;
    double desde;
    double hasta;
    bool derecha;
};
constexpr std::array<Columna, 6> kColumnas = {{
    {"Fecha", 0.00, 0.20, false},
    {"Gramos", 0.20, 0.29, true},
    {"Operador", 0.31, 0.42, false},
    {"nombre actual", 0.42, 0.64, false},
    {"Equipo", 0.64, 0.75, false},
    {"Fecha de descarga", 0.75, 1.00, false},
}};

struct Suma
{
    std::int64_t aplicaciones = 0;
    std::int64_t decimas = 0;
    void sumar(const db::FilaInforme& f)
    {
        ++aplicaciones;
        decimas += enDecimas(f.dosis);
    }
};

// Lays the report out line by line. Without a painter it only counts lines and pages; with one
// it draws them, numbering the pages against the count of the first run.
class Maquetador
{
public:
    Maquetador(QPagedPaintDevice& destino, QPainter* pintor, int totalPaginas, QString pie)
        : m_destino(destino),
          m_pintor(pintor),
          m_total(totalPaginas),
          m_pie(std::move(pie)),
          m_letra(QStringLiteral("DejaVu Sans"), 8),
          m_negrita(m_letra)
    {
        // No ligatures: a reader of the PDF's text (a search, pdftotext) finds "fi" as two letters.
        m_letra.setStyleStrategy(QFont::PreferNoShaping);
        m_negrita = m_letra;
        m_negrita.setBold(true);
        const QFontMetricsF medidas(m_letra, &destino);
        m_alto = medidas.lineSpacing() * 1.25;
        m_ancho = destino.width();
        // A header line and a gap above, a gap and the page number below.
        m_lineasPorPagina = std::max(8, int(destino.height() / m_alto) - 4);
    }

    void portada(const QStringList& lineas)
    {
        nuevaPagina();
        if (!m_pintor)
            return;
        QFont titulo = m_negrita;
        titulo.setPointSizeF(m_letra.pointSizeF() * 2.5);
        m_pintor->setFont(titulo);
        const double altoTitulo = QFontMetricsF(titulo, &m_destino).lineSpacing();
        double y = m_alto * 4;
        m_pintor->drawText(QRectF(0, y, m_ancho, altoTitulo * 1.5), Qt::AlignLeft | Qt::AlignTop,
                           QStringLiteral("Registro de sulfitado"));
        y += altoTitulo * 2.5;
        QFont cuerpo = m_letra;
        cuerpo.setPointSizeF(m_letra.pointSizeF() * 1.4);
        m_pintor->setFont(cuerpo);
        for (const QString& linea : lineas) {
            // Owner texts come from the cellar and may be long: they wrap.
            const QRectF caja = m_pintor->boundingRect(QRectF(0, y, m_ancho, m_destino.height()),
                                                       Qt::TextWordWrap, linea);
            m_pintor->drawText(caja, Qt::TextWordWrap, linea);
            y += caja.height() + m_alto * 0.5;
        }
    }

    void empezarTipo(int modo)
    {
        m_modo = modo;
        m_grupo.reset();
        m_tipo = {};
        nuevaPagina();
        texto(nombreTipo(modo), Estilo::Titulo);
    }

    void fila(const db::FilaInforme& f)
    {
        if (!m_grupo || m_grupo->tabla != f.tabla || m_grupo->codigo != f.codigo) {
            cerrarGrupo();
            m_grupo = Grupo{f.tabla, f.codigo, tituloGrupo(f), {}, {}, f.fecha.date().year(),
                            f.fecha.date().month()};
            reservar(3);
            texto(m_grupo->titulo, Estilo::Grupo);
            cabeceraColumnas();
        } else if (f.fecha.date().year() != m_grupo->anio || f.fecha.date().month() != m_grupo->mes) {
            subtotalMes();
            m_grupo->mesSuma = {};
            m_grupo->anio = f.fecha.date().year();
            m_grupo->mes = f.fecha.date().month();
        }
        if (reservar(1)) {
            texto(m_grupo->titulo + QStringLiteral(" (continuación)"), Estilo::Grupo);
            cabeceraColumnas();
        }
        lineaAplicacion(f);
        contarDescarga(f);
        m_grupo->suma.sumar(f);
        m_grupo->mesSuma.sumar(f);
        m_tipo.sumar(f);
    }

    void terminarTipo()
    {
        cerrarGrupo();
        if (m_tipo.aplicaciones == 0) {
            reservar(1);
            texto(kSinAplicaciones, Estilo::Normal);
        }
        reservar(2);
        saltar();
        texto(QStringLiteral("Total %1: %2").arg(nombreTipo(m_modo), textoSuma(m_tipo.aplicaciones, m_tipo.decimas)),
              Estilo::Total);
    }

    // The downloads the listed applications came from, in the order stored, each with who
    // stored it; not part of the fingerprint, which covers the applications alone.
    void descargas()
    {
        if (m_descargas.empty())
            return;
        reservar(3);
        saltar();
        texto(QStringLiteral("Descargas de las aplicaciones listadas"), Estilo::Grupo);
        for (const auto& [id, d] : m_descargas) {
            reservar(1);
            texto(shell::textoDescarga(d.fecha, d.equipo, d.aplicaciones, d.pc, d.usuarioPC), Estilo::Normal);
        }
    }

    void final(std::int64_t aplicaciones, const QString& huella)
    {
        reservar(6);
        saltar();
        if (aplicaciones == 0)
            texto(kSinAplicaciones, Estilo::Total);
        texto(QStringLiteral("Aplicaciones listadas: %1").arg(aplicaciones), Estilo::Total);
        texto(QStringLiteral("Huella SHA-256 de las aplicaciones listadas:"), Estilo::Normal);
        texto(huella, Estilo::Fija);
        texto(QStringLiteral("(la forma de las filas que resume se describe en la guía del usuario, "
                             "«Informe de sulfitado»)"),
              Estilo::Normal);
    }

    int paginas() const { return m_pagina; }
    std::int64_t lineas() const { return m_lineas; }

private:
    enum class Estilo { Normal, Titulo, Grupo, Cabecera, Total, Fija };

    struct Grupo
    {
        db::TablaDetalle tabla;
        QString codigo;
        QString titulo;
        Suma suma;
        Suma mesSuma;
        int anio;
        int mes;
    };

    struct DescargaListada
    {
        QDateTime fecha;
        QString equipo;
        QString pc;
        QString usuarioPC;
        std::int64_t aplicaciones = 0;
    };

    void contarDescarga(const db::FilaInforme& f)
    {
        const auto [d, nueva] = m_descargas.try_emplace(f.idDescarga);
        if (nueva)
            d->second = {f.fechaDescarga, f.equipo, f.pc, f.usuarioPC, 0};
        ++d->second.aplicaciones;
    }

    void cerrarGrupo()
    {
        if (!m_grupo)
            return;
        subtotalMes();
        reservar(1);
        texto(QStringLiteral("Total %1: %2").arg(m_grupo->titulo, textoSuma(m_grupo->suma.aplicaciones,
                                                                            m_grupo->suma.decimas)),
              Estilo::Total);
        m_grupo.reset();
    }

    void subtotalMes()
    {
        reservar(1);
        // A date the engine could not read (a hand-edited cellar) has no month.
        const QString mes = m_grupo->mes >= 1 && m_grupo->mes <= 12
            ? QStringLiteral("%1 de %2").arg(QString::fromUtf8(kMeses[std::size_t(m_grupo->mes - 1)])).arg(m_grupo->anio)
            : QStringLiteral("sin fecha");
        texto(QStringLiteral("Subtotal %1: %2").arg(mes, textoSuma(m_grupo->mesSuma.aplicaciones, m_grupo->mesSuma.decimas)),
              Estilo::Normal);
    }

    // Starts a new page unless n lines fit on this one; true when it did.
    bool reservar(int n)
    {
        if (m_pagina > 0 && m_linea + n <= m_lineasPorPagina)
            return false;
        nuevaPagina();
        return true;
    }

    void nuevaPagina()
    {
        if (m_pintor && m_pagina > 0)
            m_destino.newPage();
        ++m_pagina;
        m_linea = 0;
        if (!m_pintor)
            return;
        m_pintor->setFont(m_letra);
        m_pintor->setPen(Qt::black);
        m_pintor->drawText(QRectF(0, 0, m_ancho, m_alto), Qt::AlignLeft | Qt::AlignVCenter, m_pie);
        m_pintor->drawLine(QPointF(0, m_alto * 1.1), QPointF(m_ancho, m_alto * 1.1));
        m_pintor->drawText(QRectF(0, m_destino.height() - m_alto, m_ancho, m_alto), Qt::AlignHCenter | Qt::AlignVCenter,
                           QStringLiteral("Página %1 de %2").arg(m_pagina).arg(m_total));
    }

    double y() const { return m_alto * (m_linea + 2); }

    void saltar() { ++m_linea; ++m_lineas; }

    void texto(const QString& t, Estilo estilo)
    {
        if (m_pintor) {
            QFont letra = estilo == Estilo::Normal ? m_letra : m_negrita;
            if (estilo == Estilo::Titulo)
                letra.setPointSizeF(m_letra.pointSizeF() * 1.5);
            if (estilo == Estilo::Fija) {
                letra.setFamily(QStringLiteral("DejaVu Sans Mono"));
                letra.setBold(false);
            }
            m_pintor->setFont(letra);
            const double sangria = estilo == Estilo::Titulo || estilo == Estilo::Grupo ? 0 : m_ancho * 0.02;
            m_pintor->drawText(QRectF(sangria, y(), m_ancho - sangria, m_alto), Qt::AlignLeft | Qt::AlignVCenter, t);
        }
        saltar();
    }

    void celdas(const std::array<QString, kColumnas.size()>& textos)
    {
        if (m_pintor) {
            const QFontMetricsF medidas(m_pintor->font(), &m_destino);
            for (std::size_t c = 0; c < kColumnas.size(); ++c) {
                const Columna& col = kColumnas[c];
                const double x = m_ancho * (0.02 + col.desde * 0.98);
                const double ancho = m_ancho * (col.hasta - col.desde) * 0.98 - m_ancho * 0.01;
                m_pintor->drawText(QRectF(x, y(), ancho, m_alto),
                                   (col.derecha ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                   medidas.elidedText(textos[c], Qt::ElideRight, ancho));
            }
        }
        saltar();
    }

    void cabeceraColumnas()
    {
        if (m_pintor)
            m_pintor->setFont(m_negrita);
        std::array<QString, kColumnas.size()> textos;
        for (std::size_t c = 0; c < kColumnas.size(); ++c)
            textos[c] = QString::fromUtf8(kColumnas[c].cabecera);
        celdas(textos);
    }

    void lineaAplicacion(const db::FilaInforme& f)
    {
        if (!m_pintor) {
            saltar();
            return;
        }
        m_pintor->setFont(m_letra);
        celdas({shell::textoFechaHora(f.fecha), shell::textoDosis(f.dosis), QString::number(f.idOp),
                f.nombreOperador, f.equipo, shell::textoFechaHora(f.fechaDescarga)});
    }

    QPagedPaintDevice& m_destino;
    QPainter* m_pintor;
    int m_total;
    QString m_pie;
    QFont m_letra;
    QFont m_negrita;
    double m_alto = 0;
    double m_ancho = 0;
    int m_lineasPorPagina = 0;
    int m_pagina = 0;
    int m_linea = 0;
    std::int64_t m_lineas = 0;
    int m_modo = 0;
    std::optional<Grupo> m_grupo;
    Suma m_tipo;
    std::map<std::int64_t, DescargaListada> m_descargas;   // by key: the order stored
};

QStringList lineasPortada(db::Database& db, const PeticionInforme& peticion, const QDateTime& hecho,
                          bool& leido)
{
    std::optional<db::Propietario> propietario;
    std::optional<QString> version;
    leido = db::readPropietario(db, propietario) && db::readVersionBaseDatos(db, version);
    QStringList tipos;
    for (int modo : kModos)
        if (peticion.modos.contains(modo))
            tipos << nombreTipo(modo);
    return {
        QStringLiteral("Propietario: ")
            + (propietario ? propietario->propietario + QStringLiteral(" - ") + propietario->usuario : QString()),
        QStringLiteral("Versión Base de Datos: ") + version.value_or(QString()),
        QStringLiteral("Periodo: del %1 al %2").arg(textoDia(peticion.primerDia), textoDia(peticion.ultimoDia)),
        QStringLiteral("Tipos: ") + tipos.join(QStringLiteral(", ")),
        QStringLiteral("Informe hecho el ") + shell::textoFechaHora(hecho),
    };
}

// One run over the cellar: counting (pintor null) or drawing.
struct Pasada
{
    int paginas = 0;
    std::int64_t lineas = 0;
    std::int64_t aplicaciones = 0;
    QString huella;
};

bool recorrer(db::Database& db, const PeticionInforme& peticion, const db::PeriodoInforme& periodo,
              const QStringList& portada, const QString& pie, QPagedPaintDevice& destino, QPainter* pintor,
              int totalPaginas, Pasada& out)
{
    Maquetador m(destino, pintor, totalPaginas, pie);
    QCryptographicHash huella(QCryptographicHash::Sha256);
    std::int64_t aplicaciones = 0;
    m.portada(portada);
    for (int modo : kModos) {
        if (!peticion.modos.contains(modo))
            continue;
        m.empezarTipo(modo);
        const bool leido = db::leerFilasInforme(db, modo, periodo, [&](const db::FilaInforme& f) {
            m.fila(f);
            if (pintor)
                huella.addData(lineaHuella(f));
            ++aplicaciones;
            return true;
        });
        if (!leido)
            return false;
        m.terminarTipo();
    }
    out.huella = QString::fromLatin1(huella.result().toHex());
    m.descargas();
    m.final(aplicaciones, out.huella);
    out.paginas = m.paginas();
    out.lineas = m.lineas();
    out.aplicaciones = aplicaciones;
    return true;
}

} // namespace

QString nombreTipo(int modo)
{
    switch (modo) {
    case 1: return QStringLiteral("Barricas llenas");
    case 2: return QStringLiteral("Barricas vacías");
    case 3: return QStringLiteral("Cubas");
    default: return {};
    }
}

PeticionInforme peticionPorDefecto(QDate hoy)
{
    const QDate primeroDeEsteMes(hoy.year(), hoy.month(), 1);
    return {primeroDeEsteMes.addMonths(-1), primeroDeEsteMes.addDays(-1), {1, 2, 3}};
}

QByteArray lineaHuella(const db::FilaInforme& f)
{
    QString l;
    l.reserve(96);
    l += QString::number(f.modo);
    l += QLatin1Char(';');
    l += textoTabla(f.tabla);
    l += QLatin1Char(';');
    escaparCodigo(f.codigo, l);
    l += QLatin1Char(';');
    l += db::formatDateTime(f.fecha);
    l += QLatin1Char(';');
    l += shell::textoDosis(f.dosis);
    l += QLatin1Char(';');
    l += QString::number(f.idOp);
    l += QLatin1Char(';');
    l += f.equipo;
    l += QLatin1Char(';');
    l += db::formatDateTime(f.fechaDescarga);
    l += QLatin1Char('\n');
    return l.toUtf8();
}

ResultadoInforme componerInforme(db::Database& db, const PeticionInforme& peticion, const QDateTime& hecho,
                                 QPagedPaintDevice& destino)
{
    ResultadoInforme r;
    const bool algunTipo = std::any_of(std::begin(kModos), std::end(kModos),
                                       [&](int m) { return peticion.modos.contains(m); });
    if (!algunTipo) {
        r.mensaje = QStringLiteral("Elija al menos un tipo de aplicación.");
        return r;
    }
    if (!peticion.primerDia.isValid() || !peticion.ultimoDia.isValid() || peticion.ultimoDia < peticion.primerDia) {
        r.mensaje = QStringLiteral("El último día del periodo es anterior al primero.");
        return r;
    }
    const auto errorBaseDatos = [&] {
        r.error = db.lastError();
        r.mensaje = QStringLiteral("No se ha podido leer la base de datos.");
        return r;
    };
    db::PeriodoInforme periodo{peticion.primerDia, peticion.ultimoDia, 0};
    if (!db::leerUltimaDescarga(db, periodo.ultimaDescarga))
        return errorBaseDatos();
    bool leido = false;
    const QStringList portada = lineasPortada(db, peticion, hecho, leido);
    if (!leido)
        return errorBaseDatos();
    const QString pie = QStringLiteral("Registro de sulfitado, del %1 al %2")
                            .arg(textoDia(peticion.primerDia), textoDia(peticion.ultimoDia));

    Pasada cuenta;
    if (!recorrer(db, peticion, periodo, portada, pie, destino, nullptr, 0, cuenta))
        return errorBaseDatos();
    QPainter pintor;
    if (!pintor.begin(&destino)) {
        r.mensaje = QStringLiteral("No se ha podido empezar a dibujar el informe.");
        return r;
    }
    Pasada dibujo;
    const bool dibujado = recorrer(db, peticion, periodo, portada, pie, destino, &pintor, cuenta.paginas, dibujo);
    pintor.end();
    if (!dibujado)
        return errorBaseDatos();
    if (dibujo.lineas != cuenta.lineas || dibujo.aplicaciones != cuenta.aplicaciones) {
        r.mensaje = QStringLiteral("Las aplicaciones del periodo han cambiado mientras se hacía el informe: "
                                   "vuelva a hacerlo.");
        return r;
    }
    r.hecho = true;
    r.aplicaciones = dibujo.aplicaciones;
    r.huella = dibujo.huella;
    r.paginas = dibujo.paginas;
    return r;
}

ResultadoInforme escribirPdf(db::Database& db, const PeticionInforme& peticion, const QDateTime& hecho,
                             const QString& ruta)
{
    ResultadoInforme r;
    const QFileInfo destino(ruta);
    if (destino.exists() || destino.isSymLink()) {
        r.mensaje = QStringLiteral("Ya existe %1: el informe nunca se escribe sobre otro archivo.").arg(ruta);
        return r;
    }
    QTemporaryFile temporal(destino.absolutePath() + QStringLiteral("/.informe-XXXXXX.pdf"));
    if (!temporal.open()) {
        r.mensaje = QStringLiteral("No se puede escribir en %1: %2").arg(destino.absolutePath(), temporal.errorString());
        return r;
    }
    {
        QPdfWriter pdf(&temporal);
        pdf.setTitle(QStringLiteral("Registro de sulfitado"));
        pdf.setCreator(QStringLiteral("Corvan"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        pdf.setResolution(300);
        r = componerInforme(db, peticion, hecho, pdf);
    }
    if (!r.hecho)
        return r;
    if (!temporal.flush() || temporal.error() != QFileDevice::NoError) {
        r.hecho = false;
        r.mensaje = QStringLiteral("No se ha podido escribir %1: %2").arg(ruta, temporal.errorString());
        return r;
    }
    temporal.close();
    QString error;
    if (!permisosDeArchivoNuevo(temporal.fileName(), error)
        || !renombrarSinReemplazar(temporal.fileName(), destino.absoluteFilePath(), error)) {
        r.hecho = false;
        r.mensaje = QStringLiteral("No se ha podido crear %1: %2").arg(ruta, error);
        return r;
    }
    // Renamed away: nothing left for the temporary file to remove.
    temporal.setAutoRemove(false);
    return r;
}

} // namespace corvan::sulfitado
