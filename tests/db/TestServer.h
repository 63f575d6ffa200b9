// SPDX-License-Identifier: GPL-3.0-or-later
// A throw-away PostgreSQL server for the tests: a cluster made with initdb in a temporary folder,
// started with pg_ctl on a socket folder of its own and no network address (so test programs
// that run at once never meet), with trust logins for the superuser corvan, and stopped and
// removed at the end. Other roles log in with a password (scram-sha-256), for the tests of a
// password given or refused. When the tests run as root the cluster runs as the user postgres (the
// server refuses root); otherwise as the test's own user.
//
// The server's programs are found in CORVAN_PG_BINDIR, else in the newest
// /usr/lib/postgresql/<version>/bin.
#pragma once

#include "db/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace corvan::testing {

class TestServer
{
public:
    // Makes and starts the cluster; isRunning() tells whether it worked, error() why not.
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }

    // The folder of the server's socket: the host its connection strings name.
    QString socketFolder() const { return m_socket; }
    // The libpq connection string of one of the cluster's databases, as the superuser.
    QString connection(const QString& database) const;
    // The name of the database a connection string of this server names.
    static QString databaseOf(const QString& connection);
    // A new, empty database (no tables); returns its connection string, or empty (see error()).
    QString newDatabase();
    // A new database holding a new cellar (createSchema), its connection string; empty on failure.
    QString newCellar();

    // Stops the server at once (immediate shutdown: connections are cut), and starts it again.
    bool stop();
    bool start();

    // Starts the server again listening on 127.0.0.1 too, on a free port (tcpPort()), where the
    // superuser logs in without a password; with certificate and key (files of the server's
    // folder, see folder()), over TLS as well. From then on it keeps that port.
    bool startOnLoopback(const QString& certificate = {}, const QString& key = {});
    int tcpPort() const { return m_tcpPort; }
    // From the next start on, the server flushes its commits to the disk as a real one does
    // (fsync on), for a benchmark that must pay what a real server pays.
    void makeDurable() { m_durable = QStringLiteral(" -c fsync=on -c full_page_writes=on"); }
    // A folder of the cluster that the server's user can read, for its certificate and key.
    QString folder() const;
    // Gives a file of folder() to the server's user, readable by it alone (a key).
    bool giveToServer(const QString& file);

    // A role that logs in with a password and may read and write the cellar in database (the
    // reads and writes the program makes). name and password are the test's constants.
    bool addLogin(const QString& database, const QString& name, const QString& password);
    // The connection string of database as that role, without its password.
    QString connectionAs(const QString& database, const QString& name) const;

    // Runs fixed SQL on a database of the cluster as the superuser (for set-up steps such as roles).
    bool exec(const QString& database, const QString& sql);

private:
    bool run(const QString& program, const QStringList& arguments);
    // The port the server's socket file and, on the loopback, its TCP address are named by.
    QString port() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    QString m_data;
    QString m_socket;
    QString m_error;
    bool m_running = false;
    bool m_asPostgres = false;
    int m_tcpPort = 0;
    QString m_extraOptions;
    QString m_durable;
    int m_databases = 0;
};

} // namespace corvan::testing
