// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/Database.h"

#include <libpq-fe.h>

#include <QFileInfo>
#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace corvan::db {

namespace detail {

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
};

// A statement prepared on the server, with its parameters' values in text form (the server
// gives each its type from the statement) and the result of its last run.
struct ServerStatement
{
    QByteArray name;     // the prepared statement's name on the server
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

// libpq's message for a connection, without its "connection to server ... failed: " preamble
// kept whole: the box names the server itself.
QString trimmedMessageOf(const PGconn* pg)
{
    return trimmedMessage(pg ? PQerrorMessage(pg) : nullptr);
}

namespace {

} // namespace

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
    lastError.sqlState = QString::fromLatin1(state);
}

namespace {

Step stepOn(Connection& conn, sqlite3_stmt* stmt, bool countsForFault)
{
    if (!conn.handle) {
        conn.setMisuse("the database is not open");
        return Step::Error;
    }
    if (!stmt) {
        conn.setMisuse("the statement was not prepared");
        return Step::Error;
    }
    if (countsForFault) {
        conn.watchStep(stmt);
        if (conn.countStep())
            return Step::Error;
    }
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    conn.setEngineError(rc);
    sqlite3_reset(stmt);
    return Step::Error;
}

bool execOnServer(Connection& conn, const QString& sql, bool countsForFault, QByteArray* tag);

bool execOn(Connection& conn, const QString& sql, bool countsForFault)
{
    if (conn.pg)
        return execOnServer(conn, sql, countsForFault, nullptr);
    if (!conn.handle) {
        conn.setMisuse("the database is not open");
        return false;
    }
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    while (tail && *tail) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        const int rc = sqlite3_prepare_v2(conn.handle, tail, -1, &stmt, &next);
        if (rc != SQLITE_OK) {
            conn.setEngineError(rc);
            sqlite3_finalize(stmt);
            return false;
        }
        tail = next;
        if (!stmt)
            continue; // only blanks or a comment
        Step s;
        while ((s = stepOn(conn, stmt, countsForFault)) == Step::Row) {
        }
        sqlite3_finalize(stmt);
        if (s == Step::Error)
            return false;
    }
    return true;
}

// Runs fixed text on the server without parameters (PQexec runs several statements separated
// by ";" in one go, and counts as one step for the fault seam). The command's tag is kept in
// tag when asked for.
bool execOnServer(Connection& conn, const QString& sql, bool countsForFault, QByteArray* tag)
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
    PGresult* r = PQexec(conn.pg, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
    if (!ok)
        conn.setServerError(r);
    else if (tag)
        *tag = QByteArray(PQcmdStatus(r));
    PQclear(r);
    return ok;
}

bool inTransactionOn(const Connection& c)
{
    if (c.pg) {
        const PGTransactionStatusType t = PQtransactionStatus(c.pg);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    return c.handle && sqlite3_get_autocommit(c.handle) == 0;
}

// The statement's text with its parameters numbered for the server ($1, $2...) as SQLite numbers
// them: "?NNN" is parameter NNN, ":name" takes the next number at its first use and keeps it,
// "?" the next number. Quoted texts and names, and "::" casts, are left as they are.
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

Step stepOnServer(Connection& conn, ServerStatement* stmt, bool countsForFault)
{
    if (!conn.pg) {
        conn.setMisuse("the database is not open");
        return Step::Error;
    }
    if (!stmt) {
        conn.setMisuse("the statement was not prepared");
        return Step::Error;
    }
    if (stmt->result) { // the rows of the run already made
        ++stmt->row;
        if (stmt->hasRow())
            return Step::Row;
        stmt->clearResult(); // as SQLite: a step after the end runs the statement again
        return Step::Done;
    }
    if (countsForFault) {
        conn.watchStep(stmt->sql);
        if (conn.countStep())
            return Step::Error;
    }
    const int n = int(stmt->values.size());
    std::vector<const char*> values(size_t(n), nullptr);
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = stmt->nulls[size_t(i)] ? nullptr : stmt->values[size_t(i)].constData();
    PGresult* r = PQexecPrepared(conn.pg, stmt->name.constData(), n, values.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_TUPLES_OK) {
        conn.serverChanges = 0;
        conn.serverInserted = false;
        stmt->result = r;
        stmt->row = 0;
        if (stmt->hasRow())
            return Step::Row;
        stmt->clearResult();
        return Step::Done;
    }
    if (st == PGRES_COMMAND_OK) {
        conn.serverChanges = std::atoi(PQcmdTuples(r));
        conn.serverInserted = qstrncmp(PQcmdStatus(r), "INSERT", 6) == 0 && conn.serverChanges > 0;
        PQclear(r);
        return Step::Done;
    }
    conn.setServerError(r);
    PQclear(r);
    return Step::Error;
}

} // namespace
} // namespace detail

using detail::Connection;
using detail::inTransactionOn;
using detail::ServerStatement;

QString DbError::toString() const
{
    return QStringLiteral("%1 (%2)").arg(text).arg(number);
}

QString formatDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    if (d.year() < 1 || d.year() > 9999)
        return {};
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

QDateTime parseDateTime(const QString& text)
{
    // yyyy-MM-dd HH:mm:ss
    static const char pattern[] = "0000-00-00 00:00:00";
    if (text.size() != 19)
        return {};
    for (int i = 0; i < 19; ++i) {
        const QChar c = text.at(i);
        if (pattern[i] == '0' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(pattern[i]))
            return {};
    }
    const auto num = [&text](int from, int len) { return text.mid(from, len).toInt(); };
    const QDate date(num(0, 4), num(5, 2), num(8, 2));
    const QTime time(num(11, 2), num(14, 2), num(17, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() : m_conn(std::make_shared<Connection>()) {}

Database::~Database()
{
    close();
}

bool Database::open(const QString& path, const QString& key)
{
    // No SQLITE_OPEN_CREATE: an existing cellar is never created by opening it.
    return openWithFlags(path, key, SQLITE_OPEN_READWRITE);
}

bool Database::create(const QString& path, const QString& key)
{
    close();
    m_conn = std::make_shared<Connection>();
    m_conn->path = path;
    if (key.isEmpty()) {
        m_conn->setMisuse("an empty key would leave the database unencrypted");
        return false;
    }
    // Only a name with nothing at it, or the empty file a caller created for it exclusively
    // (db/ArchivosSeguros.h); never through a link, never over a file with content.
    const QFileInfo existente(path);
    if (existente.isSymLink() || (existente.exists() && (!existente.isFile() || existente.size() > 0))) {
        m_conn->setError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                         QStringLiteral("the file already exists; a new database is not written over it"));
        return false;
    }
    return openWithFlags(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

bool Database::openWithFlags(const QString& path, const QString& key, int flags)
{
    close();
    m_conn = std::make_shared<Connection>();
    Connection& c = *m_conn;
    c.path = path;

    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    c.handle = handle;
    if (rc != SQLITE_OK) {
        c.setEngineError(rc);
        c.closeHandle();
        return false;
    }
    sqlite3_extended_result_codes(handle, 1);

    // An empty key means no encryption (SQLCipher refuses sqlite3_key with an empty key
    // without a message); the first read then tells whether the file is readable so.
    if (!key.isEmpty()) {
        QByteArray k = key.toUtf8();
        rc = sqlite3_key(handle, k.constData(), int(k.size()));
        // Do not leave the key lying in freed memory longer than needed.
        std::memset(k.data(), 0, size_t(k.size()));
        if (rc != SQLITE_OK) {
            c.setEngineError(rc);
            c.closeHandle();
            return false;
        }
    }

    // The key is only tried at the first read: a wrong key, or a file that is not a database,
    // fails here with SQLITE_NOTADB. Nothing has been written to the file up to this point.
    sqlite3_stmt* probe = nullptr;
    rc = sqlite3_prepare_v2(handle, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(probe);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        c.setEngineError(rc);
        sqlite3_finalize(probe);
        c.closeHandle();
        return false;
    }
    sqlite3_finalize(probe);

    if (sqlite3_db_readonly(handle, "main") == 1) {
        c.setError(SQLITE_READONLY, SQLITE_READONLY,
                   QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
        c.closeHandle();
        return false;
    }

    sqlite3_busy_timeout(handle, 5000);
    rc = sqlite3_exec(handle, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        c.setEngineError(rc);
        c.closeHandle();
        return false;
    }
    return true;
}

bool Database::openServer(const QString& connection, const QString& password)
{
    close();
    m_conn = std::make_shared<Connection>();
    Connection& c = *m_conn;
    c.path = QStringLiteral("servidor");

    // Earlier keywords are defaults that the connection string overrides; the password, when the
    // setting gives one, comes after it.
    const QByteArray conninfo = connection.toUtf8();
    QByteArray pw = password.toUtf8();
    std::vector<const char*> keys{"sslmode", "connect_timeout", "application_name", "dbname"};
    std::vector<const char*> values{"prefer", "10", "Corvan", conninfo.constData()};
    if (!pw.isEmpty()) {
        keys.push_back("password");
        values.push_back(pw.constData());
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
    if (PQstatus(c.pg) == CONNECTION_OK || PQhost(c.pg)) {
        const QString host = QString::fromUtf8(PQhost(c.pg));
        c.path = QStringLiteral("%1@%2:%3/%4")
                     .arg(QString::fromUtf8(PQuser(c.pg)), host.isEmpty() ? QStringLiteral("localhost") : host,
                          QString::fromUtf8(PQport(c.pg)), QString::fromUtf8(PQdb(c.pg)));
    }
    if (PQstatus(c.pg) != CONNECTION_OK) {
        const QString text = detail::trimmedMessageOf(c.pg);
        // A login refused (password or role) is told apart from a server that is not there.
        const bool refused = PQconnectionUsedPassword(c.pg) || PQconnectionNeedsPassword(c.pg)
            || text.contains(QLatin1String("authentication"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("password"), Qt::CaseInsensitive);
        c.setError(refused ? SQLITE_AUTH : SQLITE_CANTOPEN, refused ? SQLITE_AUTH : SQLITE_CANTOPEN,
                   text.isEmpty() ? QStringLiteral("the server cannot be reached") : text);
        c.lastError.sqlState = refused ? QStringLiteral("28000") : QStringLiteral("08001");
        c.closeHandle();
        return false;
    }
    // Date-times travel as "yyyy-MM-dd HH:mm:ss" and reals as their shortest exact text.
    if (!detail::execOnServer(c, QStringLiteral("SET DateStyle TO 'ISO, YMD'; SET extra_float_digits TO 1"),
                              false, nullptr)) {
        c.closeHandle();
        return false;
    }
    PGresult* r = PQexec(c.pg, "SHOW transaction_read_only");
    const bool readOnly = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
        && qstrcmp(PQgetvalue(r, 0, 0), "on") == 0;
    PQclear(r);
    if (readOnly) {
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
    PQreset(c.pg);
    c.prepared.clear(); // a new session has none of the old one's prepared statements
    c.serverChanges = 0;
    c.serverInserted = false;
    if (PQstatus(c.pg) != CONNECTION_OK) {
        c.setError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, detail::trimmedMessageOf(c.pg));
        c.lastError.sqlState = QStringLiteral("08001");
        return false;
    }
    return detail::execOnServer(c, QStringLiteral("SET DateStyle TO 'ISO, YMD'; SET extra_float_digits TO 1"),
                                false, nullptr);
}

void Database::close()
{
    if (m_conn)
        m_conn->closeHandle();
}

bool Database::isOpen() const
{
    return m_conn && m_conn->isOpen();
}

Engine Database::engine() const
{
    return m_conn && m_conn->pg ? Engine::Server : Engine::File;
}

QString Database::path() const
{
    return m_conn->path;
}

bool Database::backupTo(Database& destination)
{
    if (!m_conn || !m_conn->handle || !destination.m_conn || !destination.m_conn->handle) {
        if (m_conn)
            m_conn->setMisuse("an online backup needs two open database files");
        return false;
    }
    Connection& c = *m_conn;
    // One step for the fault seam and its watcher, as a statement would be.
    c.watchStep(QStringLiteral("BACKUP main"));
    if (c.countStep())
        return false;
    sqlite3* target = destination.m_conn->handle;
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", c.handle, "main");
    if (!backup) {
        const int rc = sqlite3_extended_errcode(target);
        c.setError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errmsg(target)));
        return false;
    }
    // All pages in one step: the source is read as one snapshot.
    const int rc = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK) {
        const int error = rc != SQLITE_DONE ? rc : finished;
        const char* text = sqlite3_errmsg(target);
        c.setError(error & 0xff, error, QString::fromUtf8(text && *text ? text : sqlite3_errstr(error)));
        return false;
    }
    return true;
}

bool Database::rekey(const QString& key)
{
    if (!m_conn || !m_conn->handle || key.isEmpty()) {
        if (m_conn)
            m_conn->setMisuse(key.isEmpty() ? "an empty key would leave the database unencrypted"
                                            : "a re-key needs an open database file");
        return false;
    }
    Connection& c = *m_conn;
    c.watchStep(QStringLiteral("REKEY main"));
    if (c.countStep())
        return false;
    QByteArray k = key.toUtf8();
    const int rc = sqlite3_rekey(c.handle, k.constData(), int(k.size()));
    std::memset(k.data(), 0, size_t(k.size()));
    if (rc != SQLITE_OK) {
        c.setEngineError(rc);
        return false;
    }
    return true;
}

bool Database::exec(const QString& sql)
{
    return detail::execOn(*m_conn, sql, true);
}

Statement Database::prepare(const QString& sql)
{
    Connection& c = *m_conn;
    if (c.pg) {
        auto stmt = std::make_unique<ServerStatement>();
        stmt->sql = sql;
        const QByteArray text = detail::numberParameters(sql, stmt->parameterNames);
        if (text.trimmed().isEmpty()) {
            c.setMisuse("the statement text is empty");
            return {};
        }
        auto known = c.prepared.constFind(text);
        if (known == c.prepared.constEnd()) {
            const QByteArray name = "corvan_" + QByteArray::number(++c.nextPrepared);
            PGresult* r = PQprepare(c.pg, name.constData(), text.constData(),
                                    int(stmt->parameterNames.size()), nullptr);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok)
                c.setServerError(r);
            PQclear(r);
            if (!ok)
                return {};
            known = c.prepared.insert(text, name);
        }
        stmt->name = *known;
        stmt->values.assign(size_t(stmt->parameterNames.size()), QByteArray());
        stmt->nulls.assign(size_t(stmt->parameterNames.size()), true);
        return Statement(m_conn, std::move(stmt));
    }
    if (!c.handle) {
        c.setMisuse("the database is not open");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(c.handle, text.constData(), int(text.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        c.setEngineError(rc);
        sqlite3_finalize(stmt);
        return {};
    }
    if (!stmt) {
        c.setMisuse("the statement text is empty");
        return {};
    }
    return Statement(m_conn, stmt);
}

Transaction Database::transaction()
{
    return Transaction(*this);
}

bool Database::inTransaction() const
{
    return inTransactionOn(*m_conn);
}

DbError Database::lastError() const
{
    return m_conn->lastError;
}

void Database::setError(int number, const QString& text)
{
    m_conn->setError(number & 0xff, number, text);
}

void Database::setError(int number, const QString& text, const QString& sqlState)
{
    m_conn->setError(number & 0xff, number, text);
    m_conn->lastError.sqlState = sqlState;
}

std::int64_t Database::lastInsertId() const
{
    Connection& c = *m_conn;
    if (c.pg) {
        // The key the last INSERT drew from its table's sequence, in this session.
        if (!c.serverInserted)
            return 0;
        PGresult* r = PQexec(c.pg, "SELECT lastval()");
        std::int64_t id = 0;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            id = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        else
            c.setServerError(r);
        PQclear(r);
        return id;
    }
    return c.handle ? sqlite3_last_insert_rowid(c.handle) : 0;
}

int Database::changes() const
{
    if (m_conn->pg)
        return m_conn->serverChanges;
    return m_conn->handle ? sqlite3_changes(m_conn->handle) : 0;
}

void Database::failStepAfter(int n, int resultCode)
{
    m_conn->faultCountdown = n > 0 ? n : 0;
    m_conn->faultCode = resultCode;
}

void Database::clearFault()
{
    m_conn->faultCountdown = 0;
}

std::int64_t Database::stepCount() const
{
    return m_conn->steps;
}

void Database::watchSteps(StepWatcher watcher)
{
    m_conn->watcher = std::move(watcher);
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement() = default;

Statement::Statement(std::shared_ptr<Connection> conn, sqlite3_stmt* stmt)
    : m_conn(std::move(conn)), m_stmt(stmt)
{
}

Statement::Statement(std::shared_ptr<Connection> conn, std::unique_ptr<ServerStatement> stmt)
    : m_conn(std::move(conn)), m_server(std::move(stmt))
{
}

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : m_conn(std::move(other.m_conn)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_server(std::move(other.m_server))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_conn = std::move(other.m_conn);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_server = std::move(other.m_server);
    }
    return *this;
}

void Statement::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    // A server statement stays prepared in the session, for the next statement of that text.
    m_server.reset();
}

bool Statement::isValid() const
{
    if (m_server)
        return m_conn && m_conn->pg;
    return m_stmt != nullptr && m_conn && m_conn->handle;
}

QString Statement::sql() const
{
    if (m_server)
        return m_server->sql;
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

namespace {
// Binds a value's text to a server statement's parameter (numbered from 1).
bool bindOnServer(Connection* conn, ServerStatement& st, int index, const QByteArray* text)
{
    if (index < 1 || index > int(st.values.size())) {
        if (conn)
            conn->setError(SQLITE_RANGE, SQLITE_RANGE, QString::fromUtf8(sqlite3_errstr(SQLITE_RANGE)));
        return false;
    }
    st.nulls[size_t(index - 1)] = text == nullptr;
    st.values[size_t(index - 1)] = text ? *text : QByteArray();
    return true;
}
} // namespace

bool Statement::checkBind(int rc)
{
    if (rc == SQLITE_OK)
        return true;
    if (m_conn)
        m_conn->setError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
    return false;
}

int Statement::parameterIndex(const char* name)
{
    if (m_server) {
        const int index = int(m_server->parameterNames.indexOf(QByteArray(name))) + 1;
        if (index == 0)
            m_conn->setError(SQLITE_RANGE, SQLITE_RANGE,
                             QStringLiteral("no such parameter: %1").arg(QString::fromUtf8(name)));
        return index;
    }
    if (!m_stmt) {
        if (m_conn)
            m_conn->setMisuse("the statement was not prepared");
        return 0;
    }
    const int index = sqlite3_bind_parameter_index(m_stmt, name);
    if (index == 0)
        m_conn->setError(SQLITE_RANGE, SQLITE_RANGE,
                         QStringLiteral("no such parameter: %1").arg(QString::fromUtf8(name)));
    return index;
}

namespace {
bool notPrepared(const std::shared_ptr<Connection>& conn)
{
    if (conn)
        conn->setMisuse("the statement was not prepared");
    return false;
}
} // namespace

bool Statement::bindInt(int index, int value)
{
    if (m_server) {
        const QByteArray text = QByteArray::number(value);
        return bindOnServer(m_conn.get(), *m_server, index, &text);
    }
    return m_stmt ? checkBind(sqlite3_bind_int(m_stmt, index, value)) : notPrepared(m_conn);
}

bool Statement::bindInt64(int index, std::int64_t value)
{
    if (m_server) {
        const QByteArray text = QByteArray::number(qlonglong(value));
        return bindOnServer(m_conn.get(), *m_server, index, &text);
    }
    return m_stmt ? checkBind(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)))
                  : notPrepared(m_conn);
}

bool Statement::bindDouble(int index, double value)
{
    if (m_server) {
        // Seventeen digits give the double back exactly (and so a float written through it).
        const QByteArray text = std::isnan(value) ? QByteArray("NaN")
            : std::isinf(value)                   ? QByteArray(value > 0 ? "Infinity" : "-Infinity")
                                                  : QByteArray::number(value, 'g', 17);
        return bindOnServer(m_conn.get(), *m_server, index, &text);
    }
    return m_stmt ? checkBind(sqlite3_bind_double(m_stmt, index, value)) : notPrepared(m_conn);
}

bool Statement::bindFloat(int index, float value)
{
    // The double holds the float exactly, so reading it back through a float gives the same float.
    return bindDouble(index, double(value));
}

bool Statement::bindText(int index, const QString& value)
{
    if (m_server) {
        const QByteArray text = value.toUtf8(); // a null QString is empty text, never NULL
        return bindOnServer(m_conn.get(), *m_server, index, &text);
    }
    if (!m_stmt)
        return notPrepared(m_conn);
    const QByteArray utf8 = value.toUtf8();
    // A null QString still binds as empty text, never as NULL.
    return checkBind(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(),
                                       int(utf8.size()), SQLITE_TRANSIENT));
}

bool Statement::bindNull(int index)
{
    if (m_server)
        return bindOnServer(m_conn.get(), *m_server, index, nullptr);
    return m_stmt ? checkBind(sqlite3_bind_null(m_stmt, index)) : notPrepared(m_conn);
}

bool Statement::bindBool(int index, bool value)
{
    return bindInt(index, value ? 1 : 0);
}

bool Statement::bindDateTime(int index, const QDateTime& value)
{
    const QString text = formatDateTime(value);
    if (text.isEmpty()) {
        if (m_conn)
            m_conn->setError(SQLITE_MISMATCH, SQLITE_MISMATCH,
                             QStringLiteral("invalid date-time for parameter %1").arg(index));
        return false;
    }
    return bindText(index, text);
}

bool Statement::bindInt(const char* name, int value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindInt(i, value);
}

bool Statement::bindInt64(const char* name, std::int64_t value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindInt64(i, value);
}

bool Statement::bindDouble(const char* name, double value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindDouble(i, value);
}

bool Statement::bindFloat(const char* name, float value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindFloat(i, value);
}

bool Statement::bindText(const char* name, const QString& value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindText(i, value);
}

bool Statement::bindNull(const char* name)
{
    const int i = parameterIndex(name);
    return i > 0 && bindNull(i);
}

bool Statement::bindBool(const char* name, bool value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindBool(i, value);
}

bool Statement::bindDateTime(const char* name, const QDateTime& value)
{
    const int i = parameterIndex(name);
    return i > 0 && bindDateTime(i, value);
}

Step Statement::step()
{
    if (!m_conn) {
        return Step::Error; // a default-constructed statement has nowhere to report
    }
    if (m_server)
        return detail::stepOnServer(*m_conn, m_server.get(), true);
    return detail::stepOn(*m_conn, m_stmt, true);
}

bool Statement::run()
{
    Step s;
    while ((s = step()) == Step::Row) {
    }
    return s == Step::Done;
}

void Statement::reset()
{
    if (m_server)
        m_server->clearResult();
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    if (m_server) {
        std::fill(m_server->values.begin(), m_server->values.end(), QByteArray());
        std::fill(m_server->nulls.begin(), m_server->nulls.end(), true);
    }
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    if (m_server)
        return m_server->result ? PQnfields(m_server->result) : 0;
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    if (m_server)
        return column >= 0 && column < columnCount() ? QString::fromUtf8(PQfname(m_server->result, column))
                                                     : QString();
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

int Statement::columnIndex(const char* name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (m_server ? qstricmp(PQfname(m_server->result, i), name) == 0
                     : qstricmp(sqlite3_column_name(m_stmt, i), name) == 0)
            return i;
    }
    return -1;
}

namespace {
// The server's type numbers (pg_type.oid) that a read tells apart.
constexpr Oid kBoolOid = 16;
constexpr Oid kFloat4Oid = 700;

// A server value's text (for a column of the current row that is not NULL).
const char* serverText(const ServerStatement& st, int column)
{
    return PQgetvalue(st.result, st.row, column);
}
} // namespace

bool Statement::isNull(int column) const
{
    if (m_server)
        return !m_server->hasRow() || column < 0 || column >= columnCount()
            || PQgetisnull(m_server->result, m_server->row, column);
    return !m_stmt || column < 0 || column >= columnCount()
        || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int Statement::intValue(int column) const
{
    if (m_server)
        return int(int64Value(column));
    return isNull(column) ? 0 : sqlite3_column_int(m_stmt, column);
}

std::int64_t Statement::int64Value(int column) const
{
    if (isNull(column))
        return 0;
    if (m_server) {
        const char* text = serverText(*m_server, column);
        if (PQftype(m_server->result, column) == kBoolOid)
            return text[0] == 't' ? 1 : 0;
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        // A real or numeric read as an integer truncates, as SQLite does.
        return end && *end ? std::int64_t(std::strtod(text, nullptr)) : std::int64_t(v);
    }
    return std::int64_t(sqlite3_column_int64(m_stmt, column));
}

double Statement::doubleValue(int column) const
{
    if (isNull(column))
        return 0.0;
    if (m_server) {
        const char* text = serverText(*m_server, column);
        if (PQftype(m_server->result, column) == kFloat4Oid)
            return double(std::strtof(text, nullptr)); // the single the file's double holds
        if (PQftype(m_server->result, column) == kBoolOid)
            return text[0] == 't' ? 1.0 : 0.0;
        return std::strtod(text, nullptr);
    }
    return sqlite3_column_double(m_stmt, column);
}

float Statement::floatValue(int column) const
{
    return float(doubleValue(column));
}

QString Statement::textValue(int column) const
{
    if (isNull(column))
        return {};
    if (m_server) {
        // A truth value reads as the file's 0/1.
        if (PQftype(m_server->result, column) == kBoolOid)
            return QString::fromLatin1(serverText(*m_server, column)[0] == 't' ? "1" : "0");
        return QString::fromUtf8(serverText(*m_server, column));
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, bytes) : QString(QLatin1String(""));
}

bool Statement::boolValue(int column) const
{
    return int64Value(column) != 0;
}

QDateTime Statement::dateTimeValue(int column) const
{
    return isNull(column) ? QDateTime() : parseDateTime(textValue(column));
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& db) : m_conn(db.m_conn)
{
    // The server takes its locks row by row as the work goes; the file takes its write lock now.
    m_active = detail::execOn(*m_conn, m_conn->pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), true);
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    const DbError cause = m_conn->lastError;
    if (!rollback())
        qWarning("corvan::db: rollback failed: %s", qPrintable(m_conn->lastError.toString()));
    // Keep the error that made the work fail, not the rollback's.
    m_conn->lastError = cause;
}

bool Transaction::commit()
{
    if (!m_active) {
        m_conn->setMisuse("no transaction is active");
        return false;
    }
    bool ok;
    if (m_conn->pg) {
        // The server answers COMMIT in a transaction that failed with ROLLBACK: not a success.
        QByteArray tag;
        ok = detail::execOnServer(*m_conn, QStringLiteral("COMMIT"), true, &tag);
        if (ok && tag != "COMMIT") {
            m_conn->setError(SQLITE_ABORT, SQLITE_ABORT,
                             QStringLiteral("the transaction had failed and was rolled back"));
            ok = false;
        }
    } else {
        ok = detail::execOn(*m_conn, QStringLiteral("COMMIT"), true);
    }
    // After a failed COMMIT the engine may already have rolled back on its own.
    m_active = !ok && inTransactionOn(*m_conn);
    return ok;
}

bool Transaction::rollback()
{
    if (!m_active)
        return true;
    if (m_conn->pg && PQstatus(m_conn->pg) != CONNECTION_OK) { // the server lost the transaction with the connection
        m_active = false;
        return true;
    }
    if (!inTransactionOn(*m_conn)) { // the engine rolled back already, or the database was closed
        m_active = false;
        return true;
    }
    const bool ok = detail::execOn(*m_conn, QStringLiteral("ROLLBACK"), false);
    m_active = inTransactionOn(*m_conn);
    return ok;
}

} // namespace corvan::db
