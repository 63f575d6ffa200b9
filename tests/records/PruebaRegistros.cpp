// SPDX-License-Identifier: GPL-3.0-or-later
#include "PruebaRegistros.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtGlobal>

#include <cmath>

namespace corvan::testing {

using db::TablaDetalle;

// Fills a temporary cellar database with known applications, and turns models, Node scripts and
// LibreOffice conversions into plain text that tests can compare. The constructor returns at the
// first step that fails and sets path last, so lista() stays false unless every row was stored.
// The two workbook readers each lean on a helper that starts an outside program, waits with a time
// limit and hands back an empty result on failure. Both then split the output into lines and drop
// the empty ones at the end.
BodegaRegistros::BodegaRegistros()
{
    if (!dir.isValid())
        return;
    const QString ruta = newCellar(dir, db);
    if (ruta.isEmpty())
        return;
    marzo20 = addDownload(db, QStringLiteral("1234-56"), dt("2009-03-20 10:00:00"));
    marzo10 = addDownload(db, QStringLiteral("1234-56"), dt("2009-03-10 10:00:00"));
    marzo30 = addDownload(db, QStringLiteral("9999-01"), dt("2009-03-30 10:00:00"));
    constexpr auto D = TablaDetalle::Dosis;
    constexpr auto L = TablaDetalle::Lotes;
    constexpr auto I = TablaDetalle::Individual;
    // The apostrophe would end a quoted SQL literal early, so a search for this value only works
    // if the text is bound or escaped.
    const QString apostrofe = QStringLiteral("LOTE'A");
    // Times at 23:59:59 and 00:00:00 sit on the edges of a day, where a wrong range or grouping
    // shows. Rows of other modes share days with mode 1, so a missing mode filter changes the
    // results.
    const QList<db::Aplicacion> filas = {
        // Download of 20 March: stored after its lot and barrel rows, and not in date order.
        aplicacion(L, marzo20, 3.0f, 5, "2009-03-20 00:00:00", 1, QStringLiteral("00000000L2")),
        aplicacion(D, marzo20, 2.5f, 4, "2009-03-19 23:59:59", 1),
        aplicacion(D, marzo20, 0.5f, 4, "2009-03-19 07:00:00", 1),
        aplicacion(I, marzo20, 1.5f, 6, "2009-03-18 23:59:59", 1, QStringLiteral("0000000002")),
        aplicacion(D, marzo20, 9.9f, 1, "2009-03-19 12:00:00", 2),
        aplicacion(L, marzo20, 200.0f, 2, "2009-03-19 12:00:00", 3, apostrofe),
        // Download of 10 March.
        aplicacion(D, marzo10, 12.3f, 1, "2009-03-09 08:00:00", 1),
        aplicacion(L, marzo10, 25.0f, 2, "2009-03-09 09:00:00", 1, apostrofe),
        aplicacion(I, marzo10, 1.5f, 3, "2009-03-09 10:00:00", 1, QStringLiteral("0000000001")),
        aplicacion(I, marzo10, 7.0f, 3, "2009-03-09 10:00:00", 2, QStringLiteral("0000000001")),
        // Download of 30 March.
        aplicacion(L, marzo30, 4.0f, 7, "2009-03-29 12:00:00", 1, apostrofe),
        aplicacion(D, marzo30, 25.5f, 8, "2009-03-29 12:00:00", 1),
        aplicacion(D, marzo30, 100.0f, 9, "2009-03-29 13:00:00", 3),
    };
    for (const db::Aplicacion& a : filas)
        if (!db::insertAplicacion(db, a))
            return;
    path = ruta;
}

// Reads through the model's default display role, so the text is what a view would show; a cell
// without data becomes an empty text but keeps its separators.
QStringList filasTexto(const QAbstractItemModel& modelo)
{
    QStringList filas;
    for (int r = 0; r < modelo.rowCount(); ++r) {
        QStringList celdas;
        for (int c = 0; c < modelo.columnCount(); ++c)
            celdas << modelo.data(modelo.index(r, c)).toString();
        filas << celdas.join(QStringLiteral(" | "));
    }
    return filas;
}

QString ejecutarNode(const QString& script, const QStringList& argumentos)
{
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(CORVAN_SOURCE_DIR));
    node.start(QStringLiteral("node"), QStringList{QStringLiteral("-e"), script} + argumentos);
    if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        qWarning("node failed: %s", node.readAllStandardError().constData());
        node.kill();
        return {};
    }
    return QString::fromUtf8(node.readAllStandardOutput());
}

QString convertirConLibreOffice(const QString& archivo, const QString& filtro, const QString& carpeta)
{
    // Declared before the process, so it is destroyed after it and the profile folder outlives the
    // program using it.
    QTemporaryDir perfil;
    if (!perfil.isValid())
        return {};
    QProcess soffice;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("HOME"), perfil.path());
    soffice.setProcessEnvironment(entorno);
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=file://") + perfil.path() + QStringLiteral("/perfil"),
                   QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                   filtro, QStringLiteral("--outdir"), carpeta, archivo});
    if (!soffice.waitForFinished(120000)) {
        soffice.kill();
        // Reaps the killed process before its profile folder is removed on return.
        soffice.waitForFinished(5000);
        qWarning("LibreOffice did not finish in time");
        return {};
    }
    // The target extension is whatever precedes the first colon: "csv:Text..." gives "csv", and a
    // plain "xlsx" stays whole. With it, "a.b.xlsx" is expected as "a.b.csv" in carpeta.
    const QString extension = filtro.section(u':', 0, 0);
    const QString salida = QDir(carpeta).filePath(QFileInfo(archivo).completeBaseName() + u'.' + extension);
    // Success is judged by the output file, not the exit code, so carpeta must not already hold a
    // file of that name.
    if (!QFile::exists(salida)) {
        qWarning("LibreOffice wrote nothing: %s", soffice.readAllStandardError().constData());
        return {};
    }
    return salida;
}

QStringList leerConLibreOffice(const QString& libro)
{
    QTemporaryDir trabajo;
    if (!trabajo.isValid())
        return {};
    const QString csv = convertirConLibreOffice(
        libro, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true"), trabajo.path());
    QFile archivo(csv);
    // The whole file is read before returning, because the CSV disappears with trabajo.
    if (csv.isEmpty() || !archivo.open(QIODevice::ReadOnly))
        return {};
    QString texto = QString::fromUtf8(archivo.readAll());
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lineas = texto.split(u'\n');
    // A final line break leaves an empty last piece after the split: "a\nb\n" gives three entries,
    // and this leaves two.
    while (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}

QStringList leerConExcelJs(const QString& libro)
{
    const QString script = QStringLiteral(R"(
const ExcelJS = require('exceljs');
const wb = new ExcelJS.Workbook();
wb.xlsx.readFile(process.argv[1]).then(() => {
  const ws = wb.worksheets[0];
  const lines = [];
  ws.eachRow({includeEmpty: true}, (row, n) => {
    const cells = [];
    for (let c = 1; c <= ws.columnCount; ++c) {
      const v = row.getCell(c).value;
      cells.push(v === null || v === undefined ? ''
                 : typeof v === 'string' ? v
                 : typeof v === 'number' ? 'n:' + v
                 : v instanceof Date ? 'd:' + v.toISOString().slice(0, 19)
                 : 'OTHER:' + JSON.stringify(v));
    }
    lines[n - 1] = cells.join('|');
  });
  for (let i = 0; i < lines.length; ++i) console.log(lines[i] === undefined ? '' : lines[i]);
}).catch(e => { console.error(e.message); process.exit(1); });
)");
    const QString salida = ejecutarNode(script, {libro});
    if (salida.isNull())
        return {};
    QStringList lineas = salida.split(u'\n');
    while (!lineas.isEmpty() && lineas.last().isEmpty())
        lineas.removeLast();
    return lineas;
}

namespace {

using records::ModeloRegistros;

QString cabecera(const QString& sep, const QString& comilla)
{
    QStringList celdas;
    for (int c = 0; c < ModeloRegistros::NumColumnas; ++c)
        celdas << comilla + ModeloRegistros::textoCabecera(c) + comilla;
    return celdas.join(sep);
}

QString tipo(const db::Registro& r)
{
    return r.tabla == TablaDetalle::Dosis ? QStringLiteral("Dosis")
         : r.tabla == TablaDetalle::Lotes ? QStringLiteral("Lotes")
                                          : QStringLiteral("Barricas");
}

QString codigo(const db::Registro& r)
{
    return r.tabla == TablaDetalle::Dosis ? QStringLiteral("- -") : r.codigo;
}

// The dose as a decimal number: the float's nearest short decimal, as a person typed it.
QString dosisDecimal(float dosis)
{
    return QString::number(double(dosis), 'g', 7);
}

} // namespace

QStringList lineasExcelJsEsperadas(const records::ModeloRegistros& modelo)
{
    QStringList lineas = {cabecera(QStringLiteral("|"), {})};
    for (const db::Registro& r : modelo.filas())
        lineas << QStringList{tipo(r), QStringLiteral("d:") + r.fecha.toString(Qt::ISODate).left(19),
                              QStringLiteral("n:%1").arg(r.idOp), QStringLiteral("n:") + dosisDecimal(r.dosis),
                              codigo(r)}
                      .join(u'|');
    return lineas;
}

QStringList lineasLibreOfficeEsperadas(const records::ModeloRegistros& modelo, bool gramosEnteros)
{
    static const QStringList kMeses = {"ene", "feb", "mar", "abr", "may", "jun",
                                       "jul", "ago", "sep", "oct", "nov", "dic"};
    QStringList lineas = {cabecera(QStringLiteral(","), QStringLiteral("\""))};
    for (const db::Registro& r : modelo.filas()) {
        const QString fecha = r.fecha.toString(QStringLiteral("dd-'%1'-yyyy HH:mm:ss"))
                                  .arg(kMeses[r.fecha.date().month() - 1]);
        const bool entera = gramosEnteros && double(r.dosis) == std::floor(double(r.dosis));
        const QString dosis = QString::number(dosisDecimal(r.dosis).toDouble(), 'f', entera ? 0 : 1);
        lineas << QStringList{u'"' + tipo(r) + u'"', fecha, QString::number(r.idOp), dosis, u'"' + codigo(r) + u'"'}
                      .join(u',');
    }
    return lineas;
}

} // namespace corvan::testing
