// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestServer.h"

#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvan::testing {

namespace {

// Builds a private PostgreSQL cluster and hands out databases in it. The constructor finds the
// programs, makes the folders, runs initdb, writes the login rules and starts the server; it gives
// up at the first step that fails, with m_error set and m_running false. The server programs go
// through run(), and SQL goes through exec() on a superuser connection opened for that call.
// newCellar() builds on newDatabase(), which builds on exec(). Connection strings name the socket
// folder, so they still fit after a stop() and start().
constexpr char kPort[] = "5432"; // names only the socket file inside the private folder

QString serverBinFolder()
{
    const QString given = QString::fromLocal8Bit(qgetenv("CORVAN_PG_BINDIR"));
    if (!given.isEmpty())
        return given;
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares as numbers, since as text "9" would sort after "16". A folder name that is not a
    // number counts as 0 and is tried last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // Goes from the highest version down and skips a version folder without initdb, such as one
    // that holds client programs alone.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = root.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

} // namespace

TestServer::TestServer()
{
    m_bin = serverBinFolder();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("no PostgreSQL server programs (initdb) found");
        return;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/corvan-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_data = m_dir->filePath(QStringLiteral("data"));
    m_socket = m_dir->filePath(QStringLiteral("s"));
    QDir().mkpath(m_socket);
    m_asPostgres = ::geteuid() == 0;
    if (m_asPostgres) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg) {
            m_error = QStringLiteral("running as root and there is no user postgres");
            return;
        }
        for (const QString& d : {m_dir->path(), m_socket}) {
            if (::chown(QFile::encodeName(d).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                m_error = QStringLiteral("cannot give %1 to postgres").arg(d);
                return;
            }
        }
    }
    if (!run(m_bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-U"), QStringLiteral("corvan"),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")}))
        return;
    // The superuser logs in without a password; every other role with its password.
    QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || hba.write("local all corvan trust\nlocal all all scram-sha-256\n"
                     "host all corvan 127.0.0.1/32 trust\n") < 0) {
        m_error = QStringLiteral("cannot write pg_hba.conf");
        return;
    }
    hba.close();
    start();
}

TestServer::~TestServer()
{
    // After a successful stop() there is nothing left to shut down. The members are destroyed
    // after this body, so the folder is removed once the server has been told to stop.
    if (m_running)
        run(m_bin + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")});
}

bool TestServer::run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The "--" ends the options of runuser, so that those of the program, such as -D, reach the
    // program.
    if (m_asPostgres)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                       QStringLiteral("--"), program} + arguments);
    else
        p.start(program, arguments);
    // waitForFinished() is also false when the program could not be started or runs longer than
    // 120000 ms, two minutes. The channels are merged, so m_error includes what the program wrote
    // to standard error.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool TestServer::start()
{
    // No network address (unless startOnLoopback gave one), no flushing to the disk (a test server is thrown away); commits still
    // reach the log before they are answered, so a server stopped at once keeps what it committed.
    const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off "
                                           "-c full_page_writes=off "
                                           "-c max_connections=40")
                                .arg(m_socket, port())
        + m_extraOptions + m_durable;
    m_running = run(m_bin + QStringLiteral("/pg_ctl"),
                    {QStringLiteral("-D"), m_data, QStringLiteral("-l"), m_dir->filePath(QStringLiteral("log")),
                     QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("start")});
    return m_running;
}

bool TestServer::startOnLoopback(const QString& certificate, const QString& key)
{
    if (m_running && !stop())
        return false;
    // A port nobody listens on now; the server takes it a moment later.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool found = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (probe >= 0)
        ::close(probe);
    if (!found) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    m_tcpPort = ntohs(address.sin_port);
    // The port names the socket file too: every connection string of this server follows it.
    m_extraOptions = QStringLiteral(" -c listen_addresses='127.0.0.1'");
    if (!certificate.isEmpty())
        m_extraOptions += QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2").arg(certificate, key);
    return start();
}

QString TestServer::port() const
{
    return m_tcpPort ? QString::number(m_tcpPort) : QLatin1String(kPort);
}

QString TestServer::folder() const
{
    return m_dir ? m_dir->path() : QString();
}

bool TestServer::giveToServer(const QString& file)
{
    if (::chmod(QFile::encodeName(file).constData(), 0600) != 0)
        return false;
    if (!m_asPostgres)
        return true;
    const passwd* pg = ::getpwnam("postgres");
    return pg && ::chown(QFile::encodeName(file).constData(), pg->pw_uid, pg->pw_gid) == 0;
}

bool TestServer::stop()
{
    const bool ok = run(m_bin + QStringLiteral("/pg_ctl"),
                        {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"),
                         QStringLiteral("-w"), QStringLiteral("stop")});
    // A failed stop leaves m_running set, so the destructor tries again. The data folder stays,
    // which lets start() bring back the same databases.
    if (ok)
        m_running = false;
    return ok;
}

QString TestServer::connection(const QString& database) const
{
    return QStringLiteral("host=%1 port=%2 user=corvan dbname=%3 sslmode=disable").arg(m_socket, port(), database);
}

bool TestServer::exec(const QString& database, const QString& sql)
{
    db::Database admin;
    if (!admin.openServer(connection(database), {}) || !admin.exec(sql)) {
        m_error = admin.lastError().toString();
        return false;
    }
    return true;
}

QString TestServer::databaseOf(const QString& connection)
{
    const int at = connection.indexOf(QLatin1String("dbname="));
    // Skips the 7 characters of "dbname=" and reads up to the next space: "... dbname=cellar1
    // sslmode=disable" gives "cellar1".
    return at < 0 ? QString() : connection.mid(at + 7).section(QLatin1Char(' '), 0, 0);
}

QString TestServer::connectionAs(const QString& database, const QString& name) const
{
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 sslmode=disable").arg(m_socket, port(), name, database);
}

// The grants cover the tables and sequences that exist at this moment, so the schema must be
// created first. Roles belong to the whole cluster, so the same name cannot be added twice, not
// even for another database.
bool TestServer::addLogin(const QString& database, const QString& name, const QString& password)
{
    // Test constants, not values from outside.
    return exec(database, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';"
                                         "GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO %1;"
                                         "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1;")
                              .arg(name, password));
}

QString TestServer::newDatabase()
{
    // The counter goes up before use and also when the creation fails, so names run cellar1,
    // cellar2 and none is tried twice.
    const QString name = QStringLiteral("cellar%1").arg(++m_databases);
    // The name is the test's own constant form, not a value from outside.
    if (!exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name)))
        return {};
    return connection(name);
}

QString TestServer::newCellar()
{
    const QString conn = newDatabase();
    if (conn.isEmpty())
        return {};
    db::Database d;
    if (!d.openServer(conn, {}) || !db::createSchema(d)) {
        m_error = d.lastError().toString();
        return {};
    }
    return conn;
}

} // namespace corvan::testing
