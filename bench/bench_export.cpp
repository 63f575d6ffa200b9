// SPDX-License-Identifier: GPL-3.0-or-later
// bench_export: 100,000 rows of the records grid's five typed cells (kind and code as text, the
// date a date-time, the operator and the dose numbers) through the export's writing of the
// workbook (escribirLibroDesdeGrilla), beside libxlsxwriter in constant-memory mode writing the same cells with the same number formats.
// Both compress at zlib's default level (libxlsxwriter has no other in constant-memory mode).
// Each writer runs in a process of its own (this program started again with --ours or
// --xlsxwriter), which reports its time, peak memory and file size; ours also runs at 10,000
// and at 1,000,000 rows, to show that its memory stays flat.
//
// Usage: bench_export [runs]   (default 3; the best time of each writer is reported; the
// million rows run once)
// The last lines: the peak memories, "memory ratio M" (peak at 1,000,000 rows over the peak at
// 10,000; goal <= 1.1), then "xlsxwriter ratio R": our time over libxlsxwriter's (goal <= 1.0).
#include "records/ExportarExcel.h"
#include "records/LibroXlsx.h"
#include "shell/Formatos.h"

#include <xlsxwriter.h>

#include <QAbstractTableModel>
#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace corvan;

namespace {

constexpr int kFilas = 100'000;
constexpr int kFilasPocas = 10'000;
constexpr int kFilasMillon = 1'000'000;
constexpr int kColumnas = 5;

// Exit code 1 is also how a child reports failure to medir, which then stops the parent. Since it
// never returns, callers go on without an else branch.
[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_export: %s\n", qPrintable(que));
    std::exit(1);
}

// The values of a row, the same for both writers (row 1 is the first data row).
struct Fila
{
    const char* tipo;
    QDateTime fecha;
    int operador;
    float dosis;
    QString codigo;
};

Fila fila(int r)
{
    return {r % 3 == 0 ? "Dosis" : r % 3 == 1 ? "Lotes" : "Barricas",
            QDateTime(QDate(2009, 3, 1 + r % 28), QTime(r % 24, r % 60, (r * 7) % 60), Qt::UTC),
            r % 16, float(r % 256) / 10.0f, QString::number(r % 500).rightJustified(10, u'0')};
}

QString cabecera(int columna)
{
    return QStringLiteral("Columna %1").arg(columna + 1);
}

// A grid whose cells are made when read, so that the source holds no rows; it gives its cells
// for the workbook as the records grid does.
class GrillaGenerada : public QAbstractTableModel
{
public:
    explicit GrillaGenerada(int filas) : m_filas(filas) {}
    int rowCount(const QModelIndex& = {}) const override { return m_filas; }
    int columnCount(const QModelIndex& = {}) const override { return kColumnas; }
    QVariant data(const QModelIndex& i, int rol) const override
    {
        if (rol != records::kRolCeldaLibro)
            return {};
        using C = records::Celda::Clase;
        const Fila f = fila(i.row() + 1);
        switch (i.column()) {
        case 0: return QVariant::fromValue(records::Celda{C::Texto, QString::fromLatin1(f.tipo), {}});
        case 1: return QVariant::fromValue(records::Celda{C::FechaHora, {}, f.fecha});
        case 2: return QVariant::fromValue(records::Celda{C::Entero, QString::number(f.operador), {}});
        case 3: return QVariant::fromValue(records::Celda{C::Decimal, shell::textoDosis(f.dosis), {}});
        default: return QVariant::fromValue(records::Celda{C::Texto, f.codigo, {}});
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int rol) const override
    {
        return rol == Qt::DisplayRole && o == Qt::Horizontal ? QVariant(cabecera(s)) : QVariant();
    }

private:
    int m_filas;
};

// ru_maxrss is the peak over the whole life of the process, in KiB on Linux, and never falls
// again. One process can therefore measure only one writer at one size.
double picoMiB()
{
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    return double(uso.ru_maxrss) / 1024.0;
}

int nuestro(int filas, const QString& carpeta)
{
    GrillaGenerada grilla(filas);
    const QList<int> anchos(kColumnas, 100);
    QElapsedTimer reloj;
    reloj.start();
    // The export's whole work on the file; the boxes and the opening that follow are the user's.
    const records::ResultadoExportacion r = records::escribirLibroDesdeGrilla(
        grilla, anchos, QStringLiteral(CORVAN_PLANTILLA), carpeta, QStringLiteral("Registros"),
        QDateTime::currentDateTime());
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    if (!r.hecho)
        fallar(r.mensaje);
    std::printf("%.3f %.1f %lld\n", ms, picoMiB(), static_cast<long long>(QFileInfo(r.archivo).size()));
    return 0;
}

int xlsxwriter(int filas, const QString& carpeta)
{
    const QByteArray ruta = QFile::encodeName(QDir(carpeta).filePath(QStringLiteral("xlsxwriter.xlsx")));
    QElapsedTimer reloj;
    reloj.start();
    lxw_workbook_options opciones {};
    opciones.constant_memory = LXW_TRUE;
    lxw_workbook* libro = workbook_new_opt(ruta.constData(), &opciones);
    if (!libro)
        fallar(QStringLiteral("libxlsxwriter cannot create the workbook"));
    lxw_worksheet* hoja = workbook_add_worksheet(libro, nullptr);
    lxw_format* fecha = workbook_add_format(libro);
    format_set_num_format(fecha, records::formato::kFechaHora);
    lxw_format* entero = workbook_add_format(libro);
    format_set_num_format(entero, records::formato::kEntero);
    lxw_format* decimal = workbook_add_format(libro);
    format_set_num_format(decimal, records::formato::kDecimal);
    for (int c = 0; c < kColumnas; ++c)
        worksheet_write_string(hoja, 0, lxw_col_t(c), cabecera(c).toUtf8().constData(), nullptr);
    for (int r = 1; r <= filas; ++r) {
        const Fila f = fila(r);
        const QDate d = f.fecha.date();
        const QTime t = f.fecha.time();
        lxw_datetime momento = {d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
        worksheet_write_string(hoja, lxw_row_t(r), 0, f.tipo, nullptr);
        worksheet_write_datetime(hoja, lxw_row_t(r), 1, &momento, fecha);
        worksheet_write_number(hoja, lxw_row_t(r), 2, f.operador, entero);
        // The dose as a person reads it: the float's shortest decimal, as ours writes it.
        worksheet_write_number(hoja, lxw_row_t(r), 3, shell::textoDosis(f.dosis).toDouble(), decimal);
        worksheet_write_string(hoja, lxw_row_t(r), 4, f.codigo.toUtf8().constData(), nullptr);
    }
    if (workbook_close(libro) != LXW_NO_ERROR)
        fallar(QStringLiteral("libxlsxwriter cannot write the workbook"));
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    std::printf("%.3f %.1f %lld\n", ms, picoMiB(), static_cast<long long>(QFileInfo(QFile::decodeName(ruta)).size()));
    return 0;
}

struct Medida
{
    // Larger than any real time, so the first run always replaces it.
    double ms = 1e300;
    double mib = 0;
    qint64 bytes = 0;
};

// Starts this program again once per run and keeps the lowest time, the highest peak memory and
// the size from the last run.
Medida medir(const QString& modo, int filas, int corridas)
{
    Medida m;
    for (int i = 0; i < corridas; ++i) {
        // A new folder for each run, deleted with its workbook at the end of the iteration.
        QTemporaryDir carpeta;
        QProcess p;
        // The child's error text goes straight to the console, while its standard output stays
        // readable for the result.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {modo, QString::number(filas), carpeta.path()});
        // Waits up to five minutes; the wait also returns false when the child could not be
        // started.
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            fallar(QStringLiteral("the %1 writer failed").arg(modo));
        const QList<QByteArray> campos = p.readAllStandardOutput().trimmed().split(' ');
        if (campos.size() != 3)
            fallar(QStringLiteral("the %1 writer said nothing").arg(modo));
        m.ms = std::min(m.ms, campos[0].toDouble());
        m.mib = std::max(m.mib, campos[1].toDouble());
        m.bytes = campos[2].toLongLong();
    }
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::strcmp(argv[1], "--ours") == 0 || std::strcmp(argv[1], "--xlsxwriter") == 0)) {
        const int filas = std::atoi(argv[2]);
        const QString carpeta = QString::fromLocal8Bit(argv[3]);
        if (std::strcmp(argv[1], "--xlsxwriter") == 0)
            return xlsxwriter(filas, carpeta);
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return nuestro(filas, carpeta);
    }
    QCoreApplication app(argc, argv);
    const int corridas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const Medida pocas = medir(QStringLiteral("--ours"), kFilasPocas, corridas);
    const Medida nuestra = medir(QStringLiteral("--ours"), kFilas, corridas);
    const Medida suya = medir(QStringLiteral("--xlsxwriter"), kFilas, corridas);
    const Medida millon = medir(QStringLiteral("--ours"), kFilasMillon, 1);
    std::printf("rows: %d x %d typed cells (2 text, 1 date-time, 2 numbers), plus the header row; best of %d\n",
                kFilas, kColumnas, corridas);
    std::printf("ours at %d rows: %.1f ms, peak %.1f MiB, %lld bytes\n", kFilasPocas, pocas.ms, pocas.mib,
                static_cast<long long>(pocas.bytes));
    std::printf("ours at %d rows: %.1f ms, peak %.1f MiB, %lld bytes\n", kFilasMillon, millon.ms, millon.mib,
                static_cast<long long>(millon.bytes));
    std::printf("ours (the export): %.1f ms, %lld bytes\n", nuestra.ms, static_cast<long long>(nuestra.bytes));
    std::printf("libxlsxwriter (constant memory): %.1f ms, %lld bytes\n", suya.ms, static_cast<long long>(suya.bytes));
    std::printf("file size ratio %.2f (ours / libxlsxwriter)\n", double(nuestra.bytes) / double(suya.bytes));
    std::printf("peak memory ours %.1f MiB, libxlsxwriter %.1f MiB\n", nuestra.mib, suya.mib);
    std::printf("memory ratio %.2f (peak at %d rows / peak at %d)\n", millon.mib / pocas.mib, kFilasMillon, kFilasPocas);
    std::printf("xlsxwriter ratio %.2f\n", nuestra.ms / suya.ms);
    return 0;
}
