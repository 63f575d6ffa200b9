// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the database layer only: the state a Database shares with its statements and
// transactions, and the entry points each engine's unit (DatabaseArchivo.cpp, the SQLCipher file;
// DatabaseServidor.cpp, the PostgreSQL server) offers the shared code of Database.cpp.
#pragma once

#include "db/Database.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

namespace corvan::db::detail {

// The connection's state, shared by the Database and its statements and transactions, so that
// a statement or a guard that outlives its Database finds the handle closed instead of dangling.
struct Connection
{
    sqlite3* handle = nullptr;
    // The server's connection (Engine::Server); handle stays null then.
    PGconn* pg = nullptr;
    // Server statements prepared on this connection, by their numbered text: a prepared
    // statement lives as long as the session, so a text is prepared once.
    QHash<QByteArray, QByteArray> prepared;
    int nextPrepared = 0;
    // How long the PC waits for one answer from the server, in milliseconds (0: no limit).
    int serverWaitMs = 0;
    // The last server call ended because its answer did not come in time; the connection was
    // then cut, so that nothing more is read from a session in an unknown state.
    bool serverTimedOut = false;
    // A Transaction guard of ours is active: a lost connection is then never opened again
    // behind its back (the statements after it would run outside the transaction).
    bool inOurTransaction = false;
    // The last server command's row count, and whether it was an INSERT (lastInsertId).
    int serverChanges = 0;
    bool serverInserted = false;
    QString path;
    DbError lastError;
    int faultCountdown = 0;
    int faultCode = SQLITE_IOERR;
    std::int64_t steps = 0;
    StepWatcher watcher;
    bool watching = false;

    void setError(int number, int extendedNumber, const QString& text)
    {
        lastError.number = number;
        lastError.extendedNumber = extendedNumber;
        lastError.text = text;
        lastError.sqlState.clear();
        lastError.servidor.clear();
    }
    // Gives lastError its server state; a connection state (class 08) names the server too.
    void setServerState(const QString& state)
    {
        lastError.sqlState = state;
        if (pg && state.startsWith(QLatin1String("08")))
            lastError.servidor = path;
    }
    // An error that the engine returned as rc; the text is the handle's message when it has one.
    void setEngineError(int rc)
    {
        const char* msg = handle ? sqlite3_errmsg(handle) : nullptr;
        if (!msg || !*msg || (handle && (sqlite3_extended_errcode(handle) & 0xff) != (rc & 0xff)))
            msg = sqlite3_errstr(rc);
        setError(rc & 0xff, rc, QString::fromUtf8(msg));
    }
    void setMisuse(const char* text) { setError(SQLITE_MISUSE, SQLITE_MISUSE, QString::fromUtf8(text)); }

    // Shows the watcher the step about to be taken. It runs from a copy, so that it may replace
    // or remove itself.
    void watchStep(sqlite3_stmt* stmt) { watchStep(QString::fromUtf8(sqlite3_sql(stmt))); }
    void watchStep(const QString& sql)
    {
        if (!watcher || watching)
            return;
        const StepWatcher current = watcher;
        watching = true;
        current(steps + 1, sql);
        watching = false;
    }

    // Counts a step; true when the armed fault fires on it.
    bool countStep()
    {
        ++steps;
        if (faultCountdown > 0 && --faultCountdown == 0) {
            setError(faultCode & 0xff, faultCode,
                     QString::fromUtf8(sqlite3_errstr(faultCode)) + QStringLiteral(" (injected fault)"));
            return true;
        }
        return false;
    }

    bool isOpen() const { return handle || pg; }

    void closeHandle()
    {
        if (handle) {
            // close_v2 defers the release until the last statement is finalized.
            sqlite3_close_v2(handle);
            handle = nullptr;
        }
        if (pg) {
            PQfinish(pg);
            pg = nullptr;
            prepared.clear();
        }
    }

    // The server's error: from a result when there is one, else from the connection.
    void setServerError(const PGresult* result);
    // The call that failed may be made again on a new session: the connection was lost (not cut
    // for a time-out) and no transaction of ours was open.
    bool mayCallAgain() const;
    // Before a call: a session lost earlier, outside a transaction of ours, is opened again, so
    // the next action after a lost server works once the server is back. False when it cannot be.
    bool ensureSession();
    // A new session with the same parameters (libpq keeps them, the password included, for the
    // life of the connection; this layer keeps none), its settings applied.
    bool openSessionAgain();
};

// A statement prepared on the server, with its parameters' values in text form (the server
// gives each its type from the statement) and the result of its last run.
struct ServerStatement
{
    QByteArray text;     // the text numbered for the server: the key of its prepared statement
    QString sql;         // the text as the program wrote it
    QList<QByteArray> parameterNames; // ":name" of parameter i + 1, empty for a numbered one
    std::vector<QByteArray> values;
    std::vector<bool> nulls;
    PGresult* result = nullptr;
    int row = -1;

    ~ServerStatement() { clearResult(); }
    void clearResult()
    {
        if (result)
            PQclear(result);
        result = nullptr;
        row = -1;
    }
    bool hasRow() const { return result && row >= 0 && row < PQntuples(result); }
};

// The file's engine.
Step stepOn(Connection& conn, sqlite3_stmt* stmt, bool countsForFault);
bool execOnFile(Connection& conn, const QString& sql, bool countsForFault);

// The server's engine.
// Runs fixed text on the server without parameters (several statements separated by ";" in one
// go, one step for the fault seam). The command's tag is kept in tag when asked for.
bool execOnServer(Connection& conn, const QString& sql, bool countsForFault, QByteArray* tag);
Step stepOnServer(Connection& conn, ServerStatement* stmt, bool countsForFault);
// A statement prepared on the server for sql; null with lastError set when it does not compile.
std::unique_ptr<ServerStatement> prepareOnServer(Connection& conn, const QString& sql);
// The key the last INSERT of this session drew from its table's sequence.
std::int64_t lastInsertIdOnServer(Connection& conn);
// The statement's text with its parameters numbered for the server ($1, $2...) as SQLite numbers
// them; names receives the ":name" of each parameter (empty for a numbered one).
QByteArray numberParameters(const QString& sql, QList<QByteArray>& names);

// Either engine.
inline bool execOn(Connection& conn, const QString& sql, bool countsForFault)
{
    return conn.pg ? execOnServer(conn, sql, countsForFault, nullptr) : execOnFile(conn, sql, countsForFault);
}
bool inTransactionOn(const Connection& c);

} // namespace corvan::db::detail
