#include "db/Database.h"

#include <QFileInfo>
#include <QtGlobal>

#include <cstring>
#include <utility>

namespace corvan::db {

namespace detail {

// The connection's state, shared by the Database and its statements and transactions, so that
// a statement or a guard that outlives its Database finds the handle closed instead of dangling.
struct Connection
{
    sqlite3* handle = nullptr;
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
    void watchStep(sqlite3_stmt* stmt)
    {
        if (!watcher || watching)
            return;
        const StepWatcher current = watcher;
        watching = true;
        current(steps + 1, QString::fromUtf8(sqlite3_sql(stmt)));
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

    void closeHandle()
    {
        if (handle) {
            // close_v2 defers the release until the last statement is finalized.
            sqlite3_close_v2(handle);
            handle = nullptr;
        }
    }
};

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

bool execOn(Connection& conn, const QString& sql, bool countsForFault)
{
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

bool inTransactionOn(const Connection& c)
{
    return c.handle && sqlite3_get_autocommit(c.handle) == 0;
}

} // namespace
} // namespace detail

using detail::Connection;
using detail::inTransactionOn;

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
    if (QFileInfo::exists(path)) {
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

void Database::close()
{
    if (m_conn)
        m_conn->closeHandle();
}

bool Database::isOpen() const
{
    return m_conn && m_conn->handle;
}

QString Database::path() const
{
    return m_conn->path;
}

bool Database::exec(const QString& sql)
{
    return detail::execOn(*m_conn, sql, true);
}

Statement Database::prepare(const QString& sql)
{
    Connection& c = *m_conn;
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

std::int64_t Database::lastInsertId() const
{
    return m_conn->handle ? sqlite3_last_insert_rowid(m_conn->handle) : 0;
}

int Database::changes() const
{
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

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : m_conn(std::move(other.m_conn)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_conn = std::move(other.m_conn);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void Statement::finalize()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

bool Statement::isValid() const
{
    return m_stmt != nullptr && m_conn && m_conn->handle;
}

QString Statement::sql() const
{
    return m_stmt ? QString::fromUtf8(sqlite3_sql(m_stmt)) : QString();
}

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
    return m_stmt ? checkBind(sqlite3_bind_int(m_stmt, index, value)) : notPrepared(m_conn);
}

bool Statement::bindInt64(int index, std::int64_t value)
{
    return m_stmt ? checkBind(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)))
                  : notPrepared(m_conn);
}

bool Statement::bindDouble(int index, double value)
{
    return m_stmt ? checkBind(sqlite3_bind_double(m_stmt, index, value)) : notPrepared(m_conn);
}

bool Statement::bindFloat(int index, float value)
{
    // The double holds the float exactly, so reading it back through a float gives the same float.
    return bindDouble(index, double(value));
}

bool Statement::bindText(int index, const QString& value)
{
    if (!m_stmt)
        return notPrepared(m_conn);
    const QByteArray utf8 = value.toUtf8();
    // A null QString still binds as empty text, never as NULL.
    return checkBind(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(),
                                       int(utf8.size()), SQLITE_TRANSIENT));
}

bool Statement::bindNull(int index)
{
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
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

void Statement::clearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString Statement::columnName(int column) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, column)) : QString();
}

int Statement::columnIndex(const char* name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (qstricmp(sqlite3_column_name(m_stmt, i), name) == 0)
            return i;
    }
    return -1;
}

bool Statement::isNull(int column) const
{
    return !m_stmt || column < 0 || column >= columnCount()
        || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int Statement::intValue(int column) const
{
    return isNull(column) ? 0 : sqlite3_column_int(m_stmt, column);
}

std::int64_t Statement::int64Value(int column) const
{
    return isNull(column) ? 0 : std::int64_t(sqlite3_column_int64(m_stmt, column));
}

double Statement::doubleValue(int column) const
{
    return isNull(column) ? 0.0 : sqlite3_column_double(m_stmt, column);
}

float Statement::floatValue(int column) const
{
    return float(doubleValue(column));
}

QString Statement::textValue(int column) const
{
    if (isNull(column))
        return {};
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
    m_active = detail::execOn(*m_conn, QStringLiteral("BEGIN IMMEDIATE"), true);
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
    const bool ok = detail::execOn(*m_conn, QStringLiteral("COMMIT"), true);
    // After a failed COMMIT the engine may already have rolled back on its own.
    m_active = !ok && inTransactionOn(*m_conn);
    return ok;
}

bool Transaction::rollback()
{
    if (!m_active)
        return true;
    if (!inTransactionOn(*m_conn)) { // the engine rolled back already, or the database was closed
        m_active = false;
        return true;
    }
    const bool ok = detail::execOn(*m_conn, QStringLiteral("ROLLBACK"), false);
    m_active = inTransactionOn(*m_conn);
    return ok;
}

} // namespace corvan::db
