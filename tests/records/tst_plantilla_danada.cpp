// SPDX-License-Identifier: GPL-3.0-or-later
// A damaged template never costs more memory than a template may: a part that declares
// gigabytes, a part that inflates to more than it declares, a part whose checksum is wrong;
// each gives the one box of a template that cannot be read, with the process's address space
// held to little more than it had.
#include "MessageBoxes.h"
#include "WidgetTestMain.h"

#include "records/ExportarExcel.h"
#include "records/LibroXlsx.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using namespace corvan;
using namespace corvan::testing;

namespace {

const QString kPlantilla = QStringLiteral(CORVAN_PLANTILLA);
const QString kHoja = QStringLiteral("xl/worksheets/sheet1.xml");
constexpr qsizetype kMasDelTope = 65 * 1024 * 1024;

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shipped template with one part's text replaced, written by libzip as any archiver would.
QByteArray plantillaCon(const QString& parte, const QByteArray& texto)
{
    QTemporaryDir dir;
    const QByteArray destino = QFile::encodeName(QDir(dir.path()).filePath("t.xlsx"));
    int error = 0;
    zip_t* origen = zip_open(QFile::encodeName(kPlantilla).constData(), ZIP_RDONLY, &error);
    zip_t* nueva = zip_open(destino.constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!origen || !nueva)
        return {};
    for (zip_int64_t i = 0; i < zip_get_num_entries(origen, 0); ++i) {
        const char* nombre = zip_get_name(origen, zip_uint64_t(i), 0);
        zip_source_t* fuente = nombre == parte
            ? zip_source_buffer(nueva, texto.constData(), zip_uint64_t(texto.size()), 0)
            : zip_source_zip(nueva, origen, zip_uint64_t(i), 0, 0, -1);
        zip_file_add(nueva, nombre, fuente, 0);
    }
    const bool cerrada = zip_close(nueva) == 0;
    zip_close(origen);
    return cerrada ? leer(QString::fromLocal8Bit(destino)) : QByteArray();
}

// Writes v at 'en' of both headers of the part (its local header and its central-directory
// entry), where a damaged or hand-made file says something else than its data.
bool cambiarCabeceras(QByteArray& zip, const QString& parte, int enLocal, int enCentral, quint32 v)
{
    const QByteArray nombre = parte.toUtf8();
    int cambiadas = 0;
    const auto poner = [&](qsizetype donde) {
        for (int b = 0; b < 4; ++b)
            zip[donde + b] = char((v >> (8 * b)) & 0xff);
        ++cambiadas;
    };
    for (qsizetype i = zip.indexOf("PK\x03\x04"); i >= 0; i = zip.indexOf("PK\x03\x04", i + 1))
        if (zip.mid(i + 30, nombre.size()) == nombre)
            poner(i + enLocal);
    for (qsizetype i = zip.indexOf("PK\x01\x02"); i >= 0; i = zip.indexOf("PK\x01\x02", i + 1))
        if (zip.mid(i + 46, nombre.size()) == nombre)
            poner(i + enCentral);
    return cambiadas == 2;
}

constexpr int kTamanoLocal = 22, kTamanoCentral = 24; // uncompressed size
constexpr int kSumaLocal = 14, kSumaCentral = 16;     // CRC-32

// While it lives, the process may map no more than 'margen' bytes beyond what it has mapped now:
// an allocation of gigabytes fails, as under a user's memory limit.
class TopeMemoria
{
public:
    explicit TopeMemoria(rlim_t margen)
    {
        getrlimit(RLIMIT_AS, &m_antes);
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        const rlim_t ahora = statm.readAll().split(' ').value(0).toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
        rlimit tope = m_antes;
        tope.rlim_cur = ahora + margen;
        setrlimit(RLIMIT_AS, &tope);
    }
    ~TopeMemoria() { setrlimit(RLIMIT_AS, &m_antes); }

private:
    rlimit m_antes {};
};

} // namespace

class TestPlantillaDanada : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(kPlantilla), qPrintable(kPlantilla));
    }

    void parteDanada_unaCajaSinReservarla()
    {
        QFETCH(QByteArray, plantilla);
        QFETCH(QString, causa);
        QVERIFY(!plantilla.isEmpty());
        QTemporaryDir dir;
        const QString ruta = QDir(dir.path()).filePath("General.xlsx");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(plantilla) == plantilla.size());
        f.close();
        const QString destino = QDir(dir.path()).filePath("Documentos");

        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        QStringList abiertos;
        entorno.plantilla = [&] { return ruta; };
        entorno.carpetaDestino = [&] { return destino; };
        entorno.abrirLibro = [&](const QString& libro) { abiertos << libro; return true; };
        QStandardItemModel grilla(2, 2);
        grilla.setHorizontalHeaderLabels({"Fecha", "Dosis (g)"});
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja-plantilla-danada"));
        records::ResultadoExportacion r;
        {
            TopeMemoria tope(768 * 1024 * 1024);
            r = records::ExportarExcel(grilla, {100, 100}, QStringLiteral("Registros"), nullptr);
        }
        entorno = original;

        QVERIFY(!r.hecho);
        QCOMPARE(r.codigo, QString::fromLatin1(records::paso::kLeerPlantilla));
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        const QString texto = cajas.seen().first().text;
        QVERIFY2(texto.contains(kHoja) && texto.contains(causa), qPrintable(texto));
        QVERIFY2(texto.endsWith(". Comuníquese con soporte técnico. (PLANTILLA-LEER)"), qPrintable(texto));
        QVERIFY(abiertos.isEmpty());
        QCOMPARE(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    void parteDanada_unaCajaSinReservarla_data()
    {
        QTest::addColumn<QByteArray>("plantilla");
        QTest::addColumn<QString>("causa");

        const QByteArray hoja = [] {
            int error = 0;
            zip_t* z = zip_open(QFile::encodeName(kPlantilla).constData(), ZIP_RDONLY, &error);
            QByteArray texto;
            zip_stat_t st;
            if (z && zip_stat(z, kHoja.toUtf8().constData(), 0, &st) == 0) {
                texto.resize(qsizetype(st.size));
                zip_file_t* f = zip_fopen(z, kHoja.toUtf8().constData(), 0);
                if (!f || zip_fread(f, texto.data(), st.size) != zip_int64_t(st.size))
                    texto.clear();
                if (f)
                    zip_fclose(f);
            }
            if (z)
                zip_close(z);
            return texto;
        }();
        QVERIFY(!hoja.isEmpty());

        // A 2 KB file whose sheet says it inflates to 2 GB.
        QByteArray dosGigas = leer(kPlantilla);
        QVERIFY(dosGigas.size() < 4096);
        QVERIFY(cambiarCabeceras(dosGigas, kHoja, kTamanoLocal, kTamanoCentral, 0x80000000u));
        QTest::newRow("declara 2 GB") << dosGigas << "es demasiado grande (2147483648 bytes; como máximo 67108864)";

        // A sheet that is whole in the size it declares, and then inflates on beyond the bound.
        QByteArray seInfla = plantillaCon(kHoja, hoja + QByteArray(kMasDelTope, ' '));
        QVERIFY(seInfla.size() < kMasDelTope / 100);
        QVERIFY(cambiarCabeceras(seInfla, kHoja, kTamanoLocal, kTamanoCentral, quint32(hoja.size())));
        QTest::newRow("se infla más de lo que declara") << seInfla << "No se puede leer la parte";

        // Every byte where it should be but for the checksum.
        QByteArray suma = plantillaCon(kHoja, hoja);
        QVERIFY(cambiarCabeceras(suma, kHoja, kSumaLocal, kSumaCentral, 0x12345678u));
        QTest::newRow("suma que no cuadra") << suma << "No se puede leer la parte";
    }

    // The bound leaves room for any template a cellar makes: a sheet of some megabytes reads.
    void parteGrandeSana_seLee()
    {
        QByteArray hoja = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (int r = 1; hoja.size() < 8 * 1024 * 1024; ++r)
            hoja += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                + "\" t=\"inlineStr\"><is><t>celda de una plantilla grande</t></is></c></row>";
        hoja += "</sheetData></worksheet>";
        const QByteArray plantilla = plantillaCon(kHoja, hoja);
        QTemporaryDir dir;
        const QString ruta = QDir(dir.path()).filePath("General.xlsx");
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(plantilla) == plantilla.size());
        f.close();
        records::LibroXlsx libro;
        records::FalloLibro fallo;
        QVERIFY2(libro.abrirPlantilla(ruta, fallo), qPrintable(fallo.mensaje));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestPlantillaDanada)
#include "tst_plantilla_danada.moc"
