// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the database layer only: the state a Database shares with its statements and
// transactions, and the two interfaces behind which each engine's unit (DatabaseArchivo.cpp, the
// SQLCipher file; DatabaseServidor.cpp, the PostgreSQL server) does its work for the shared code
// of Database.cpp: EngineImpl for the connection, StatementImpl for a prepared statement.
#pragma once

#include "db/Database.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

namespace corvan::db::detail {

class EngineImpl;
// The two engines (DatabaseArchivo.cpp, DatabaseServidor.cpp).
const EngineImpl& fileEngine();
const EngineImpl& serverEngine();

// The connection's state, shared by the Database and its statements and transactions, so that
// a statement or a guard that outlives its Database finds the handle closed instead of dangling.
struct Connection
{
    // The engine that speaks for this connection; the file's until a server is opened (a
    // Database never opened then fails as a closed file does).
    const EngineImpl* engine = &fileEngine();
    sqlite3* handle = nullptr;
    // The server's connection (Engine::Server); handle stays null then.
    PGconn* pg = nullptr;
    // Server statements prepared on this connection, by their numbered text: a prepared
    // statement lives as long as the session, so a text is prepared once.
    QHash<QByteArray, QByteArray> prepared;
    int nextPrepared = 0;
    // How long the PC waits for one answer from the server, in milliseconds (0: no limit).
    int serverWaitMs = 0;
    // The session's settings travel in libpq's options, so that every session starts with them.
    bool settingsAtStartup = false;
    // The last server call ended because its answer did not come in time; the connection was
    // then cut, so that nothing more is read from a session in an unknown state.
    bool serverTimedOut = false;
    // A Transaction guard of ours is active: a lost connection is then never opened again
    // behind its back (the statements after it would run outside the transaction).
    bool inOurTransaction = false;
    // Its BEGIN is still to be sent, with the next call to the server (which then may still be
    // made on a new session: nothing of the transaction is on the server yet).
    bool beginPending = false;
    // The last call carried that BEGIN: lost with the connection, it may be made again whole.
    bool beginInLastCall = false;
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
            beginPending = false;
        }
    }

    // The server's error: from a result when there is one, else from the connection.
    void setServerError(const PGresult* result);
    // The call that failed may be made again on a new session: the connection was lost (not cut
    // for a time-out) and no transaction of ours was begun on the server.
    bool mayCallAgain() const;
    // For a call about to be sent: whether it carries the transaction's BEGIN, which is then no
    // longer pending.
    bool takeBegin();
    // Before a call: a session lost earlier, outside a transaction of ours, is opened again, so
    // the next action after a lost server works once the server is back. False when it cannot be.
    bool ensureSession();
    // A new session with the same parameters (libpq keeps them, the password included, for the
    // life of the connection; this layer keeps none), its settings applied.
    bool openSessionAgain();
};

// One engine's prepared statement, behind Statement: parameters bound by number, steps, and
// reads of the current row's columns (a column that is not NULL; Statement answers for NULLs).
// Each engine's unit has its own (FileStatement, ServerStatement). It keeps its connection's
// state, so that it outlives its Database safely and reports its failures there.
class StatementImpl
{
public:
    explicit StatementImpl(std::shared_ptr<Connection> conn) : m_conn(std::move(conn)) {}
    virtual ~StatementImpl() = default;
    StatementImpl(const StatementImpl&) = delete;
    StatementImpl& operator=(const StatementImpl&) = delete;

    Connection& connection() const { return *m_conn; }

    virtual bool isValid() const = 0;
    virtual QString sql() const = 0;
    // The number of the parameter ":name" (with its prefix), or 0 with lastError set.
    virtual int parameterIndex(const char* name) = 0;
    virtual bool bindInt64(int index, std::int64_t value) = 0;
    virtual bool bindDouble(int index, double value) = 0;
    // A null QString binds as empty text.
    virtual bool bindText(int index, const QString& value) = 0;
    virtual bool bindNull(int index) = 0;
    virtual Step step() = 0;
    virtual void reset() = 0;
    virtual void clearBindings() = 0;
    virtual int columnCount() const = 0;
    // Null for a column out of range.
    virtual const char* columnName(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::int64_t int64Value(int column) const = 0;
    virtual double doubleValue(int column) const = 0;
    virtual QString textValue(int column) const = 0;

protected:
    std::shared_ptr<Connection> m_conn;
};

// One engine's half of a connection, behind Database and Transaction: running text, preparing
// statements, and the transaction's state and ends. Each engine's unit has the one instance.
class EngineImpl
{
public:
    virtual ~EngineImpl() = default;
    // Fixed text without parameters (several statements separated by ";"), to completion.
    virtual bool exec(Connection& conn, const QString& sql, bool countsForFault) const = 0;
    // Null, with lastError set, when the text does not compile.
    virtual std::unique_ptr<StatementImpl> prepare(const std::shared_ptr<Connection>& conn,
                                                   const QString& sql) const = 0;
    virtual bool inTransaction(const Connection& conn) const = 0;
    virtual std::int64_t lastInsertId(Connection& conn) const = 0;
    virtual int changes(const Connection& conn) const = 0;
    virtual bool begin(Connection& conn) const = 0;
    // False when the transaction was not stored (or, on a server, may not have been).
    virtual bool commit(Connection& conn) const = 0;
    // Never counts for the fault seam.
    virtual bool rollback(Connection& conn) const = 0;
};

} // namespace corvan::db::detail
