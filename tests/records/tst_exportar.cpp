// SPDX-License-Identifier: GPL-3.0-or-later
// The spreadsheet export: the workbook it writes read back by two independent readers
// (LibreOffice headless and exceljs), the template's own content kept and its file never
// changed, the new file never over another, and its failures: 11 attempts and one box, or one
// box at once and no half-written file.
#include "PruebaRegistros.h"

#include "MessageBoxes.h"
#include "WidgetTestMain.h"

#include "records/ExportarExcel.h"
#include "records/LibroXlsx.h"
#include "records/ModeloRegistros.h"
#include "shell/Variables.h"

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTest>

#include <sys/resource.h>

#include <csignal>

using namespace corvan;
using namespace corvan::testing;
using records::ResultadoExportacion;

namespace {

const QString kPlantilla = QStringLiteral(CORVAN_PLANTILLA);
const QList<int> kAnchos = {100, 133, 100, 66, 133};
const QDateTime kMomento(QDate(2026, 12, 18), QTime(21, 5, 9));
const QString kTitulo = QStringLiteral("Registro aplicaciones a Barricas Llenas");

const QStringList kCabecera = {"Tipo Operación", "Fecha", "ID Operador", "Dosis (g)", "ID Lote/Barrica"};

// The grid of every mode-1 application of the fixture, by download.
struct GrillaFixture
{
    BodegaRegistros bodega;
    records::ModeloRegistros modelo;

    GrillaFixture()
    {
        std::vector<db::Registro> filas;
        if (bodega.lista()
            && db::leerRegistrosPorDescargas(bodega.db, {bodega.marzo10, bodega.marzo20, bodega.marzo30}, 1, filas))
            modelo.cargar(filas);
    }
};

QStringList archivos(const QString& carpeta)
{
    return QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The shipped template stored uncompressed with one byte of its workbook part changed, so
// that the part fails its checksum when read; in a folder that lives as long as the process.
QString plantillaDanada()
{
    static QTemporaryDir dir;
    const QString ruta = QDir(dir.path()).filePath("Dañada.xlsx");
    if (QFile::exists(ruta))
        return ruta;
    const QString guardar = QStringLiteral(R"(
const fs = require('fs');
const JSZip = require('jszip');
JSZip.loadAsync(fs.readFileSync(process.argv[1])).then(async zip => {
  fs.writeFileSync(process.argv[2], await zip.generateAsync({type: 'nodebuffer', compression: 'STORE'}));
  console.log('ok');
}).catch(e => { console.error(e.message); process.exit(1); });
)");
    if (ejecutarNode(guardar, {kPlantilla, ruta}).trimmed() != QLatin1String("ok"))
        return {};
    QByteArray bytes = fileBytes(ruta);
    const qsizetype donde = bytes.indexOf("<sheets>");
    if (donde < 0)
        return {};
    bytes[donde + 1] = 'S';
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return ruta;
}

// While it lives, the process writes no file beyond 'bytes' (the write fails with EFBIG).
class TopeArchivos
{
public:
    explicit TopeArchivos(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_antes);
        m_senal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tope = m_antes;
        tope.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tope);
    }
    ~TopeArchivos()
    {
        setrlimit(RLIMIT_FSIZE, &m_antes);
        std::signal(SIGXFSZ, m_senal);
    }

private:
    rlimit m_antes {};
    void (*m_senal)(int) = nullptr;
};

} // namespace

class TestExportar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kPlantilla), qPrintable(kPlantilla));
        QVERIFY2(QFile::exists(QStringLiteral(CORVAN_SOURCE_DIR "/node_modules/exceljs")),
                 "the test tools are not installed: run npm ci in the project's root folder");
    }

    void grilla_leidaPorLibreOfficeYExcelJs()
    {
        GrillaFixture g;
        QCOMPARE(g.modelo.rowCount(), 9);
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(r.intentos, 1);
        QCOMPARE(r.archivo, QDir(destino.path()).filePath(kTitulo + " 2026-12-18 21.05.09.xlsx"));
        // Nothing but the workbook is left in the folder.
        QCOMPARE(archivos(destino.path()), QStringList{QFileInfo(r.archivo).fileName()});

        // Header in A1:E1; dates as dates, operators and doses as numbers, codes as text.
        QCOMPARE(leerConExcelJs(r.archivo), lineasExcelJsEsperadas(g.modelo));
        QCOMPARE(leerConLibreOffice(r.archivo), lineasLibreOfficeEsperadas(g.modelo));
    }

    // A sum over the doses in LibreOffice is the grid's total, to the last digit: each dose is
    // written as the grid shows it (1.5, not the float's 1.50000000000001...).
    void sumaDeDosis_enLibreOffice()
    {
        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        double total = 0;
        for (int f = 0; f < g.modelo.rowCount(); ++f)
            total += g.modelo.data(g.modelo.index(f, records::ModeloRegistros::ColDosis)).toString().toDouble();
        const QString conSuma = QDir(destino.path()).filePath("suma.xlsx");
        const QString sumar = QStringLiteral(R"(
const ExcelJS = require('exceljs');
const wb = new ExcelJS.Workbook();
wb.xlsx.readFile(process.argv[1]).then(() => {
  const ws = wb.worksheets[0];
  ws.getCell('G1').value = {formula: 'SUM(D2:D' + ws.rowCount + ')'};
  ws.getCell('H1').value = {formula: 'MAX(B2:B' + ws.rowCount + ')-MIN(B2:B' + ws.rowCount + ')'};
  ws.getCell('H1').numFmt = '0.000000';
  return wb.xlsx.writeFile(process.argv[2]);
}).then(() => console.log('ok')).catch(e => { console.error(e.message); process.exit(1); });
)");
        QCOMPARE(ejecutarNode(sumar, {r.archivo, conSuma}).trimmed(), QStringLiteral("ok"));
        const QStringList lineas = leerConLibreOffice(conSuma);
        QVERIFY(!lineas.isEmpty());
        const QStringList primera = lineas.first().split(u',');
        QCOMPARE(primera.size(), 8);
        QCOMPARE(primera[6], QString::number(total, 'g', 15));
        // The dates are numbers too: the span from the first application to the last, in days.
        const QDateTime primeraFecha(QDate(2009, 3, 9), QTime(8, 0), Qt::UTC);
        const QDateTime ultimaFecha(QDate(2009, 3, 29), QTime(12, 0), Qt::UTC);
        QCOMPARE(primera[7], QString::number(double(primeraFecha.secsTo(ultimaFecha)) / 86400.0, 'f', 6));
    }

    // The day serial of a date-time, exact to the second and in its shortest text.
    void serialFechaHora_data()
    {
        QTest::addColumn<QDateTime>("momento");
        QTest::addColumn<QByteArray>("serial");
        QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC) << QByteArray("0");
        QTest::newRow("midnight") << QDateTime(QDate(2009, 3, 9), QTime(0, 0), Qt::UTC) << QByteArray("39881");
        QTest::newRow("noon") << QDateTime(QDate(2009, 3, 9), QTime(12, 0), Qt::UTC) << QByteArray("39881.5");
        QTest::newRow("last second") << QDateTime(QDate(2009, 3, 9), QTime(23, 59, 59), Qt::UTC)
                                     << QByteArray("39881.99998842592");
        QTest::newRow("invalid") << QDateTime() << QByteArray();
    }

    void serialFechaHora1904()
    {
        const QDateTime momento(QDate(2009, 3, 9), QTime(12, 0), Qt::UTC);
        QCOMPARE(records::serialFechaHora(momento, true), QByteArray("38419.5"));
        QCOMPARE(records::serialFechaHora(QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC), true), QByteArray("0"));
    }

    void serialFechaHora()
    {
        QFETCH(QDateTime, momento);
        QFETCH(QByteArray, serial);
        QCOMPARE(records::serialFechaHora(momento), serial);
        if (!serial.isEmpty()) {
            // Back to the same second.
            const double dias = serial.toDouble();
            const qint64 segundos = qRound64(dias * 86400.0);
            QCOMPARE(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addSecs(segundos), momento);
        }
    }

    // A grid that takes whole grams (vats): a whole dose is shown "0", another still "0.0".
    void gramosEnteros_formatoEntero()
    {
        GrillaFixture g;
        g.modelo.setGramosEnteros(true);
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(leerConLibreOffice(r.archivo), lineasLibreOfficeEsperadas(g.modelo, true));
    }

    void columnaDeAnchoCero_seSalta()
    {
        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r = records::escribirLibroDesdeGrilla(
            g.modelo, {100, 0, 100, 66, 133}, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QStringList lineas = leerConExcelJs(r.archivo);
        QCOMPARE(lineas.size(), 10);
        QCOMPARE(lineas[0], QStringLiteral("Tipo Operación|ID Operador|Dosis (g)|ID Lote/Barrica"));
        QCOMPARE(lineas[1], QStringLiteral("Dosis|n:1|n:12.3|- -"));
    }

    void soloCabecera_unaFila()
    {
        records::ModeloRegistros vacio;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(vacio, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(leerConExcelJs(r.archivo), QStringList{kCabecera.join("|")});
    }

    void textosDificiles()
    {
        QStandardItemModel m(2, 3);
        m.setHorizontalHeaderLabels({" con blancos ", "<&>\"'", "ñandú €"});
        m.setItem(0, 0, new QStandardItem("0012"));
        m.setItem(0, 1, new QStandardItem("=SUM(A1)"));
        m.setItem(0, 2, new QStandardItem(QString("a") + QChar(0x01) + "b"));
        m.setItem(1, 0, new QStandardItem(""));
        m.setItem(1, 1, new QStandardItem("1e5"));
        m.setItem(1, 2, new QStandardItem("línea\nsegunda"));
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(m, {1, 1, 1}, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        // Kept as text, never as a number or a formula; a control character is left out.
        QCOMPARE(leerConExcelJs(r.archivo), (QStringList{" con blancos |<&>\"'|ñandú €", "0012|=SUM(A1)|ab",
                                                         "|1e5|línea", "segunda"}));
    }

    // A template edited by the cellar: its styles on rows 1 and 2, a column width, merged cells
    // and old cells on the first sheet, print settings and a second sheet.
    void plantillaPropia_seConserva()
    {
        QTemporaryDir dir;
        const QString propia = QDir(dir.path()).filePath("General.xlsx");
        const QString crear = QStringLiteral(R"(
const ExcelJS = require('exceljs');
const wb = new ExcelJS.Workbook();
const ws = wb.addWorksheet('Aplicaciones', {pageSetup: {orientation: 'landscape'}});
ws.getColumn(2).width = 33;
ws.getCell('A1').value = 'viejo';
ws.getCell('A1').font = {bold: true, color: {argb: 'FFFF0000'}};
ws.getCell('B1').fill = {type: 'pattern', pattern: 'solid', fgColor: {argb: 'FFFFFF00'}};
ws.getCell('A2').font = {italic: true};
ws.getCell('D2').font = {italic: true};
ws.getCell('D2').fill = {type: 'pattern', pattern: 'solid', fgColor: {argb: 'FF00FF00'}};
ws.getCell('D2').alignment = {horizontal: 'center'};
ws.getCell('C9').value = 'VIEJO';
ws.mergeCells('C7:D7');
ws.addTable({name: 'Antigua', ref: 'H1', headerRow: true, columns: [{name: 'x'}, {name: 'y'}], rows: [[1, 2], [3, 4]]});
const notas = wb.addWorksheet('Notas');
notas.getCell('A1').value = 'nota de la bodega';
wb.xlsx.writeFile(process.argv[1]).then(() => console.log('ok')).catch(e => { console.error(e.message); process.exit(1); });
)");
        QCOMPARE(ejecutarNode(crear, {propia}).trimmed(), QStringLiteral("ok"));

        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, propia, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        const QString leer = QStringLiteral(R"(
const ExcelJS = require('exceljs');
const wb = new ExcelJS.Workbook();
wb.xlsx.readFile(process.argv[1]).then(() => {
  const ws = wb.worksheets[0];
  const out = {
    hojas: wb.worksheets.map(s => s.name),
    nota: wb.worksheets[1].getCell('A1').value,
    ancho: ws.getColumn(2).width,
    orientacion: ws.pageSetup.orientation,
    a1: ws.getCell('A1').value, a1Negrita: !!(ws.getCell('A1').font || {}).bold,
    a1Color: ((ws.getCell('A1').font || {}).color || {}).argb,
    b1Relleno: ((ws.getCell('B1').fill || {}).fgColor || {}).argb,
    a3Cursiva: !!(ws.getCell('A3').font || {}).italic,
    a10Cursiva: !!(ws.getCell('A10').font || {}).italic,
    a2Negrita: !!(ws.getCell('A2').font || {}).bold,
    c9: ws.getCell('C9').value, filas: ws.rowCount,
    combinadas: Object.keys(ws._merges || {}).length,
    tablas: Object.keys(ws.tables || {}).length,
    h2: ws.getCell('H2').value,
    d3: [ws.getCell('D3').value, ws.getCell('D3').numFmt, !!(ws.getCell('D3').font || {}).italic,
         ((ws.getCell('D3').fill || {}).fgColor || {}).argb, (ws.getCell('D3').alignment || {}).horizontal],
    b3: [ws.getCell('B3').value instanceof Date, ws.getCell('B3').numFmt, ws.getCell('C3').numFmt],
  };
  console.log(JSON.stringify(out));
}).catch(e => { console.error(e.message); process.exit(1); });
)");
        const QString salida = ejecutarNode(leer, {r.archivo}).trimmed();
        QCOMPARE(salida, QStringLiteral(
            R"({"hojas":["Aplicaciones","Notas"],"nota":"nota de la bodega","ancho":33,"orientacion":"landscape",)"
            R"("a1":"Tipo Operación","a1Negrita":true,"a1Color":"FFFF0000","b1Relleno":"FFFFFF00",)"
            R"("a3Cursiva":true,"a10Cursiva":true,"a2Negrita":false,"c9":3,"filas":10,"combinadas":0,"tablas":0,"h2":null,)"
            R"("d3":[2.5,"0.0",true,"FF00FF00","center"],"b3":[true,"[$-C0A]dd-mmm-yyyy hh:mm:ss","0"]})"));
        // And LibreOffice opens it with the grid's rows.
        QCOMPARE(leerConLibreOffice(r.archivo).size(), 10);
    }

    // A template saved by LibreOffice (its own parts: shared strings, document properties, a
    // settings part) works as well.
    void plantillaGuardadaPorLibreOffice()
    {
        QTemporaryDir dir;
        const QString origen = QDir(dir.path()).filePath("Origen.ods");
        const QString ods = convertirConLibreOffice(kPlantilla, "ods", dir.path());
        QVERIFY(!ods.isEmpty());
        QVERIFY(QFile::rename(ods, origen));
        const QString xlsx = convertirConLibreOffice(origen, "xlsx", dir.path());
        QVERIFY(!xlsx.isEmpty());
        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, xlsx, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(leerConExcelJs(r.archivo), lineasExcelJsEsperadas(g.modelo));
        QCOMPARE(leerConLibreOffice(r.archivo), lineasLibreOfficeEsperadas(g.modelo));
    }

    // A template without a styles part (allowed by the format) gets one, and the typed cells
    // their formats.
    void plantillaSinEstilos()
    {
        QTemporaryDir dir;
        const QString sinEstilos = QDir(dir.path()).filePath("General.xlsx");
        const QString quitar = QStringLiteral(R"(
const fs = require('fs');
const JSZip = require('jszip');
JSZip.loadAsync(fs.readFileSync(process.argv[1])).then(async zip => {
  zip.remove('xl/styles.xml');
  const sinEstilos = async (parte, patron) => zip.file(parte, (await zip.file(parte).async('string')).replace(patron, ''));
  await sinEstilos('xl/_rels/workbook.xml.rels', /<Relationship [^>]*styles[^>]*\/>/);
  await sinEstilos('[Content_Types].xml', /<Override [^>]*styles[^>]*\/>/);
  await sinEstilos('xl/worksheets/sheet1.xml', / s="1"/g);
  fs.writeFileSync(process.argv[2], await zip.generateAsync({type: 'nodebuffer', compression: 'DEFLATE'}));
  console.log('ok');
}).catch(e => { console.error(e.message); process.exit(1); });
)");
        QCOMPARE(ejecutarNode(quitar, {kPlantilla, sinEstilos}).trimmed(), QStringLiteral("ok"));
        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, sinEstilos, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(leerConExcelJs(r.archivo), lineasExcelJsEsperadas(g.modelo));
        QCOMPARE(leerConLibreOffice(r.archivo), lineasLibreOfficeEsperadas(g.modelo));
    }

    // A template saved in the 1904 date system (older Mac spreadsheets): the dates still read
    // as the grid's, in both readers.
    void plantillaDeFechas1904()
    {
        QTemporaryDir dir;
        const QString mac = QDir(dir.path()).filePath("General.xlsx");
        const QString crear = QStringLiteral(R"(
const ExcelJS = require('exceljs');
const wb = new ExcelJS.Workbook();
wb.properties.date1904 = true;
wb.addWorksheet('Registros').getCell('A1').value = 'viejo';
wb.xlsx.writeFile(process.argv[1]).then(() => console.log('ok')).catch(e => { console.error(e.message); process.exit(1); });
)");
        QCOMPARE(ejecutarNode(crear, {mac}).trimmed(), QStringLiteral("ok"));
        GrillaFixture g;
        QTemporaryDir destino;
        const ResultadoExportacion r =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, mac, destino.path(), kTitulo, kMomento);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(leerConExcelJs(r.archivo), lineasExcelJsEsperadas(g.modelo));
        QCOMPARE(leerConLibreOffice(r.archivo), lineasLibreOfficeEsperadas(g.modelo));
    }

    void plantilla_intactaTrasExportar()
    {
        const QByteArray antes = fileBytes(kPlantilla);
        QVERIFY(!antes.isEmpty());
        GrillaFixture g;
        QTemporaryDir destino;
        for (int i = 0; i < 3; ++i)
            QVERIFY(records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento).hecho);
        QCOMPARE(fileBytes(kPlantilla), antes);
        QCOMPARE(QFileInfo(kPlantilla).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    }

    // The same caption and time again: a name of its own; an existing file keeps its bytes.
    void nuncaSobreOtroArchivo()
    {
        GrillaFixture g;
        QTemporaryDir destino;
        const QString ocupado = QDir(destino.path()).filePath(kTitulo + " 2026-12-18 21.05.09.xlsx");
        QFile f(ocupado);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("de la bodega");
        f.close();
        const ResultadoExportacion a =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        const ResultadoExportacion b =
            records::escribirLibroDesdeGrilla(g.modelo, kAnchos, kPlantilla, destino.path(), kTitulo, kMomento);
        QVERIFY(a.hecho && b.hecho);
        QCOMPARE(QFileInfo(a.archivo).fileName(), kTitulo + " 2026-12-18 21.05.09 (2).xlsx");
        QCOMPARE(QFileInfo(b.archivo).fileName(), kTitulo + " 2026-12-18 21.05.09 (3).xlsx");
        QCOMPARE(fileBytes(ocupado), QByteArray("de la bodega"));
    }

    // Opening the template or creating the file: 11 attempts, then one box; no file left.
    void fallosAlAbrir_once()
    {
        QFETCH(QString, plantilla);
        QFETCH(QString, destinoRelativo);
        QFETCH(QString, codigo);
        QFETCH(QString, motivo);
        QTemporaryDir dir;
        QFile bloqueo(QDir(dir.path()).filePath("archivo"));
        QVERIFY(bloqueo.open(QIODevice::WriteOnly));
        bloqueo.close();
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        QStringList abiertos;
        entorno.plantilla = [&] { return plantilla.isEmpty() ? QDir(dir.path()).filePath("General.xlsx") : plantilla; };
        entorno.carpetaDestino = [&] { return QDir(dir.path()).filePath(destinoRelativo); };
        entorno.abrirLibro = [&](const QString& ruta) { abiertos << ruta; return true; };

        GrillaFixture g;
        MessageBoxes cajas;
        const ResultadoExportacion r = records::ExportarExcel(g.modelo, kAnchos, kTitulo, nullptr);
        entorno = original;
        QVERIFY(!r.hecho);
        QCOMPARE(r.intentos, 11);
        QCOMPARE(r.codigo, codigo);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Error"));
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        QVERIFY2(cajas.seen().first().text.endsWith(". Comuníquese con soporte técnico. (" + codigo + ")"),
                 qPrintable(cajas.seen().first().text));
        // A Spanish reason first; the library's own words, if any, only after it.
        const QString texto = cajas.seen().first().text;
        QVERIFY2(texto.contains(motivo), qPrintable(texto));
        const qsizetype ingles = texto.indexOf(QLatin1String("(libzip: "));
        QVERIFY2(ingles < 0 || ingles > texto.indexOf(motivo), qPrintable(texto));
        QVERIFY(abiertos.isEmpty());
        QCOMPARE(archivos(dir.path()), QStringList{"archivo"});
    }

    void fallosAlAbrir_once_data()
    {
        QTest::addColumn<QString>("plantilla");
        QTest::addColumn<QString>("destinoRelativo");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sin plantilla") << "" << "Documentos" << records::paso::kAbrirPlantilla
                                       << "General.xlsx: no se encuentra el archivo (libzip: ";
        QTest::newRow("plantilla que no es un libro") << QStringLiteral(CORVAN_SOURCE_DIR "/package.json")
                                                      << "Documentos" << records::paso::kAbrirPlantilla
                                                      << "package.json: no es un libro de hoja de cálculo (.xlsx) (libzip: ";
        QTest::newRow("plantilla dañada") << plantillaDanada() << "Documentos" << records::paso::kLeerPlantilla
                                          << "de la plantilla: el archivo está dañado (libzip: ";
        QTest::newRow("carpeta imposible") << kPlantilla << "archivo/Documentos" << records::paso::kCrearLibro
                                           << "No se puede crear la carpeta";
    }

    // A failure while writing: one box at once and the half-written file removed. The process
    // may write no file beyond a small size, as on a full disk.
    void falloAlEscribir_unaCajaSinArchivo()
    {
        QStandardItemModel grande(20000, 5);
        for (int r = 0; r < grande.rowCount(); ++r)
            for (int c = 0; c < 5; ++c)
                grande.setItem(r, c, new QStandardItem(QStringLiteral("celda %1 %2").arg(r).arg(c)));
        QTemporaryDir dir;
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        const QString destino = QDir(dir.path()).filePath("Documentos");
        QStringList abiertos;
        entorno.plantilla = [] { return kPlantilla; };
        entorno.carpetaDestino = [&] { return destino; };
        entorno.abrirLibro = [&](const QString& ruta) { abiertos << ruta; return true; };
        MessageBoxes cajas;
        ResultadoExportacion r;
        {
            TopeArchivos tope(256 * 1024);
            r = records::ExportarExcel(grande, kAnchos, kTitulo, nullptr);
        }
        entorno = original;
        QVERIFY(!r.hecho);
        QCOMPARE(r.intentos, 1);
        QCOMPARE(r.codigo, QString::fromLatin1(records::paso::kEscribirHoja));
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Error"));
        QVERIFY(abiertos.isEmpty());
        QCOMPARE(archivos(destino), QStringList{});
    }

    // The documents folder made when missing; with no program to open the workbook, a box names
    // the file, which is kept.
    void sinPrograma_cajaNombraElArchivo()
    {
        QTemporaryDir dir;
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        const QString destino = QDir(dir.path()).filePath("no/existe/Documentos");
        QStringList abiertos;
        entorno.plantilla = [] { return kPlantilla; };
        entorno.carpetaDestino = [&] { return destino; };
        entorno.abrirLibro = [&](const QString& ruta) { abiertos << ruta; return false; };
        GrillaFixture g;
        MessageBoxes cajas;
        const ResultadoExportacion r = records::ExportarExcel(g.modelo, kAnchos, kTitulo, nullptr);
        entorno = original;
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(abiertos, QStringList{r.archivo});
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Information);
        QVERIFY(cajas.seen().first().text.contains(r.archivo));
        QVERIFY(QFile::exists(r.archivo));
        QCOMPARE(leerConExcelJs(r.archivo).size(), 10);
    }

    // Beside the cellar database first, then the program's folder.
    void plantilla_buscada()
    {
        QTemporaryDir datos, programa;
        shell::Variables& v = shell::variables();
        const shell::Variables antes = v;
        v.carpetaDatos = datos.path() + u'/';
        v.carpetaAplicacion = programa.path() + u'/';
        const QStringList carpetas = records::carpetasPlantilla();
        QCOMPARE(carpetas.mid(0, 2), (QStringList{v.carpetaDatos, v.carpetaAplicacion}));
        const QString enDatos = v.carpetaDatos + "General.xlsx";
        const QString enPrograma = v.carpetaAplicacion + "General.xlsx";
        const QString ninguna = records::buscarPlantilla();
        QVERIFY(QFile::copy(kPlantilla, enPrograma));
        const QString soloPrograma = records::buscarPlantilla();
        QVERIFY(QFile::copy(kPlantilla, enDatos));
        const QString ambas = records::buscarPlantilla();
        v = antes;
        QCOMPARE(ninguna, enDatos);
        QCOMPARE(soloPrograma, enPrograma);
        QCOMPARE(ambas, enDatos);
    }

    void letrasColumna()
    {
        QCOMPARE(records::letrasColumna(1), QStringLiteral("A"));
        QCOMPARE(records::letrasColumna(26), QStringLiteral("Z"));
        QCOMPARE(records::letrasColumna(27), QStringLiteral("AA"));
        QCOMPARE(records::letrasColumna(702), QStringLiteral("ZZ"));
        QCOMPARE(records::letrasColumna(703), QStringLiteral("AAA"));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestExportar)
#include "tst_exportar.moc"
