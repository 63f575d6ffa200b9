// SPDX-License-Identifier: GPL-3.0-or-later
// bench_import: how fast a full gas log (13 pairs x 1001 records, of which the cellar keeps the
// nine pairs of modes 1-3) goes from the library into an encrypted cellar, beside a bare
// SQLCipher insert of the same rows in one transaction with one prepared statement per table.
//
// The import is what the download window does once the transfer is over: reading every record
// out of the library and converting it, then storing the download as one transaction. The
// transfer itself runs on the in-process simulator and is not timed.
//
// Usage: bench_import [runs]   (default 5; the best run of each kind is reported)
// The last line is "raw ratio R": the import's rows per second over the bare insert's.
//
//        bench_import --servidor [connection] [runs]
// The same import into a cellar on a PostgreSQL server, beside a bare libpq insert of the same
// rows in one transaction with one prepared statement per table. Without a connection string a
// throw-away local server is started (as the tests do); with one, each run creates and drops a
// database next to the one named (the role needs CREATEDB). The last line is "pg ratio R".
#include "download/ImportacionDescarga.h"
#include "download/RegistrosDescarga.h"

#include "db/Database.h"
#include "db/Schema.h"

#include "TestServer.h"

#include <libpq-fe.h>

#include "class/LibraryState.h"
#include "progress/CorvanCommForm.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace corvan;

namespace {

[[noreturn]] void fallar(const QString& que)
{
    std::fprintf(stderr, "bench_import: %s\n", qPrintable(que));
    std::exit(1);
}

void llenarEquipo(sim::DeviceModel& modelo)
{
    const std::uint32_t desde = sim::DeviceModel::secondsSince2000(QDateTime(QDate(2015, 1, 1), QTime(6, 0), Qt::UTC));
    for (int op = 1; op <= 5; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            if (!sim::isLogPair(op, alm))
                continue;
            for (int i = 0; i < sim::kLogCapacity; ++i) {
                sim::GasRecord r;
                r.dose = std::uint8_t((i * 7 + op) % 256);
                r.operatorNumber = std::uint8_t(i % 16);
                r.seconds = desde + std::uint32_t(45 * i);
                if (alm != 1)
                    r.code = *sim::codeFromText(QString::number(i).rightJustified(10, QLatin1Char('0')));
                if (!modelo.addGasRecord(op, alm, r))
                    fallar(QStringLiteral("the simulated log is full"));
            }
        }
    }
}

QString nuevaBodega(const QTemporaryDir& dir, const QString& nombre)
{
    const QString ruta = QDir(dir.path()).filePath(nombre);
    db::Database baseDatos;
    if (!db::createCellar(baseDatos, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(baseDatos.lastError().toString());
    return ruta;
}

// The same rows through SQLCipher's C API alone.
double insercionDirecta(const QString& ruta, const QList<download::RegistroAplicacion>& registros)
{
    sqlite3* h = nullptr;
    const auto comprobar = [&h](int rc, const char* donde) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            fallar(QStringLiteral("%1: %2").arg(QString::fromLatin1(donde), QString::fromUtf8(sqlite3_errmsg(h))));
    };
    comprobar(sqlite3_open_v2(ruta.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), "open");
    comprobar(sqlite3_key(h, db::kDefaultKey, int(qstrlen(db::kDefaultKey))), "key");
    comprobar(sqlite3_exec(h, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), "pragma");
    // The key is derived at the first read; that cost belongs to opening, as it does for the import.
    comprobar(sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), "first read");

    static const char* const textos[3] = {
        "INSERT INTO DetalleDosis (ID_Descarga, Dosis, ID_Op, Fecha, Modo) VALUES (?1, ?2, ?3, ?4, ?5)",
        "INSERT INTO DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        ("INSERT INTO DetalleIndividual (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
    };

    QElapsedTimer reloj;
    reloj.start();
    comprobar(sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
    comprobar(sqlite3_exec(h, "INSERT INTO Equipos (SerieCorvan) VALUES ('1000-01')", nullptr, nullptr, nullptr), "equipo");
    comprobar(sqlite3_exec(h, "INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (last_insert_rowid(), "
                              "'2015-06-01 12:00:00')", nullptr, nullptr, nullptr), "descarga");
    const sqlite3_int64 idDescarga = sqlite3_last_insert_rowid(h);
    sqlite3_stmt* st[3] = {};
    for (int t = 0; t < 3; ++t)
        comprobar(sqlite3_prepare_v2(h, textos[t], -1, &st[t], nullptr), "prepare");
    for (const download::RegistroAplicacion& r : registros) {
        sqlite3_stmt* s = st[r.alm - 1];
        sqlite3_bind_int64(s, 1, idDescarga);
        sqlite3_bind_double(s, 2, double(r.dosis));
        sqlite3_bind_int(s, 3, r.operador);
        const QByteArray fecha = r.reloj.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(s, 4, fecha.constData(), int(fecha.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 5, r.op);
        if (r.alm != 1) {
            const QByteArray codigo = r.codigo.toUtf8();
            sqlite3_bind_text(s, 6, codigo.constData(), int(codigo.size()), SQLITE_TRANSIENT);
        }
        comprobar(sqlite3_step(s), "insert");
        sqlite3_reset(s);
    }
    for (sqlite3_stmt* s : st)
        sqlite3_finalize(s);
    comprobar(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), "commit");
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    sqlite3_close_v2(h);
    return segundos;
}

// The same rows through libpq alone: text parameters, one prepared statement per table.
double insercionDirectaServidor(const QString& conexion, const QList<download::RegistroAplicacion>& registros)
{
    const QByteArray info = conexion.toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK)
        fallar(QString::fromUtf8(PQerrorMessage(c)));
    const auto ejecutar = [c](PGresult* r, const char* donde) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fallar(QStringLiteral("%1: %2").arg(QString::fromLatin1(donde), QString::fromUtf8(PQerrorMessage(c))));
        return r;
    };
    static const char* const textos[3] = {
        "INSERT INTO DetalleDosis (ID_Descarga, Dosis, ID_Op, Fecha, Modo) VALUES ($1, $2, $3, $4, $5)",
        "INSERT INTO DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) VALUES ($1, $2, $3, $4, $5, $6)",
        ("INSERT INTO DetalleIndividual (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) "
         "VALUES ($1, $2, $3, $4, $5, $6)"),
    };
    static const char* const nombres[3] = {"dosis", "lotes", "individual"};

    QElapsedTimer reloj;
    reloj.start();
    PQclear(ejecutar(PQexec(c, "BEGIN"), "begin"));
    PQclear(ejecutar(PQexec(c, "INSERT INTO Equipos (SerieCorvan) VALUES ('1000-01')"), "equipo"));
    PGresult* d = ejecutar(PQexec(c, "INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (lastval(), "
                                     "'2015-06-01 12:00:00') RETURNING ID"), "descarga");
    const QByteArray idDescarga(PQgetvalue(d, 0, 0));
    PQclear(d);
    for (int t = 0; t < 3; ++t)
        PQclear(ejecutar(PQprepare(c, nombres[t], textos[t], t == 0 ? 5 : 6, nullptr), "prepare"));
    for (const download::RegistroAplicacion& r : registros) {
        const QByteArray dosis = QByteArray::number(double(r.dosis), 'g', 17);
        const QByteArray op = QByteArray::number(r.operador);
        const QByteArray fecha = r.reloj.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        const QByteArray modo = QByteArray::number(r.op);
        const QByteArray codigo = r.codigo.toUtf8();
        const char* valores[6] = {idDescarga.constData(), dosis.constData(), op.constData(),
                                  fecha.constData(), modo.constData(), codigo.constData()};
        PQclear(ejecutar(PQexecPrepared(c, nombres[r.alm - 1], r.alm == 1 ? 5 : 6, valores, nullptr, nullptr, 0),
                         "insert"));
    }
    PQclear(ejecutar(PQexec(c, "COMMIT"), "commit"));
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    PQfinish(c);
    return segundos;
}

// A new cellar on the server for one run: a database of the throw-away server, or one made next
// to the database the given connection names.
class BodegasServidor
{
public:
    explicit BodegasServidor(const QString& conexion) : m_conexion(conexion)
    {
        if (m_conexion.isEmpty()) {
            m_server = std::make_unique<testing::TestServer>();
            if (!m_server->isRunning())
                fallar(m_server->error());
        }
    }
    ~BodegasServidor()
    {
        for (const QString& nombre : std::as_const(m_creadas))
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(nombre));
    }
    QString nueva()
    {
        if (m_server) {
            const QString c = m_server->newCellar();
            if (c.isEmpty())
                fallar(m_server->error());
            return c;
        }
        // The name is the benchmark's own, not a value from outside.
        const QString nombre = QStringLiteral("corvan_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_creadas.size());
        admin(QStringLiteral("CREATE DATABASE %1").arg(nombre));
        m_creadas << nombre;
        const QString c = m_conexion + QStringLiteral(" dbname=") + nombre;
        db::Database d;
        if (!d.openServer(c, {}) || !db::createSchema(d))
            fallar(d.lastError().toString());
        return c;
    }

private:
    void admin(const QString& sql)
    {
        db::Database d;
        if (!d.openServer(m_conexion, {}) || !d.exec(sql))
            fallar(d.lastError().toString());
    }

    QString m_conexion;
    std::unique_ptr<testing::TestServer> m_server;
    QStringList m_creadas;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir ajustes;
    qputenv("XDG_CONFIG_HOME", ajustes.path().toLocal8Bit());
    QApplication app(argc, argv);
    QStringList argumentos = app.arguments().mid(1);
    const bool servidor = !argumentos.isEmpty() && argumentos.first() == QLatin1String("--servidor");
    QString conexion;
    if (servidor) {
        argumentos.removeFirst();
        if (!argumentos.isEmpty() && argumentos.first().toInt() == 0)
            conexion = argumentos.takeFirst();
    }
    const int vueltas = !argumentos.isEmpty() ? std::max(1, argumentos.first().toInt()) : 5;
    std::unique_ptr<BodegasServidor> bodegas;
    if (servidor)
        bodegas = std::make_unique<BodegasServidor>(conexion);

    auto equipo = std::make_shared<sim::VirtualDevice>();
    equipo->model().setClockRunning(false);
    llenarEquipo(equipo->model());
    setLinkFactory([equipo] { return std::make_unique<sim::SimLink>(equipo); });
    CorvanComm corvan;
    CorvanCommForm::setClearingPause(1);
    QElapsedTimer transferencia;
    transferencia.start();
    if (!corvan.CORVAN_DOWNLOAD_REG_GAS())
        fallar(QStringLiteral("the download failed with error %1").arg(corvan.CODIGO_ERROR()));
    std::printf("transfer of 13 x %d records from the in-process simulator: %.2f s (not timed below)\n",
                sim::kLogCapacity, double(transferencia.elapsed()) / 1000.0);

    QTemporaryDir dir;
    double mejorLectura = 1e9, mejorGuardado = 1e9, mejorImportacion = 1e9, mejorDirecta = 1e9;
    qsizetype filas = 0;
    for (int v = 0; v < vueltas; ++v) {
        db::Database baseDatos;
        if (servidor) {
            if (!db::openServerCellar(baseDatos, bodegas->nueva(), {}))
                fallar(baseDatos.lastError().toString());
        } else {
            const QString ruta = nuevaBodega(dir, QStringLiteral("import-%1.db").arg(v));
            if (!db::openCellar(baseDatos, ruta, QString::fromLatin1(db::kDefaultKey)))
                fallar(baseDatos.lastError().toString());
        }

        QElapsedTimer reloj;
        reloj.start();
        download::RegistrosLeidos leidos;
        QString problema;
        if (!download::leerRegistros(corvan, leidos, problema))
            fallar(problema);
        const qint64 tLectura = reloj.nsecsElapsed();
        download::DescargaGuardada guardada;
        if (!download::guardarDescarga(baseDatos, QStringLiteral("1000-01"), leidos.registros, guardada))
            fallar(baseDatos.lastError().toString());
        const qint64 tTotal = reloj.nsecsElapsed();
        filas = leidos.registros.size();
        if (guardada.filas != filas)
            fallar(QStringLiteral("stored %1 rows of %2").arg(guardada.filas).arg(filas));
        mejorLectura = std::min(mejorLectura, double(tLectura) / 1e9);
        mejorGuardado = std::min(mejorGuardado, double(tTotal - tLectura) / 1e9);
        mejorImportacion = std::min(mejorImportacion, double(tTotal) / 1e9);
        baseDatos.close();

        if (servidor) {
            mejorDirecta = std::min(mejorDirecta, insercionDirectaServidor(bodegas->nueva(), leidos.registros));
        } else {
            const QString rutaDirecta = nuevaBodega(dir, QStringLiteral("raw-%1.db").arg(v));
            mejorDirecta = std::min(mejorDirecta, insercionDirecta(rutaDirecta, leidos.registros));
        }
    }

    const auto porSegundo = [filas](double s) { return double(filas) / s; };
    std::printf("rows stored per download: %lld (best of %d runs)\n", static_cast<long long>(filas), vueltas);
    std::printf("reading from the library: %8.4f s  %10.0f rows/s\n", mejorLectura, porSegundo(mejorLectura));
    std::printf("storing (one transaction): %8.4f s  %10.0f rows/s\n", mejorGuardado, porSegundo(mejorGuardado));
    std::printf("import (read + store):     %8.4f s  %10.0f rows/s\n", mejorImportacion, porSegundo(mejorImportacion));
    if (servidor) {
        std::printf("raw libpq insert:          %8.4f s  %10.0f rows/s\n", mejorDirecta, porSegundo(mejorDirecta));
        std::printf("store ratio %.3f\n", porSegundo(mejorGuardado) / porSegundo(mejorDirecta));
        std::printf("pg ratio %.3f\n", porSegundo(mejorImportacion) / porSegundo(mejorDirecta));
        return 0;
    }
    std::printf("raw SQLCipher insert:      %8.4f s  %10.0f rows/s\n", mejorDirecta, porSegundo(mejorDirecta));
    std::printf("store ratio %.3f\n", porSegundo(mejorGuardado) / porSegundo(mejorDirecta));
    std::printf("raw ratio %.3f\n", porSegundo(mejorImportacion) / porSegundo(mejorDirecta));
    return 0;
}
