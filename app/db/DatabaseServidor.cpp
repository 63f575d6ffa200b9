// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar on a PostgreSQL server, through libpq: the connection and its settings, every call
// made with a limit on the wait for its answer, a lost session opened again outside a
// transaction, the statements prepared on it, and the server's errors under SQLite's codes.
#include "db/Conexion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace corvan::db {

namespace detail {

namespace {

// SQLite result codes for the server's SQLSTATE classes, so that callers test one code for both
// engines (a duplicate code is SQLITE_CONSTRAINT on either).
std::pair<int, int> resultCodeForSqlState(const QByteArray& state)
{
    if (state == "23505")
        return {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE};
    if (state == "23503")
        return {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_FOREIGNKEY};
    if (state == "23502")
        return {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL};
    if (state == "23514")
        return {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK};
    if (state.startsWith("23"))
        return {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT};
    if (state == "53100")
        return {SQLITE_FULL, SQLITE_FULL};
    if (state.startsWith("28"))
        return {SQLITE_AUTH, SQLITE_AUTH};
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return {SQLITE_IOERR, SQLITE_IOERR};
    if (state == "40001" || state == "40P01" || state == "55P03")
        return {SQLITE_BUSY, SQLITE_BUSY};
    if (state == "25006")
        return {SQLITE_READONLY, SQLITE_READONLY};
    if (state == "42501")
        return {SQLITE_PERM, SQLITE_PERM};
    if (state == "57014")
        return {SQLITE_INTERRUPT, SQLITE_INTERRUPT};
    if (state == "22P02" || state == "22003" || state == "22007" || state == "22008")
        return {SQLITE_MISMATCH, SQLITE_MISMATCH};
    return {SQLITE_ERROR, SQLITE_ERROR};
}

// libpq's messages run over several lines with tabs; one line reads better in a box or a log.
QString trimmedMessage(const char* text)
{
    return QString::fromUtf8(text ? text : "").simplified();
}

} // namespace

// libpq's message for a connection, on one line.
QString trimmedMessageOf(const PGconn* pg)
{
    return trimmedMessage(pg ? PQerrorMessage(pg) : nullptr);
}

void Connection::setServerError(const PGresult* result)
{
    QByteArray state;
    QString text;
    if (result) {
        state = QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        text = trimmedMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (text.isEmpty())
        text = trimmedMessage(pg ? PQerrorMessage(pg) : nullptr);
    if (text.isEmpty())
        text = QStringLiteral("the server did not answer");
    // The server gives every error of its own a SQLSTATE: one without it is libpq's, which
    // has lost the server.
    if (state.isEmpty())
        state = "08006";
    const auto [number, extended] = resultCodeForSqlState(state);
    setError(number, extended, text);
    setServerState(QString::fromLatin1(state));
}

namespace {

// "?NNN" is parameter NNN, ":name" takes the next number at its first use and keeps it, "?" the
// next number. Quoted texts and names, and "::" casts, are left as they are.
QByteArray numberParameters(const QString& sql, QList<QByteArray>& names)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int highest = 0;
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || (static_cast<unsigned char>(c) >= 0x80);
    };
    for (int i = 0; i < in.size();) {
        const char c = in.at(i);
        if (c == '\'' || c == '"') {
            const int end = in.indexOf(c, i + 1);
            const int stop = end < 0 ? int(in.size()) : end + 1;
            out.append(in.mid(i, stop - i));
            i = stop;
        } else if (c == '-' && i + 1 < in.size() && in.at(i + 1) == '-') {
            const int end = in.indexOf('\n', i);
            const int stop = end < 0 ? int(in.size()) : end;
            out.append(in.mid(i, stop - i));
            i = stop;
        } else if (c == ':' && i + 1 < in.size() && in.at(i + 1) == ':') {
            out.append("::");
            i += 2;
        } else if ((c == ':' || c == '@' || c == '$') && i + 1 < in.size() && isNameChar(in.at(i + 1))
                   && !(in.at(i + 1) >= '0' && in.at(i + 1) <= '9')) {
            int j = i + 1;
            while (j < in.size() && isNameChar(in.at(j)))
                ++j;
            const QByteArray name = in.mid(i, j - i);
            int index = int(names.indexOf(name)) + 1;
            if (index == 0) {
                names.append(name);
                index = int(names.size());
            }
            highest = std::max(highest, index);
            out.append('$').append(QByteArray::number(index));
            i = j;
        } else if (c == '?') {
            int j = i + 1;
            while (j < in.size() && in.at(j) >= '0' && in.at(j) <= '9')
                ++j;
            const int index = j > i + 1 ? in.mid(i + 1, j - i - 1).toInt() : int(names.size()) + 1;
            while (names.size() < index)
                names.append(QByteArray());
            highest = std::max(highest, index);
            out.append('$').append(QByteArray::number(index));
            i = j;
        } else {
            out.append(c);
            ++i;
        }
    }
    while (names.size() < highest)
        names.append(QByteArray());
    return out;
}

bool succeeded(const PGresult* r)
{
    const ExecStatusType st = PQresultStatus(r);
    return r && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY);
}

using Clock = std::chrono::steady_clock;

// Waits until the connection's socket can be read or the deadline passes; false at the deadline.
bool waitReadable(const PGconn* pg, Clock::time_point deadline)
{
    pollfd fd{PQsocket(pg), POLLIN, 0};
    for (;;) {
        int ms = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            ms = int(std::min<std::int64_t>(left.count(), 60000));
        }
        const int n = ::poll(&fd, 1, ms);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // the read that follows reports what is wrong with the socket
    }
}

Clock::time_point deadlineOf(const Connection& conn)
{
    return conn.serverWaitMs > 0 ? Clock::now() + std::chrono::milliseconds(conn.serverWaitMs)
                                 : Clock::time_point::max();
}

// The next result of the call in flight (null at the end of a query's results), waiting for it
// until the deadline. False, with lastError set, when it did not come in time: the connection
// is then cut (a session that may still be working on the call is not used again), so the next
// action opens a new one.
bool nextResult(Connection& conn, Clock::time_point deadline, PGresult*& result)
{
    result = nullptr;
    bool readable = true;
    while (PQisBusy(conn.pg) && (readable = waitReadable(conn.pg, deadline))) {
        if (!PQconsumeInput(conn.pg))
            break; // the connection broke: PQgetResult tells it
    }
    if (!readable) {
        ::shutdown(PQsocket(conn.pg), SHUT_RDWR);
        PQconsumeInput(conn.pg); // libpq sees the connection end
        while (PGresult* r = PQgetResult(conn.pg))
            PQclear(r);
        conn.setError(SQLITE_IOERR, SQLITE_IOERR,
                      QStringLiteral("the server did not answer within %1 s").arg(conn.serverWaitMs / 1000.0));
        conn.setServerState(QStringLiteral("08006"));
        conn.serverTimedOut = true;
        return false;
    }
    result = PQgetResult(conn.pg);
    return true;
}

// Keeps the result that tells how a query went: its last, or its first error.
void keep(PGresult*& kept, PGresult* r)
{
    if (kept && !succeeded(kept)) {
        PQclear(r);
    } else {
        PQclear(kept);
        kept = r;
    }
}

// The whole answer to the call just sent: its last result, or its first error. Null, with
// lastError set, when the answer did not come within the connection's limit.
PGresult* awaitResult(Connection& conn)
{
    const Clock::time_point deadline = deadlineOf(conn);
    PGresult* kept = nullptr;
    for (;;) {
        PGresult* r = nullptr;
        if (!nextResult(conn, deadline, r)) {
            PQclear(kept);
            return nullptr;
        }
        if (!r)
            return kept;
        keep(kept, r);
    }
}

// The answers to a flight of queries sent in pipeline mode and closed by one sync: each query's
// result (its error; the pipeline's abort for the queries after a failed one; null when none
// came, the connection broken). False, with lastError set, when they did not come in time.
bool awaitFlight(Connection& conn, std::vector<PGresult*>& results)
{
    const Clock::time_point deadline = deadlineOf(conn);
    for (PGresult*& kept : results) {
        if (PQstatus(conn.pg) != CONNECTION_OK)
            return true;
        for (PGresult* r = nullptr;;) {
            if (!nextResult(conn, deadline, r))
                return false;
            if (!r)
                break;
            keep(kept, r);
        }
    }
    for (PGresult* r = nullptr; PQstatus(conn.pg) == CONNECTION_OK;) {
        if (!nextResult(conn, deadline, r))
            return false;
        const bool end = !r || PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (end)
            break;
    }
    return true;
}

// Out of pipeline mode after a flight; a session that cannot leave it is not used again.
void leavePipeline(Connection& conn)
{
    if (PQpipelineStatus(conn.pg) != PQ_PIPELINE_OFF && !PQexitPipelineMode(conn.pg)
        && PQstatus(conn.pg) == CONNECTION_OK) {
        ::shutdown(PQsocket(conn.pg), SHUT_RDWR);
        PQconsumeInput(conn.pg);
    }
}

// Runs attempt on a live session, and once more on a new session when it failed because the
// connection was lost outside a transaction of ours. False, with lastError the attempt's own
// failure, when it did not succeed.
bool onLiveSession(Connection& conn, const std::function<bool()>& attempt)
{
    if (!conn.ensureSession())
        return false;
    for (int tries = 0;; ++tries) {
        conn.serverTimedOut = false;
        if (attempt())
            return true;
        if (tries > 0 || !conn.mayCallAgain())
            return false;
        const DbError lost = conn.lastError;
        if (!conn.openSessionAgain()) {
            conn.lastError = lost; // the statement's own failure, not the reconnect's
            return false;
        }
        // The transaction that began with the lost call begins again with it on the new session.
        conn.beginPending = conn.beginInLastCall;
    }
}

// A call on the server (call sends and awaits, returning null with lastError set, or a result)
// on a live session: its result when it succeeded, else null with lastError set.
PGresult* callServer(Connection& conn, const std::function<PGresult*()>& call)
{
    PGresult* result = nullptr;
    const bool ok = onLiveSession(conn, [&conn, &call, &result] {
        result = call();
        if (succeeded(result))
            return true;
        if (result) {
            conn.setServerError(result);
            PQclear(result);
            result = nullptr;
        }
        return false;
    });
    return ok ? result : nullptr;
}

PGresult* sendAndAwait(Connection& conn, int sent)
{
    if (!sent) {
        conn.setServerError(nullptr);
        return nullptr;
    }
    return awaitResult(conn);
}

// Runs the statement prepared for text in this session with its parameters' values, in one
// round trip: a BEGIN of ours not yet sent goes ahead of it, and a text not yet prepared in this
// session (a new session after a lost connection has none of the old one's) is prepared in the
// same flight, so that a text that does not compile fails here. Its result, or null with
// lastError set: the error of the first query of the flight that failed.
PGresult* runPrepared(Connection& conn, const QByteArray& text, int parameters, const char* const* values)
{
    const auto known = conn.prepared.constFind(text);
    const bool toPrepare = known == conn.prepared.constEnd();
    const QByteArray name = toPrepare ? "corvan_" + QByteArray::number(conn.nextPrepared + 1) : *known;
    const bool begin = conn.takeBegin();
    std::vector<PGresult*> results(size_t(int(begin) + int(toPrepare) + 1), nullptr);
    const bool sent = PQenterPipelineMode(conn.pg)
        && (!begin || PQsendQueryParams(conn.pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0))
        && (!toPrepare || PQsendPrepare(conn.pg, name.constData(), text.constData(), parameters, nullptr))
        && PQsendQueryPrepared(conn.pg, name.constData(), parameters, values, nullptr, nullptr, 0)
        && PQpipelineSync(conn.pg);
    const bool answered = sent && awaitFlight(conn, results);
    leavePipeline(conn);
    // The text stays prepared in the session once the server has taken it, whatever came after.
    if (toPrepare && succeeded(results[size_t(begin)])) {
        conn.prepared.insert(text, name);
        ++conn.nextPrepared;
    }
    const auto failed = std::find_if(results.begin(), results.end(), [](const PGresult* r) { return !succeeded(r); });
    PGresult* result = nullptr;
    if (!sent || (answered && failed != results.end())) {
        conn.setServerError(sent ? *failed : nullptr);
    } else if (answered) {
        result = results.back();
        results.back() = nullptr;
    }
    for (PGresult* r : results)
        PQclear(r);
    return result;
}

// The session's settings: date-times travel as "yyyy-MM-dd HH:mm:ss" and reals as their
// shortest exact text; the server itself stops a statement that runs past three quarters of the
// PC's wait (a lock another PC holds, say), so that it ends in the server's own error rather than
// in a cut connection.
QList<std::pair<QByteArray, QByteArray>> sessionSettings(int serverWaitMs)
{
    QList<std::pair<QByteArray, QByteArray>> settings{{"DateStyle", "ISO,YMD"}, {"extra_float_digits", "1"}};
    if (serverWaitMs > 0)
        settings.append({"statement_timeout", QByteArray::number(std::max(1, serverWaitMs * 3 / 4))});
    return settings;
}

// The settings as libpq's options, which the server applies at the start of every session (the
// first and any made again), without a round trip of their own.
QByteArray startupOptions(int serverWaitMs)
{
    QByteArrayList options;
    for (const auto& [name, value] : sessionSettings(serverWaitMs))
        options << "-c " + name + '=' + value;
    return options.join(' ');
}

// A session whose settings did not travel at its start gets them now.
bool applySessionSettings(Connection& conn)
{
    if (conn.settingsAtStartup)
        return true;
    QByteArrayList statements;
    for (const auto& [name, value] : sessionSettings(conn.serverWaitMs))
        statements << "SET " + name + " TO '" + value + '\'';
    PGresult* r = sendAndAwait(conn, PQsendQuery(conn.pg, statements.join("; ").constData()));
    const bool ok = succeeded(r);
    if (!ok && r)
        conn.setServerError(r);
    PQclear(r);
    return ok;
}

// Whether the session only reads (a read-only database or role, a standby): from what the
// server reported at the session's start when it reports it (since PostgreSQL 14), else asked.
bool readOnlySession(Connection& conn)
{
    const char* porDefecto = PQparameterStatus(conn.pg, "default_transaction_read_only");
    const char* replica = PQparameterStatus(conn.pg, "in_hot_standby");
    if (porDefecto && replica)
        return qstrcmp(porDefecto, "on") == 0 || qstrcmp(replica, "on") == 0;
    PGresult* r = sendAndAwait(conn, PQsendQuery(conn.pg, "SHOW transaction_read_only"));
    const bool readOnly = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
        && qstrcmp(PQgetvalue(r, 0, 0), "on") == 0;
    PQclear(r);
    return readOnly;
}

} // namespace

bool Connection::mayCallAgain() const
{
    return pg && (!inOurTransaction || beginInLastCall) && !serverTimedOut && PQstatus(pg) == CONNECTION_BAD;
}

bool Connection::takeBegin()
{
    beginInLastCall = beginPending;
    beginPending = false;
    return beginInLastCall;
}

bool Connection::ensureSession()
{
    if (!pg) {
        setMisuse("the database is not open");
        return false;
    }
    // Inside a transaction of ours that the server has begun, the call goes ahead and fails on the
    // lost connection, and the action with it; the transaction's end lets the next action connect
    // again. One whose BEGIN is still to go has nothing on the server yet.
    if (PQstatus(pg) == CONNECTION_OK || (inOurTransaction && !beginPending))
        return true;
    return openSessionAgain();
}

bool Connection::openSessionAgain()
{
    PQreset(pg);
    prepared.clear(); // a new session has none of the old one's prepared statements
    serverChanges = 0;
    serverInserted = false;
    serverTimedOut = false;
    if (PQstatus(pg) != CONNECTION_OK) {
        setError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, trimmedMessageOf(pg));
        setServerState(QStringLiteral("08001"));
        return false;
    }
    return applySessionSettings(*this);
}

namespace {

// Runs fixed text on the server without parameters (several statements separated by ";" in one
// go, one step for the fault seam). The command's tag is kept in tag when asked for.
bool execOnServer(Connection& conn, const QString& sql, bool countsForFault, QByteArray* tag = nullptr)
{
    if (!conn.pg) {
        conn.setMisuse("the database is not open");
        return false;
    }
    if (countsForFault) {
        conn.watchStep(sql);
        if (conn.countStep())
            return false;
    }
    const QByteArray text = sql.toUtf8();
    PGresult* r = callServer(conn, [&conn, &text] {
        // A BEGIN of ours not yet sent goes in the same round trip, ahead of the text.
        const QByteArray flight = conn.takeBegin() ? "BEGIN; " + text : text;
        return sendAndAwait(conn, PQsendQuery(conn.pg, flight.constData()));
    });
    if (!r)
        return false;
    if (tag)
        *tag = QByteArray(PQcmdStatus(r));
    PQclear(r);
    return true;
}

// The server's type numbers (pg_type.oid) that a read tells apart.
constexpr Oid kBoolOid = 16;
constexpr Oid kFloat4Oid = 700;

// A statement prepared on the server, with its parameters' values in text form (the server gives
// each its type from the statement) and the result of its last run, whose rows a step walks.
// Values are read back as the file gives them: a truth value as 0/1, a single as the float the
// file's double holds.
class ServerStatement final : public StatementImpl
{
public:
    ServerStatement(std::shared_ptr<Connection> conn, const QString& sql, QByteArray text,
                    QList<QByteArray> parameterNames)
        : StatementImpl(std::move(conn)), m_text(std::move(text)), m_sql(sql),
          m_parameterNames(std::move(parameterNames)), m_values(size_t(m_parameterNames.size())),
          m_nulls(size_t(m_parameterNames.size()), true)
    {
    }
    // The statement stays prepared in the session, for the next statement of that text.
    ~ServerStatement() override { clearResult(); }

    bool isValid() const override { return m_conn->pg != nullptr; }
    QString sql() const override { return m_sql; }

    int parameterIndex(const char* name) override
    {
        const int index = int(m_parameterNames.indexOf(QByteArray(name))) + 1;
        if (index == 0)
            m_conn->setError(SQLITE_RANGE, SQLITE_RANGE,
                             QStringLiteral("no such parameter: %1").arg(QString::fromUtf8(name)));
        return index;
    }
    bool bindInt64(int index, std::int64_t value) override { return bind(index, QByteArray::number(qlonglong(value))); }
    bool bindDouble(int index, double value) override
    {
        // Seventeen digits give the double back exactly (and so a float written through it).
        return bind(index, std::isnan(value) ? QByteArray("NaN")
                         : std::isinf(value) ? QByteArray(value > 0 ? "Infinity" : "-Infinity")
                                             : QByteArray::number(value, 'g', 17));
    }
    bool bindText(int index, const QString& value) override
    {
        return bind(index, value.toUtf8()); // a null QString is empty text, never NULL
    }
    bool bindNull(int index) override { return bind(index, std::nullopt); }

    Step step() override;
    void reset() override { clearResult(); }
    void clearBindings() override
    {
        std::fill(m_values.begin(), m_values.end(), QByteArray());
        std::fill(m_nulls.begin(), m_nulls.end(), true);
    }

    int columnCount() const override { return m_result ? PQnfields(m_result) : 0; }
    const char* columnName(int column) const override
    {
        return column >= 0 && column < columnCount() ? PQfname(m_result, column) : nullptr;
    }
    bool isNull(int column) const override
    {
        return !hasRow() || column < 0 || column >= columnCount() || PQgetisnull(m_result, m_row, column);
    }
    std::int64_t int64Value(int column) const override
    {
        const char* text = value(column);
        if (PQftype(m_result, column) == kBoolOid)
            return text[0] == 't' ? 1 : 0;
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        // A real or numeric read as an integer truncates, as SQLite does.
        return end && *end ? std::int64_t(std::strtod(text, nullptr)) : std::int64_t(v);
    }
    double doubleValue(int column) const override
    {
        const char* text = value(column);
        if (PQftype(m_result, column) == kFloat4Oid)
            return double(std::strtof(text, nullptr)); // the single the file's double holds
        if (PQftype(m_result, column) == kBoolOid)
            return text[0] == 't' ? 1.0 : 0.0;
        return std::strtod(text, nullptr);
    }
    QString textValue(int column) const override
    {
        // A truth value reads as the file's 0/1.
        if (PQftype(m_result, column) == kBoolOid)
            return QString::fromLatin1(value(column)[0] == 't' ? "1" : "0");
        return QString::fromUtf8(value(column));
    }

private:
    // A value's text to parameter index (numbered from 1); no value is NULL.
    bool bind(int index, const std::optional<QByteArray>& text)
    {
        if (index < 1 || index > int(m_values.size())) {
            m_conn->setError(SQLITE_RANGE, SQLITE_RANGE, QString::fromUtf8(sqlite3_errstr(SQLITE_RANGE)));
            return false;
        }
        m_nulls[size_t(index - 1)] = !text;
        m_values[size_t(index - 1)] = text.value_or(QByteArray());
        return true;
    }
    // The text of a column of the current row that is not NULL.
    const char* value(int column) const { return PQgetvalue(m_result, m_row, column); }
    bool hasRow() const { return m_result && m_row >= 0 && m_row < PQntuples(m_result); }
    void clearResult()
    {
        if (m_result)
            PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
    }

    QByteArray m_text; // the text numbered for the server: the key of its prepared statement
    QString m_sql;     // the text as the program wrote it
    QList<QByteArray> m_parameterNames; // ":name" of parameter i + 1, empty for a numbered one
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    PGresult* m_result = nullptr;
    int m_row = -1;
};

Step ServerStatement::step()
{
    Connection& conn = *m_conn;
    if (!conn.pg) {
        conn.setMisuse("the database is not open");
        return Step::Error;
    }
    if (m_result) { // the rows of the run already made
        ++m_row;
        if (hasRow())
            return Step::Row;
        clearResult(); // as SQLite: a step after the end runs the statement again
        return Step::Done;
    }
    conn.watchStep(m_sql);
    if (conn.countStep())
        return Step::Error;
    const int n = int(m_values.size());
    std::vector<const char*> values(size_t(n), nullptr);
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = m_nulls[size_t(i)] ? nullptr : m_values[size_t(i)].constData();
    PGresult* r = callServer(conn, [this, &conn, n, &values] { return runPrepared(conn, m_text, n, values.data()); });
    if (!r)
        return Step::Error;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        conn.serverChanges = 0;
        conn.serverInserted = false;
        m_result = r;
        m_row = 0;
        if (hasRow())
            return Step::Row;
        clearResult();
        return Step::Done;
    }
    conn.serverChanges = std::atoi(PQcmdTuples(r));
    conn.serverInserted = qstrncmp(PQcmdStatus(r), "INSERT", 6) == 0 && conn.serverChanges > 0;
    PQclear(r);
    return Step::Done;
}

class ServerEngine final : public EngineImpl
{
public:
    bool exec(Connection& conn, const QString& sql, bool countsForFault) const override
    {
        return execOnServer(conn, sql, countsForFault);
    }

    std::unique_ptr<StatementImpl> prepare(const std::shared_ptr<Connection>& conn, const QString& sql) const override
    {
        Connection& c = *conn;
        if (!c.pg) {
            c.setMisuse("the database is not open");
            return {};
        }
        QList<QByteArray> names;
        QByteArray text = numberParameters(sql, names);
        if (text.trimmed().isEmpty()) {
            c.setMisuse("the statement text is empty");
            return {};
        }
        // Prepared on the server with its first run, in the same round trip.
        return std::make_unique<ServerStatement>(conn, sql, std::move(text), std::move(names));
    }

    bool inTransaction(const Connection& conn) const override
    {
        if (!conn.pg)
            return false;
        const PGTransactionStatusType t = PQtransactionStatus(conn.pg);
        return conn.beginPending || t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }

    // The key the last INSERT of this session drew from its table's sequence.
    std::int64_t lastInsertId(Connection& conn) const override
    {
        if (!conn.serverInserted || !conn.pg)
            return 0;
        PGresult* r = sendAndAwait(conn, PQsendQuery(conn.pg, "SELECT lastval()"));
        std::int64_t id = 0;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            id = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        else if (r)
            conn.setServerError(r);
        PQclear(r);
        return id;
    }
    int changes(const Connection& conn) const override { return conn.serverChanges; }

    // The server takes its locks row by row as the work goes, so BEGIN has nothing to wait for: it
    // is sent with the transaction's first statement, in the same round trip.
    bool begin(Connection& conn) const override
    {
        if (!conn.pg) {
            conn.setMisuse("the database is not open");
            return false;
        }
        conn.watchStep(QStringLiteral("BEGIN"));
        if (conn.countStep())
            return false;
        conn.beginPending = true;
        return true;
    }
    bool commit(Connection& conn) const override
    {
        if (conn.beginPending) { // nothing was sent: nothing to store
            conn.watchStep(QStringLiteral("COMMIT"));
            if (conn.countStep())
                return false;
            conn.beginPending = false;
            return true;
        }
        // The server answers COMMIT in a transaction that failed with ROLLBACK: not a success.
        QByteArray tag;
        const bool ok = execOnServer(conn, QStringLiteral("COMMIT"), true, &tag);
        // A COMMIT whose answer did not come in time may still be carried out by the server.
        if (!ok && conn.serverTimedOut)
            conn.setServerState(QString::fromLatin1(kResultadoDesconocido));
        if (ok && tag != "COMMIT") {
            conn.setError(SQLITE_ABORT, SQLITE_ABORT, QStringLiteral("the transaction had failed and was rolled back"));
            return false;
        }
        return ok;
    }
    bool rollback(Connection& conn) const override
    {
        if (conn.beginPending) {
            conn.beginPending = false;
            return true;
        }
        return execOnServer(conn, QStringLiteral("ROLLBACK"), false);
    }
};

} // namespace

const EngineImpl& serverEngine()
{
    static const ServerEngine engine;
    return engine;
}

} // namespace detail

using detail::Connection;

namespace {

// The failures libpq reports in words only, by a fragment of its message (in English, or in
// Spanish where libpq's translation is installed and the locale asks for it).
struct FalloConexion
{
    const char* fragment;
    const char* sqlState;
};
constexpr FalloConexion kFallosConexion[] = {
    {"does not support SSL", kEstadoServidorSinTls},
    {"no soporta SSL", kEstadoServidorSinTls},
    {"does not match host name", kEstadoCertificadoOtroNombre},
    {"no coincide con el nombre de servidor", kEstadoCertificadoOtroNombre},
    {"certificate verify failed", kEstadoCertificadoNoReconocido},
    {"root certificate file", kEstadoCertificadoNoReconocido},
    {"certificado raíz", kEstadoCertificadoNoReconocido},
};

// The value a parsed connection text gives keyword; empty when it gives none.
QByteArray optionOf(const PQconninfoOption* options, const char* keyword)
{
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, keyword) == 0 && o->val && *o->val)
            return QByteArray(o->val);
    }
    return QByteArray();
}

// A server named by host (not a local socket) is reached over TLS: verify-full when a root
// certificate is configured (sslrootcert, PGSSLROOTCERT or libpq's own ~/.postgresql/root.crt),
// require otherwise. A connection text that names sslmode keeps it (the option given overrides
// this default), and so does the PGSSLMODE of the environment.
QByteArray defaultSslMode(const PQconninfoOption* options)
{
    const auto option = [options](const char* keyword) { return optionOf(options, keyword); };
    if (!qEnvironmentVariableIsEmpty("PGSSLMODE"))
        return qgetenv("PGSSLMODE");
    const QByteArray hostaddr = option("hostaddr");
    QByteArray hosts = option("host");
    if (hosts.isEmpty() && hostaddr.isEmpty())
        hosts = qgetenv("PGHOST");
    bool network = !hostaddr.isEmpty();
    for (const QByteArray& host : hosts.split(','))
        network = network || (!host.isEmpty() && !host.startsWith('/') && !host.startsWith('@'));
    if (!network)
        return "prefer"; // a local socket: TLS does not apply
    QByteArray rootCert = option("sslrootcert");
    if (rootCert.isEmpty())
        rootCert = qgetenv("PGSSLROOTCERT");
    if (rootCert.isEmpty())
        rootCert = QFile::encodeName(QDir::homePath() + QStringLiteral("/.postgresql/root.crt"));
    return rootCert == "system" || QFileInfo::exists(QFile::decodeName(rootCert)) ? "verify-full" : "require";
}

} // namespace

bool Database::openServer(const QString& connection, const QString& password, int esperaSegundos)
{
    close();
    m_conn = std::make_shared<Connection>();
    Connection& c = *m_conn;
    c.engine = &detail::serverEngine();
    c.path = QStringLiteral("servidor");
    c.serverWaitMs = std::max(0, esperaSegundos) * 1000;

    // libpq's own message for a text it cannot read quotes the text, password included: only
    // the fact is told.
    const QByteArray conninfo = connection.toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &parseError);
    PQfreemem(parseError);
    if (!options) {
        c.setError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, QStringLiteral("the connection text is not valid"));
        c.lastError.sqlState = QString::fromLatin1(kEstadoConexionNoValida);
        c.path = QStringLiteral("la conexión indicada en BaseDatos/Servidor no es válida");
        return false;
    }
    const QByteArray sslMode = defaultSslMode(options);
    // The session's settings go with libpq's options, unless the connection text or the
    // environment gives options of its own (which a SET after the start then overrides, as ever).
    c.settingsAtStartup = optionOf(options, "options").isEmpty() && qEnvironmentVariableIsEmpty("PGOPTIONS");
    const QByteArray settings = c.settingsAtStartup ? detail::startupOptions(c.serverWaitMs) : QByteArray();
    PQconninfoFree(options);

    // Earlier keywords are defaults that the connection string overrides; the password, when the
    // setting gives one, comes after it. Keepalives and the TCP user time-out end a connection
    // whose server went silent (the network, or the server's machine, gone) within the wait.
    const QByteArray userTimeout = QByteArray::number(c.serverWaitMs);
    QByteArray pw = password.toUtf8();
    std::vector<const char*> keys{"sslmode", "connect_timeout", "keepalives", "keepalives_idle",
                                  "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                  "application_name", "dbname"};
    std::vector<const char*> values{sslMode.constData(), "10", "1", "30", "10", "3", userTimeout.constData(),
                                    "Corvan", conninfo.constData()};
    if (!pw.isEmpty()) {
        keys.push_back("password");
        values.push_back(pw.constData());
    }
    if (c.settingsAtStartup) {
        keys.push_back("options");
        values.push_back(settings.constData());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    c.pg = PQconnectdbParams(keys.data(), values.data(), 1);
    std::memset(pw.data(), 0, size_t(pw.size()));

    if (!c.pg) {
        c.setError(SQLITE_NOMEM, SQLITE_NOMEM, QStringLiteral("out of memory"));
        return false;
    }
    const QString host = QString::fromUtf8(PQhost(c.pg));
    c.path = QStringLiteral("%1@%2:%3/%4")
                 .arg(QString::fromUtf8(PQuser(c.pg)), host.isEmpty() ? QStringLiteral("localhost") : host,
                      QString::fromUtf8(PQport(c.pg)), QString::fromUtf8(PQdb(c.pg)));
    if (PQstatus(c.pg) != CONNECTION_OK) {
        const QString text = detail::trimmedMessageOf(c.pg);
        // A login refused (password or role) is told apart from a server that is not there, and
        // a server that cannot show who it is from both.
        const bool refused = PQconnectionUsedPassword(c.pg) || PQconnectionNeedsPassword(c.pg)
            || text.contains(QLatin1String("authentication"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("password"), Qt::CaseInsensitive);
        QString state = refused ? QStringLiteral("28000") : QStringLiteral("08001");
        for (const auto& fallo : kFallosConexion) {
            if (text.contains(QString::fromUtf8(fallo.fragment), Qt::CaseInsensitive))
                state = QString::fromLatin1(fallo.sqlState);
        }
        const int number = state.startsWith(QLatin1String("28")) ? SQLITE_AUTH : SQLITE_CANTOPEN;
        c.setError(number, number, text.isEmpty() ? QStringLiteral("the server cannot be reached") : text);
        c.lastError.sqlState = state;
        c.closeHandle();
        return false;
    }
    if (!detail::applySessionSettings(c)) {
        c.closeHandle();
        return false;
    }
    if (detail::readOnlySession(c)) {
        c.setError(SQLITE_READONLY, SQLITE_READONLY, QStringLiteral("the server accepts only reads"));
        c.lastError.sqlState = QStringLiteral("25006");
        c.closeHandle();
        return false;
    }
    return true;
}

bool Database::reconnect()
{
    Connection& c = *m_conn;
    if (!c.pg) {
        c.setMisuse("only a server connection can be made again");
        return false;
    }
    return c.openSessionAgain();
}

bool Database::isEncrypted() const
{
    return m_conn && m_conn->pg && PQsslInUse(m_conn->pg);
}


} // namespace corvan::db
