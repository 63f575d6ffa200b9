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
// The same import into a cellar on a PostgreSQL server, beside its peer: COPY of the same rows
// in one transaction on the same server ("copy ratio": the peer's time over the import's storing
// time; goal 0.5 or more). Without a connection string a throw-away local server is started (as
// the tests do), flushing its commits to the disk (fsync on), and the import runs once more
// through a proxy on the loopback that delays every packet by 1 ms each way, as an office
// network would ("lan ratio": the storing time at 0 ms over that at 1 ms; goal 0.7 or more).
// With a connection string each run creates and drops a database next to the one named (the
// role needs CREATEDB), and the proxy is not used.
//
//        bench_import --copiar [applications]
// corvan-mkdb --copiar of a cellar file of that many applications (default 1,000,000, over 1,000
// downloads) to the throw-away server, beside COPY of the same applications read from the same
// file; the same three lines: "copiar copy ratio" and "copiar lan ratio" (through the proxy).
#include "download/ImportacionDescarga.h"
#include "download/RegistrosDescarga.h"

#include "db/ConsultasDescarga.h"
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
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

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

// The same rows through libpq alone, as COPY into each table in one transaction: the fastest
// way the server takes rows.
double copiaDirectaServidor(const QString& conexion, const QList<download::RegistroAplicacion>& registros)
{
    const QByteArray info = conexion.toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK)
        fallar(QString::fromUtf8(PQerrorMessage(c)));
    const auto ejecutar = [c](PGresult* r, const char* donde, ExecStatusType esperado = PGRES_COMMAND_OK) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != esperado && st != PGRES_TUPLES_OK)
            fallar(QStringLiteral("%1: %2").arg(QString::fromLatin1(donde), QString::fromUtf8(PQerrorMessage(c))));
        return r;
    };
    static const char* const copias[3] = {
        "COPY DetalleDosis (ID_Descarga, Dosis, ID_Op, Fecha, Modo) FROM STDIN",
        "COPY DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) FROM STDIN",
        "COPY DetalleIndividual (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) FROM STDIN",
    };

    QElapsedTimer reloj;
    reloj.start();
    PQclear(ejecutar(PQexec(c, "BEGIN"), "begin"));
    PQclear(ejecutar(PQexec(c, "INSERT INTO Equipos (SerieCorvan) VALUES ('1000-01')"), "equipo"));
    PGresult* d = ejecutar(PQexec(c, "INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (lastval(), "
                                     "'2015-06-01 12:00:00') RETURNING ID"), "descarga");
    const QByteArray idDescarga(PQgetvalue(d, 0, 0));
    PQclear(d);
    for (int t = 0; t < 3; ++t) {
        PQclear(ejecutar(PQexec(c, copias[t]), "copy", PGRES_COPY_IN));
        QByteArray lineas;
        for (const download::RegistroAplicacion& r : registros) {
            if (r.alm != t + 1)
                continue;
            lineas += idDescarga + '\t' + QByteArray::number(double(r.dosis), 'g', 17) + '\t'
                + QByteArray::number(r.operador) + '\t'
                + r.reloj.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8() + '\t' + QByteArray::number(r.op);
            if (r.alm != 1)
                lineas += '\t' + r.codigo.toUtf8();
            lineas += '\n';
        }
        if (PQputCopyData(c, lineas.constData(), int(lineas.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
            fallar(QString::fromUtf8(PQerrorMessage(c)));
        PQclear(ejecutar(PQgetResult(c), "copy end"));
        while (PGresult* resto = PQgetResult(c))
            PQclear(resto);
    }
    PQclear(ejecutar(PQexec(c, "COMMIT"), "commit"));
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    PQfinish(c);
    return segundos;
}

// A TCP proxy on the loopback that holds every packet for a delay before passing it on, each
// way: the round trip of an office network in front of a local server.
class ProxyRetardo
{
public:
    ProxyRetardo(int puertoServidor, std::chrono::microseconds retardo)
        : m_puertoServidor(puertoServidor), m_retardo(retardo)
    {
        m_escucha = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in direccion = loopback(0);
        socklen_t largo = sizeof direccion;
        if (m_escucha < 0 || ::bind(m_escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) != 0
            || ::listen(m_escucha, 8) != 0
            || ::getsockname(m_escucha, reinterpret_cast<sockaddr*>(&direccion), &largo) != 0)
            fallar(QStringLiteral("the delay proxy cannot listen"));
        m_puerto = ntohs(direccion.sin_port);
        m_hilo = std::thread([this] { servir(); });
    }
    ~ProxyRetardo()
    {
        m_fin = true;
        m_hilo.join();
        ::close(m_escucha);
    }
    int puerto() const { return m_puerto; }
    // Round trips since the last call: each time a client sends again after an answer came back
    // to it, it has waited a round trip.
    int vueltasDesdeAntes() { return m_vueltas.exchange(0); }

private:
    using Reloj = std::chrono::steady_clock;
    struct Paquete
    {
        Reloj::time_point sale;
        QByteArray datos;
    };
    struct Sentido
    {
        int desde = -1, hacia = -1;
        std::deque<Paquete> cola;
        bool respondido = false; // client to server only: the server has answered since it last sent
    };

    static sockaddr_in loopback(int puerto)
    {
        sockaddr_in d{};
        d.sin_family = AF_INET;
        d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        d.sin_port = htons(std::uint16_t(puerto));
        return d;
    }

    void servir()
    {
        std::vector<Sentido> sentidos; // pairs: client to server, server to client
        while (!m_fin) {
            std::vector<pollfd> fds{{m_escucha, POLLIN, 0}};
            for (const Sentido& s : sentidos)
                fds.push_back({s.desde, POLLIN, 0});
            int espera = 5;
            const auto ahora = Reloj::now();
            for (const Sentido& s : sentidos) {
                if (!s.cola.empty())
                    espera = std::min<int>(espera, int(std::max<std::int64_t>(
                        0, std::chrono::duration_cast<std::chrono::milliseconds>(s.cola.front().sale - ahora).count())));
            }
            ::poll(fds.data(), nfds_t(fds.size()), espera);
            if (fds[0].revents & POLLIN)
                aceptar(sentidos);
            for (std::size_t i = 0; i < sentidos.size() && i + 1 < fds.size(); ++i) {
                if (!(fds[i + 1].revents & (POLLIN | POLLHUP)))
                    continue;
                char bufer[65536];
                const ssize_t n = ::read(sentidos[i].desde, bufer, sizeof bufer);
                if (n <= 0)
                    continue;
                sentidos[i].cola.push_back({Reloj::now() + m_retardo, QByteArray(bufer, int(n))});
                // Even entries carry client to server, the odd one after each the answers.
                const bool delCliente = i % 2 == 0;
                bool& respondido = sentidos[i - i % 2].respondido;
                if (delCliente && respondido)
                    ++m_vueltas;
                respondido = !delCliente;
            }
            // Packets whose delay is over go on; a busy-wait of microseconds keeps it exact.
            for (Sentido& s : sentidos) {
                while (!s.cola.empty() && s.cola.front().sale <= Reloj::now()) {
                    const QByteArray& datos = s.cola.front().datos;
                    for (qsizetype hecho = 0; hecho < datos.size();) {
                        const ssize_t n = ::write(s.hacia, datos.constData() + hecho, size_t(datos.size() - hecho));
                        if (n <= 0)
                            break;
                        hecho += n;
                    }
                    s.cola.pop_front();
                }
            }
        }
        for (const Sentido& s : sentidos)
            ::close(s.desde);
    }

    void aceptar(std::vector<Sentido>& sentidos)
    {
        const int cliente = ::accept(m_escucha, nullptr, nullptr);
        const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in d = loopback(m_puertoServidor);
        if (cliente < 0 || servidor < 0 || ::connect(servidor, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0)
            fallar(QStringLiteral("the delay proxy cannot reach the server"));
        const int uno = 1;
        for (int f : {cliente, servidor})
            ::setsockopt(f, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
        sentidos.push_back({cliente, servidor, {}, false});
        sentidos.push_back({servidor, cliente, {}, false});
    }

    int m_puertoServidor;
    std::chrono::microseconds m_retardo;
    int m_escucha = -1;
    int m_puerto = 0;
    std::atomic<bool> m_fin{false};
    std::atomic<int> m_vueltas{0};
    std::thread m_hilo;
};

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
            m_server->makeDurable();
            if (!m_server->startOnLoopback())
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

    // The throw-away server's TCP port on the loopback; 0 with a server of the user's.
    int puertoLocal() const { return m_server ? m_server->tcpPort() : 0; }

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

// A cellar file of that many applications over 1,000 downloads of one device.
QString bodegaGrande(const QTemporaryDir& dir, int aplicaciones)
{
    const QString ruta = nuevaBodega(dir, QStringLiteral("grande.db"));
    db::Database base;
    if (!db::openCellar(base, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(base.lastError().toString());
    db::Transaction t(base);
    std::int64_t equipo = 0;
    if (!db::insertEquipo(base, QStringLiteral("1234-56"), equipo))
        fallar(base.lastError().toString());
    const QDateTime inicio(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
    const int porDescarga = aplicaciones / 1000 + 1;
    std::int64_t descarga = 0;
    QList<db::Aplicacion> filas;
    for (int i = 0; i < aplicaciones; ++i) {
        // Each download's rows are stored before the next download's row.
        if (i % porDescarga == 0) {
            if (!db::insertarAplicaciones(base, filas) || !db::insertDescarga(base, equipo, inicio.addDays(i / 1000), descarga))
                fallar(base.lastError().toString());
            filas.clear();
        }
        db::Aplicacion a;
        a.tabla = db::TablaDetalle(i % 3);
        a.idDescarga = descarga;
        a.dosis = float(i % 255) / 10.0f;
        a.idOp = std::uint8_t(i % 16);
        a.fecha = inicio.addSecs(45 * qint64(i));
        a.modo = std::uint8_t(1 + i % 3);
        if (a.tabla != db::TablaDetalle::Dosis)
            a.codigo = QString::number(i % 5000).rightJustified(10, QLatin1Char('0'));
        filas << a;
    }
    if (!db::insertarAplicaciones(base, filas) || !t.commit())
        fallar(base.lastError().toString());
    return ruta;
}

// corvan-mkdb --copiar of the file into a new database reached at port; its seconds.
double copiarConMkdb(testing::TestServer& servidor, const QString& ruta, int puerto)
{
    const QString base = testing::TestServer::databaseOf(servidor.newDatabase());
    QProcess mkdb;
    mkdb.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer reloj;
    reloj.start();
    mkdb.start(QStringLiteral(CORVAN_MKDB),
               {QStringLiteral("--copiar"), ruta,
                QStringLiteral("host=127.0.0.1 port=%1 user=corvan dbname=%2 sslmode=disable").arg(puerto).arg(base)});
    if (!mkdb.waitForFinished(-1) || mkdb.exitCode() != 0)
        fallar(QStringLiteral("corvan-mkdb --copiar: ") + QString::fromLocal8Bit(mkdb.readAll()));
    return double(reloj.nsecsElapsed()) / 1e9;
}

// COPY of the file's downloads and applications into a new cellar, in one transaction; its seconds.
double copiarConCopy(testing::TestServer& servidor, const QString& ruta)
{
    db::Database archivo;
    if (!db::openCellar(archivo, ruta, QString::fromLatin1(db::kDefaultKey)))
        fallar(archivo.lastError().toString());
    const QString base = testing::TestServer::databaseOf(servidor.newCellar());
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 user=corvan dbname=%2 sslmode=disable")
                                .arg(servidor.tcpPort())
                                .arg(base)
                                .toUtf8();
    struct Tabla
    {
        const char* select;
        const char* copy;
    };
    static const Tabla tablas[] = {
        {"SELECT ID, SerieCorvan FROM Equipos ORDER BY ID", "COPY Equipos (ID, SerieCorvan) FROM STDIN"},
        {"SELECT ID, ID_Equipo, Fecha FROM Descargas ORDER BY ID", "COPY Descargas (ID, ID_Equipo, Fecha) FROM STDIN"},
        {"SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo FROM DetalleDosis ORDER BY rowid",
         "COPY DetalleDosis (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo) FROM STDIN"},
        {"SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes ORDER BY rowid",
         "COPY DetalleLotes (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) FROM STDIN"},
        {"SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual ORDER BY rowid",
         "COPY DetalleIndividual (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) FROM STDIN"},
    };
    QElapsedTimer reloj;
    reloj.start();
    PGconn* c = PQconnectdb(info.constData());
    if (PQstatus(c) != CONNECTION_OK)
        fallar(QString::fromUtf8(PQerrorMessage(c)));
    PQclear(PQexec(c, "BEGIN"));
    for (const Tabla& t : tablas) {
        db::Statement leer = archivo.prepare(QString::fromLatin1(t.select));
        PGresult* r = PQexec(c, t.copy);
        if (!leer.isValid() || PQresultStatus(r) != PGRES_COPY_IN)
            fallar(QString::fromUtf8(PQerrorMessage(c)));
        PQclear(r);
        QByteArray lineas;
        while (leer.step() == db::Step::Row) {
            for (int col = 0; col < leer.columnCount(); ++col) {
                if (col > 0)
                    lineas += '\t';
                lineas += col == 2 && leer.columnCount() >= 6 ? QByteArray::number(double(leer.floatValue(col)), 'g', 9)
                                                               : leer.textValue(col).toUtf8();
            }
            lineas += '\n';
            if (lineas.size() > (1 << 20)) {
                PQputCopyData(c, lineas.constData(), int(lineas.size()));
                lineas.clear();
            }
        }
        if (PQputCopyData(c, lineas.constData(), int(lineas.size())) != 1 || PQputCopyEnd(c, nullptr) != 1)
            fallar(QString::fromUtf8(PQerrorMessage(c)));
        while (PGresult* fin = PQgetResult(c)) {
            if (PQresultStatus(fin) != PGRES_COMMAND_OK)
                fallar(QString::fromUtf8(PQerrorMessage(c)));
            PQclear(fin);
        }
    }
    PGresult* fin = PQexec(c, "COMMIT");
    if (PQresultStatus(fin) != PGRES_COMMAND_OK)
        fallar(QString::fromUtf8(PQerrorMessage(c)));
    PQclear(fin);
    PQfinish(c);
    return double(reloj.nsecsElapsed()) / 1e9;
}

int medirCopiar(int aplicaciones)
{
    testing::TestServer servidor;
    servidor.makeDurable();
    if (!servidor.isRunning() || !servidor.startOnLoopback())
        fallar(servidor.error());
    QTemporaryDir dir;
    const QString ruta = bodegaGrande(dir, aplicaciones);
    ProxyRetardo proxy(servidor.tcpPort(), std::chrono::microseconds(1000));
    const double nuestra = copiarConMkdb(servidor, ruta, servidor.tcpPort());
    const double conRetardo = copiarConMkdb(servidor, ruta, proxy.puerto());
    const double copia = copiarConCopy(servidor, ruta);
    const auto porSegundo = [aplicaciones](double segundos) { return double(aplicaciones) / segundos; };
    std::printf("applications copied: %d (and their 1,000 downloads)\n", aplicaciones);
    std::printf("corvan-mkdb --copiar:      %8.4f s  %10.0f rows/s\n", nuestra, porSegundo(nuestra));
    std::printf("libpq COPY (the peer):     %8.4f s  %10.0f rows/s\n", copia, porSegundo(copia));
    std::printf("--copiar, 1 ms each way:   %8.4f s  %10.0f rows/s\n", conRetardo, porSegundo(conRetardo));
    std::printf("copiar lan ratio %.3f\n", nuestra / conRetardo);
    std::printf("copiar copy ratio %.3f\n", copia / nuestra);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir ajustes;
    qputenv("XDG_CONFIG_HOME", ajustes.path().toLocal8Bit());
    QApplication app(argc, argv);
    QStringList argumentos = app.arguments().mid(1);
    if (!argumentos.isEmpty() && argumentos.first() == QLatin1String("--copiar"))
        return medirCopiar(argumentos.size() > 1 ? std::max(1, argumentos.at(1).toInt()) : 1000000);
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

    // On the throw-away server everything goes over TCP on the loopback, directly or through the
    // delay proxy, so that the two differ only in the delay.
    const int puertoLocal = bodegas ? bodegas->puertoLocal() : 0;
    std::unique_ptr<ProxyRetardo> proxy;
    if (puertoLocal)
        proxy = std::make_unique<ProxyRetardo>(puertoLocal, std::chrono::microseconds(1000));
    const auto porTcp = [](const QString& conexion, int puerto) {
        return QStringLiteral("host=127.0.0.1 port=%1 user=corvan dbname=%2 sslmode=disable")
            .arg(puerto)
            .arg(testing::TestServer::databaseOf(conexion));
    };
    const auto nuevaEnServidor = [&](int puerto) {
        const QString conexion = bodegas->nueva();
        return puerto ? porTcp(conexion, puerto) : conexion;
    };

    QTemporaryDir dir;
    double mejorLectura = 1e9, mejorGuardado = 1e9, mejorImportacion = 1e9, mejorDirecta = 1e9, mejorConRetardo = 1e9;
    int vueltasPorDescarga = 0;
    qsizetype filas = 0;
    for (int v = 0; v < vueltas; ++v) {
        db::Database baseDatos;
        if (servidor) {
            if (!db::openServerCellar(baseDatos, nuevaEnServidor(puertoLocal), {}))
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
            mejorDirecta = std::min(mejorDirecta, copiaDirectaServidor(nuevaEnServidor(puertoLocal), leidos.registros));
            if (proxy) {
                db::Database lejos;
                if (!db::openServerCellar(lejos, nuevaEnServidor(proxy->puerto()), {}))
                    fallar(lejos.lastError().toString());
                proxy->vueltasDesdeAntes();
                QElapsedTimer conRetardo;
                conRetardo.start();
                download::DescargaGuardada otra;
                if (!download::guardarDescarga(lejos, QStringLiteral("1000-01"), leidos.registros, otra))
                    fallar(lejos.lastError().toString());
                mejorConRetardo = std::min(mejorConRetardo, double(conRetardo.nsecsElapsed()) / 1e9);
                vueltasPorDescarga = proxy->vueltasDesdeAntes();
            }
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
        std::printf("libpq COPY (the peer):     %8.4f s  %10.0f rows/s\n", mejorDirecta, porSegundo(mejorDirecta));
        if (proxy) {
            std::printf("storing, 1 ms each way:    %8.4f s  %10.0f rows/s\n", mejorConRetardo,
                        porSegundo(mejorConRetardo));
            std::printf("round trips per download:  %d\n", vueltasPorDescarga);
            std::printf("lan ratio %.3f\n", mejorGuardado / mejorConRetardo);
        }
        std::printf("copy ratio %.3f\n", mejorDirecta / mejorGuardado);
        return 0;
    }
    std::printf("raw SQLCipher insert:      %8.4f s  %10.0f rows/s\n", mejorDirecta, porSegundo(mejorDirecta));
    std::printf("store ratio %.3f\n", porSegundo(mejorGuardado) / porSegundo(mejorDirecta));
    std::printf("raw ratio %.3f\n", porSegundo(mejorImportacion) / porSegundo(mejorDirecta));
    return 0;
}
