// SPDX-License-Identifier: GPL-3.0-or-later
// What the two engines share: the text form of date-times, the Database's dispatch to its
// engine (DatabaseArchivo.cpp, DatabaseServidor.cpp), statements and transactions.
#include "db/Database.h"

#include "db/Conexion.h"
#include "db/ConsultasServidor.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace corvan::db {

namespace detail {

bool inTransactionOn(const Connection& c)
{
    if (c.pg) {
        const PGTransactionStatusType t = PQtransactionStatus(c.pg);
        return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
    }
    return c.handle && sqlite3_get_autocommit(c.handle) == 0;
}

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
        auto stmt = detail::prepareOnServer(c, sql);
        return stmt ? Statement(m_conn, std::move(stmt)) : Statement();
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
    m_conn->setServerState(sqlState);
}

std::int64_t Database::lastInsertId() const
{
    Connection& c = *m_conn;
    if (c.pg)
        return detail::lastInsertIdOnServer(c);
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
    m_conn->inOurTransaction = m_active;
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
        // A COMMIT whose answer did not come in time may still be carried out by the server.
        if (!ok && m_conn->serverTimedOut)
            m_conn->setServerState(QString::fromLatin1(kResultadoDesconocido));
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
    m_conn->inOurTransaction = m_active;
    return ok;
}

bool Transaction::rollback()
{
    if (!m_active)
        return true;
    // The server lost the transaction with the connection, the engine rolled back already, or
    // the database was closed.
    if ((m_conn->pg && PQstatus(m_conn->pg) != CONNECTION_OK) || !inTransactionOn(*m_conn)) {
        m_active = false;
        m_conn->inOurTransaction = false;
        return true;
    }
    const bool ok = detail::execOn(*m_conn, QStringLiteral("ROLLBACK"), false);
    m_active = inTransactionOn(*m_conn);
    m_conn->inOurTransaction = m_active;
    return ok;
}

} // namespace corvan::db
