// SPDX-License-Identifier: GPL-3.0-or-later
// bench_export: 100,000 rows of 5 string cells through ExportarExcel, beside libxlsxwriter in
// constant-memory mode writing the same cells. Each writer runs in a process of its own (this
// program started again with --ours or --xlsxwriter), which reports its time and peak memory;
// ours also runs at a tenth of the rows, to show that its memory stays flat.
//
// Usage: bench_export [runs]   (default 3; the best time of each writer is reported)
// The last lines: the peak memory of both, then "xlsxwriter ratio R": our time over libxlsxwriter's.
#include "records/ExportarExcel.h"

#include <xlsxwriter.h>

#include <QAbstractTableModel>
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

// Data rows only: both writers add the header as row 0, so a full sheet has 100,001 rows. A child
// process takes its count from its arguments, not from here.
constexpr int kFilas = 100'000;
constexpr int kColumnas = 5;

// Exit code 1 is also how a child reports failure to medir, which then stops the parent. Since it
// never returns, callers go on without an else branch.
[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_export: %s\n", qPrintable(que));
    std::exit(1);
}

// The text of a cell, the same for both writers; row 0 is the header.
QString celda(int fila, int columna)
{
    if (fila == 0)
        return QStringLiteral("Columna %1").arg(columna + 1);
    // Every value follows from the row number alone, so both writers get identical text. Row 1
    // gives "Lotes", "02-mar-2009 01:01:07", "1", "0.1" and "0000000001".
    switch (columna) {
    case 0: return fila % 3 == 0 ? QStringLiteral("Dosis") : fila % 3 == 1 ? QStringLiteral("Lotes") : QStringLiteral("Barricas");
    // The day stays within 1 to 28, so it is valid in any month; row 100 gives "17-mar-2009
    // 04:40:40".
    case 1: return QStringLiteral("%1-mar-2009 %2:%3:%4").arg(1 + fila % 28, 2, 10, QChar(u'0'))
                       .arg(fila % 24, 2, 10, QChar(u'0')).arg(fila % 60, 2, 10, QChar(u'0')).arg((fila * 7) % 60, 2, 10, QChar(u'0'));
    case 2: return QString::number(fila % 16);
    case 3: return QString::number(double(fila % 256) / 10.0);
    default: return QString::number(fila % 500).rightJustified(10, u'0');
    }
}

// A grid whose cells are made when read, so that the source holds no rows.
class GrillaGenerada : public QAbstractTableModel
{
public:
    explicit GrillaGenerada(int filas) : m_filas(filas) {}
    int rowCount(const QModelIndex& = {}) const override { return m_filas; }
    int columnCount(const QModelIndex& = {}) const override { return kColumnas; }
    QVariant data(const QModelIndex& i, int rol) const override
    {
        // The model's row 0 is row 1 of celda, whose row 0 is the header. Other roles get an
        // invalid QVariant.
        return rol == Qt::DisplayRole ? QVariant(celda(i.row() + 1, i.column())) : QVariant();
    }
    QVariant headerData(int s, Qt::Orientation o, int rol) const override
    {
        return rol == Qt::DisplayRole && o == Qt::Horizontal ? QVariant(celda(0, s)) : QVariant();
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

// Replaces the exporter's hooks before calling it. The lambda for the target folder holds a
// reference to carpeta, so it is valid only during this call.
int nuestro(int filas, const QString& carpeta)
{
    records::EntornoExportacion& entorno = records::entornoExportacion();
    entorno.plantilla = [] { return QStringLiteral(CORVAN_PLANTILLA); };
    entorno.carpetaDestino = [&] { return carpeta; };
    // Reports success without opening anything, so no spreadsheet program is started.
    entorno.abrirLibro = [](const QString&) { return true; };
    GrillaGenerada grilla(filas);
    const QList<int> anchos(kColumnas, 100);
    QElapsedTimer reloj;
    reloj.start();
    const records::ResultadoExportacion r = records::ExportarExcel(grilla, anchos, QStringLiteral("Registros"), nullptr);
    const double ms = double(reloj.nsecsElapsed()) / 1e6;
    if (!r.hecho)
        fallar(r.mensaje);
    // Time, peak memory and file size, separated by single spaces: medir splits standard output
    // into exactly these three fields, so nothing else may be printed there.
    std::printf("%.3f %.1f %lld\n", ms, picoMiB(), static_cast<long long>(QFileInfo(r.archivo).size()));
    return 0;
}

int xlsxwriter(int filas, const QString& carpeta)
{
    const QByteArray ruta = QFile::encodeName(QDir(carpeta).filePath(QStringLiteral("xlsxwriter.xlsx")));
    QElapsedTimer reloj;
    reloj.start();
    lxw_workbook_options opciones {};
    // In this mode libxlsxwriter keeps only the current row in memory, so cells must be written
    // row by row, in ascending order.
    opciones.constant_memory = LXW_TRUE;
    lxw_workbook* libro = workbook_new_opt(ruta.constData(), &opciones);
    if (!libro)
        fallar(QStringLiteral("libxlsxwriter cannot create the workbook"));
    lxw_worksheet* hoja = workbook_add_worksheet(libro, nullptr);
    // Runs up to and including filas because row 0 is the header.
    for (int r = 0; r <= filas; ++r)
        for (int c = 0; c < kColumnas; ++c)
            worksheet_write_string(hoja, lxw_row_t(r), lxw_col_t(c), celda(r, c).toUtf8().constData(), nullptr);
    // Closing assembles and writes the final xlsx file, so it belongs inside the timed span.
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
        // Branches off before any application object exists, so Qt's GUI start-up does not count
        // in libxlsxwriter's peak memory.
        if (std::strcmp(argv[1], "--xlsxwriter") == 0)
            return xlsxwriter(filas, carpeta);
        // Must be set before QApplication is constructed, which picks the platform plugin; no
        // display is needed then.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return nuestro(filas, carpeta);
    }
    // The parent draws nothing, but applicationFilePath in medir needs an application object.
    QCoreApplication app(argc, argv);
    // atoi yields 0 for text that is not a number, which becomes one run.
    const int corridas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const Medida decimo = medir(QStringLiteral("--ours"), kFilas / 10, corridas);
    const Medida nuestra = medir(QStringLiteral("--ours"), kFilas, corridas);
    const Medida suya = medir(QStringLiteral("--xlsxwriter"), kFilas, corridas);
    std::printf("rows: %d x %d string cells, plus the header row; best of %d\n", kFilas, kColumnas, corridas);
    std::printf("ours at %d rows: %.1f ms, peak %.1f MiB, %lld bytes\n", kFilas / 10, decimo.ms, decimo.mib,
                static_cast<long long>(decimo.bytes));
    std::printf("ours (ExportarExcel): %.1f ms, %lld bytes\n", nuestra.ms, static_cast<long long>(nuestra.bytes));
    std::printf("libxlsxwriter (constant memory): %.1f ms, %lld bytes\n", suya.ms, static_cast<long long>(suya.bytes));
    std::printf("peak memory ours %.1f MiB (%.1f MiB at a tenth of the rows)\n", nuestra.mib, decimo.mib);
    std::printf("peak memory libxlsxwriter %.1f MiB\n", suya.mib);
    // Above 1 means ours is slower: 1500 ms against 1000 ms prints 1.50.
    std::printf("xlsxwriter ratio %.2f\n", nuestra.ms / suya.ms);
    return 0;
}
