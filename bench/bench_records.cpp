// SPDX-License-Identifier: GPL-3.0-or-later
// bench_records: the records browser's filter by application date on a cellar of 1,000,000
// applications, returning 100,000 of them, timed from opening the encrypted cellar until the
// grid can show its last row; beside it two peers that open the same file and run the same
// three statements with the same values: the sqlcipher command-line program writing to
// /dev/null, and a bare reader on SQLCipher's C API that keeps each row's values in a plain
// struct (no Qt, no grid).
//
// Usage: bench_records [runs]   (default 3; the best run of each is reported)
// The last lines are "cli ratio R" and "capi ratio R": our time over each peer's (goal for the
// C API reader: <= 1.3).
#include "db/ConsultasDescarga.h"
#include "db/ConsultasRegistros.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "records/ModeloRegistros.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlcipher/sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvan;

namespace {

constexpr int kAplicaciones = 1'000'000;
constexpr int kPorDia = 1000;                       // applications per day, over 1000 days
const QDate kPrimerDia(2015, 1, 1);
const QDate kDesde = kPrimerDia.addDays(400);       // 100 days of the 1000
const QDate kHasta = kDesde.addDays(99);

[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_records: %s\n", qPrintable(que));
    std::exit(1);
}

// One day's applications spread over its hours; the kinds in turn.
void llenar(const QString& ruta)
{
    db::Database base;
    if (!db::createCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    db::Transaction tx(base);
    std::int64_t equipo = 0, descarga = 0;
    if (!db::insertEquipo(base, QStringLiteral("1234-56"), equipo)
        || !db::insertDescarga(base, equipo, QDateTime(kPrimerDia.addDays(1000), QTime(9, 0), Qt::UTC), descarga))
        fallar(base.lastError().toString());
    db::InsercionAplicaciones insercion(base);
    for (int i = 0; i < kAplicaciones; ++i) {
        db::Aplicacion a;
        a.tabla = db::TablaDetalle(i % 3);
        a.idDescarga = descarga;
        a.dosis = float(i % 256) / 10.0f;
        a.idOp = std::uint8_t(i % 16);
        a.fecha = QDateTime(kPrimerDia.addDays(i / kPorDia), QTime(0, 0), Qt::UTC).addSecs((i % kPorDia) * 86 + 43);
        a.modo = 1;
        if (a.tabla != db::TablaDetalle::Dosis)
            a.codigo = QString::number(i % 500).rightJustified(10, u'0');
        if (!insercion.insertar(a))
            fallar(base.lastError().toString());
    }
    if (!tx.commit())
        fallar(base.lastError().toString());
}

// Open, filter, load the grid and bring its last row into view.
double nuestro(const QString& ruta, QTableView& vista, records::ModeloRegistros& modelo, qsizetype& filas,
               QDate desde = kDesde, QDate hasta = kHasta, const db::OrdenRegistros& orden = {})
{
    QElapsedTimer reloj;
    reloj.start();
    db::Database base;
    if (!db::openCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    std::vector<db::Registro> halladas;
    if (!db::leerRegistrosPorFecha(base, 1, desde, hasta, halladas, orden))
        fallar(base.lastError().toString());
    modelo.cargar(std::move(halladas));
    vista.scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex ultima = modelo.index(modelo.rowCount() - 1, records::ModeloRegistros::ColCodigo);
    if (!vista.viewport()->rect().intersects(vista.visualRect(ultima)))
        fallar(QStringLiteral("the last row is not in view"));
    vista.viewport()->repaint();
    filas = modelo.rowCount();
    return double(reloj.nsecsElapsed()) / 1e6;
}

QString literal(const QDateTime& d)
{
    return QLatin1Char('\'') + db::formatDateTime(d) + QLatin1Char('\'');
}

// The three statements of the filter, with the values written in.
QString guion()
{
    const QString desde = literal(QDateTime(kDesde, QTime(0, 0), Qt::UTC));
    const QString hasta = literal(QDateTime(kHasta.addDays(1), QTime(0, 0), Qt::UTC));
    QString texto = QStringLiteral("PRAGMA key = '%1';\n").arg(QString::fromLatin1(db::kDefaultKey));
    for (const char* sql : {db::sql::kSelectDetalleDosisPorFecha, db::sql::kSelectDetalleLotesPorFecha,
                            db::sql::kSelectDetalleIndividualPorFecha}) {
        QString s = QString::fromUtf8(sql);
        s.replace(QLatin1String(":modo"), QLatin1String("1"));
        s.replace(QLatin1String(":desde"), desde);
        s.replace(QLatin1String(":hasta"), hasta);
        texto += s + QStringLiteral(";\n");
    }
    return texto;
}

double cli(const QString& ruta, const QString& texto)
{
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/null"));
    QElapsedTimer reloj;
    reloj.start();
    p.start(QStringLiteral("sqlcipher"), {ruta});
    if (!p.waitForStarted())
        fallar(QStringLiteral("sqlcipher does not start"));
    p.write(texto.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        fallar(QStringLiteral("sqlcipher failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    return double(reloj.nsecsElapsed()) / 1e6;
}

// Rows the command-line program returns for the script (a check that both ran the same query).
qsizetype filasCli(const QString& ruta, const QString& texto)
{
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {ruta});
    p.write(texto.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // Every result row has its columns joined by "|"; the key pragma's "ok" has none.
    qsizetype filas = 0;
    for (const QByteArray& linea : p.readAllStandardOutput().split('\n'))
        filas += linea.contains('|');
    return filas;
}

// One row as the bare reader keeps it.
struct FilaCruda
{
    double dosis = 0;
    int operador = 0;
    std::string fecha;
    std::string codigo;
};

// The filter on the C API alone: open with the key, the three statements bound as ours binds
// them, every row's values copied out.
double capi(const QString& ruta, qsizetype& filas)
{
    const QByteArray desde = db::formatDateTime(QDateTime(kDesde, QTime(0, 0), Qt::UTC)).toUtf8();
    const QByteArray hasta = db::formatDateTime(QDateTime(kHasta.addDays(1), QTime(0, 0), Qt::UTC)).toUtf8();
    QElapsedTimer reloj;
    reloj.start();
    sqlite3* base = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(ruta).constData(), &base, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fallar(QStringLiteral("the C API cannot open the cellar"));
    const std::string clave = std::string("PRAGMA key = '") + db::kDefaultKey + "'";
    if (sqlite3_exec(base, clave.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fallar(QStringLiteral("the C API cannot key the cellar"));
    std::vector<FilaCruda> halladas;
    for (const char* sql : {db::sql::kSelectDetalleDosisPorFecha, db::sql::kSelectDetalleLotesPorFecha,
                            db::sql::kSelectDetalleIndividualPorFecha}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(base, sql, -1, &st, nullptr) != SQLITE_OK)
            fallar(QString::fromUtf8(sqlite3_errmsg(base)));
        sqlite3_bind_int(st, sqlite3_bind_parameter_index(st, ":modo"), 1);
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":desde"), desde.constData(), int(desde.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":hasta"), hasta.constData(), int(hasta.size()), SQLITE_STATIC);
        const bool conCodigo = sqlite3_column_count(st) > 5;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            FilaCruda f;
            f.dosis = sqlite3_column_double(st, 1);
            f.operador = sqlite3_column_int(st, 2);
            f.fecha.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), std::size_t(sqlite3_column_bytes(st, 3)));
            if (conCodigo)
                f.codigo.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 5)), std::size_t(sqlite3_column_bytes(st, 5)));
            halladas.push_back(std::move(f));
        }
        if (rc != SQLITE_DONE)
            fallar(QString::fromUtf8(sqlite3_errmsg(base)));
        sqlite3_finalize(st);
    }
    sqlite3_close(base);
    filas = qsizetype(halladas.size());
    return double(reloj.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int corridas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid())
        fallar(QStringLiteral("no temporary folder"));
    const QString ruta = QDir(dir.path()).filePath(QStringLiteral("Corvan.db"));
    QElapsedTimer reloj;
    reloj.start();
    llenar(ruta);
    std::printf("cellar: %d applications, written in %.0f ms\n", kAplicaciones, double(reloj.elapsed()));

    records::ModeloRegistros modelo;
    QTableView vista;
    vista.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    vista.setModel(&modelo);
    vista.resize(800, 500);
    vista.show();
    QCoreApplication::processEvents();

    const QString texto = guion();
    double mejorNuestro = 1e300, mejorCli = 1e300, mejorCapi = 1e300;
    qsizetype filas = 0, deCapi = 0;
    for (int i = 0; i < corridas; ++i) {
        modelo.vaciar();
        mejorNuestro = std::min(mejorNuestro, nuestro(ruta, vista, modelo, filas));
        mejorCli = std::min(mejorCli, cli(ruta, texto));
        mejorCapi = std::min(mejorCapi, capi(ruta, deCapi));
    }
    const qsizetype deCli = filasCli(ruta, texto);
    if (filas != deCli || filas != deCapi)
        fallar(QStringLiteral("rows differ: ours %1, sqlcipher %2, C API %3").arg(filas).arg(deCli).arg(deCapi));
    rusage uso {};
    getrusage(RUSAGE_SELF, &uso);
    // The same filter sorted by a header click (by dose, descending): one statement, sorted by
    // the engine.
    qsizetype ordenadas = 0;
    modelo.vaciar();
    const double msOrdenadas =
        nuestro(ruta, vista, modelo, ordenadas, kDesde, kHasta, {db::OrdenRegistros::Dosis, true});
    if (ordenadas != filas)
        fallar(QStringLiteral("the sorted filter found %1 rows, not %2").arg(ordenadas).arg(filas));
    // Every application at once: the grid has no row limit.
    qsizetype todas = 0;
    modelo.vaciar();
    const double msTodas = nuestro(ruta, vista, modelo, todas, kPrimerDia, kPrimerDia.addDays(1000));
    std::printf("rows found: %lld (of %d)\n", static_cast<long long>(filas), kAplicaciones);
    std::printf("ours (open, filter, grid at its last row): %.1f ms (best of %d)\n", mejorNuestro, corridas);
    std::printf("sqlcipher CLI (open, same statements, to /dev/null): %.1f ms (best of %d)\n", mejorCli, corridas);
    std::printf("SQLCipher C API (open, same statements, rows into plain structs): %.1f ms (best of %d)\n",
                mejorCapi, corridas);
    std::printf("ours, the same filter sorted by dose (header click): %.1f ms\n", msOrdenadas);
    std::printf("peak memory of this process (cellar written, 100,000-row runs): %.1f MiB\n", double(uso.ru_maxrss) / 1024.0);
    std::printf("ours, every application (%lld rows) into the grid: %.1f ms\n", static_cast<long long>(todas), msTodas);
    getrusage(RUSAGE_SELF, &uso);
    std::printf("peak memory with the million rows in the grid: %.1f MiB\n", double(uso.ru_maxrss) / 1024.0);
    std::printf("cli ratio %.2f\n", mejorNuestro / mejorCli);
    std::printf("capi ratio %.2f\n", mejorNuestro / mejorCapi);
    return 0;
}
