// SPDX-License-Identifier: GPL-3.0-or-later
// What the two engines share: the text form of date-times, and the Database, its statements and
// transactions over the engine that speaks for the connection (DatabaseArchivo.cpp,
// DatabaseServidor.cpp).
#include "db/Database.h"

#include "db/Conexion.h"

#include <QtGlobal>

#include <utility>

namespace corvan::db {

using detail::Connection;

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

QDateTime ahora()
{
    const QDateTime local = QDateTime::currentDateTime();
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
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


bool Database::exec(const QString& sql)
{
    return m_conn->engine->exec(*m_conn, sql, true);
}

Statement Database::prepare(const QString& sql)
{
    auto stmt = m_conn->engine->prepare(m_conn, sql);
    return stmt ? Statement(std::move(stmt)) : Statement();
}

Transaction Database::transaction()
{
    return Transaction(*this);
}

bool Database::inTransaction() const
{
    return m_conn->engine->inTransaction(*m_conn);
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
    return m_conn->engine->lastInsertId(*m_conn);
}

int Database::changes() const
{
    return m_conn->engine->changes(*m_conn);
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

Statement::Statement(std::unique_ptr<detail::StatementImpl> impl) : m_impl(std::move(impl)) {}

Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

bool Statement::isValid() const
{
    return m_impl && m_impl->isValid();
}

QString Statement::sql() const
{
    return m_impl ? m_impl->sql() : QString();
}

int Statement::parameterIndex(const char* name)
{
    return m_impl ? m_impl->parameterIndex(name) : 0;
}

// A statement that was never prepared has no connection to report to: its binds only fail.
bool Statement::bindInt(int index, int value)
{
    return m_impl && m_impl->bindInt64(index, value);
}

bool Statement::bindInt64(int index, std::int64_t value)
{
    return m_impl && m_impl->bindInt64(index, value);
}

bool Statement::bindDouble(int index, double value)
{
    return m_impl && m_impl->bindDouble(index, value);
}

bool Statement::bindFloat(int index, float value)
{
    // The double holds the float exactly, so reading it back through a float gives the same float.
    return bindDouble(index, double(value));
}

bool Statement::bindText(int index, const QString& value)
{
    return m_impl && m_impl->bindText(index, value);
}

bool Statement::bindNull(int index)
{
    return m_impl && m_impl->bindNull(index);
}

bool Statement::bindBool(int index, bool value)
{
    return bindInt(index, value ? 1 : 0);
}

bool Statement::bindDateTime(int index, const QDateTime& value)
{
    const QString text = formatDateTime(value);
    if (text.isEmpty()) {
        if (m_impl)
            m_impl->connection().setError(SQLITE_MISMATCH, SQLITE_MISMATCH,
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
    return m_impl ? m_impl->step() : Step::Error;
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
    if (m_impl)
        m_impl->reset();
}

void Statement::clearBindings()
{
    if (m_impl)
        m_impl->clearBindings();
}

int Statement::columnCount() const
{
    return m_impl ? m_impl->columnCount() : 0;
}

QString Statement::columnName(int column) const
{
    return m_impl ? QString::fromUtf8(m_impl->columnName(column)) : QString();
}

int Statement::columnIndex(const char* name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (qstricmp(m_impl->columnName(i), name) == 0)
            return i;
    }
    return -1;
}

bool Statement::isNull(int column) const
{
    return !m_impl || m_impl->isNull(column);
}

int Statement::intValue(int column) const
{
    return int(int64Value(column));
}

std::int64_t Statement::int64Value(int column) const
{
    return isNull(column) ? 0 : m_impl->int64Value(column);
}

double Statement::doubleValue(int column) const
{
    return isNull(column) ? 0.0 : m_impl->doubleValue(column);
}

float Statement::floatValue(int column) const
{
    return float(doubleValue(column));
}

QString Statement::textValue(int column) const
{
    return isNull(column) ? QString() : m_impl->textValue(column);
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
    m_active = m_conn->engine->begin(*m_conn);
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
    const bool ok = m_conn->engine->commit(*m_conn);
    // After a failed COMMIT the engine may already have rolled back on its own.
    m_active = !ok && m_conn->engine->inTransaction(*m_conn);
    m_conn->inOurTransaction = m_active;
    return ok;
}

bool Transaction::rollback()
{
    if (!m_active)
        return true;
    // The engine rolled back already, the server lost the transaction with the connection, or the
    // database was closed.
    if (!m_conn->engine->inTransaction(*m_conn)) {
        m_active = false;
        m_conn->inOurTransaction = false;
        return true;
    }
    const bool ok = m_conn->engine->rollback(*m_conn);
    m_active = m_conn->engine->inTransaction(*m_conn);
    m_conn->inOurTransaction = m_active;
    return ok;
}

} // namespace corvan::db
