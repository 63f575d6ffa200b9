// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar in the SQLCipher file: opening and creating it, its statements and steps, its
// transactions, its online backup and re-key.
#include "db/Conexion.h"

#include <QFileInfo>

#include <cstring>
#include <utility>

namespace corvan::db {

namespace detail {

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

bool execOnFile(Connection& conn, const QString& sql, bool countsForFault)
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

// A statement compiled by the engine; the engine keeps its parameters and its current row.
class FileStatement final : public StatementImpl
{
public:
    FileStatement(std::shared_ptr<Connection> conn, sqlite3_stmt* stmt) : StatementImpl(std::move(conn)), m_stmt(stmt) {}
    ~FileStatement() override { sqlite3_finalize(m_stmt); }

    bool isValid() const override { return m_conn->handle != nullptr; }
    QString sql() const override { return QString::fromUtf8(sqlite3_sql(m_stmt)); }

    int parameterIndex(const char* name) override
    {
        const int index = sqlite3_bind_parameter_index(m_stmt, name);
        if (index == 0)
            m_conn->setError(SQLITE_RANGE, SQLITE_RANGE,
                             QStringLiteral("no such parameter: %1").arg(QString::fromUtf8(name)));
        return index;
    }
    bool bindInt64(int index, std::int64_t value) override
    {
        return checkBind(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)));
    }
    bool bindDouble(int index, double value) override { return checkBind(sqlite3_bind_double(m_stmt, index, value)); }
    bool bindText(int index, const QString& value) override
    {
        const QByteArray utf8 = value.toUtf8();
        // A null QString still binds as empty text, never as NULL.
        return checkBind(sqlite3_bind_text(m_stmt, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                                           SQLITE_TRANSIENT));
    }
    bool bindNull(int index) override { return checkBind(sqlite3_bind_null(m_stmt, index)); }

    Step step() override { return stepOn(*m_conn, m_stmt, true); }
    void reset() override { sqlite3_reset(m_stmt); }
    void clearBindings() override { sqlite3_clear_bindings(m_stmt); }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    const char* columnName(int column) const override { return sqlite3_column_name(m_stmt, column); }
    bool isNull(int column) const override
    {
        return column < 0 || column >= columnCount() || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
    }
    std::int64_t int64Value(int column) const override { return std::int64_t(sqlite3_column_int64(m_stmt, column)); }
    double doubleValue(int column) const override { return sqlite3_column_double(m_stmt, column); }
    QString textValue(int column) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        const int bytes = sqlite3_column_bytes(m_stmt, column);
        return text ? QString::fromUtf8(text, bytes) : QString(QLatin1String(""));
    }

private:
    bool checkBind(int rc)
    {
        if (rc == SQLITE_OK)
            return true;
        m_conn->setError(rc & 0xff, rc, QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }

    sqlite3_stmt* m_stmt;
};

class FileEngine final : public EngineImpl
{
public:
    bool exec(Connection& conn, const QString& sql, bool countsForFault) const override
    {
        return execOnFile(conn, sql, countsForFault);
    }

    std::unique_ptr<StatementImpl> prepare(const std::shared_ptr<Connection>& conn, const QString& sql) const override
    {
        Connection& c = *conn;
        if (!c.handle) {
            c.setMisuse("the database is not open");
            return {};
        }
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(c.handle, text.constData(), int(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            c.setEngineError(rc);
            sqlite3_finalize(stmt);
            return {};
        }
        if (!stmt) {
            c.setMisuse("the statement text is empty");
            return {};
        }
        return std::make_unique<FileStatement>(conn, stmt);
    }

    bool inTransaction(const Connection& conn) const override
    {
        return conn.handle && sqlite3_get_autocommit(conn.handle) == 0;
    }
    std::int64_t lastInsertId(Connection& conn) const override
    {
        return conn.handle ? sqlite3_last_insert_rowid(conn.handle) : 0;
    }
    int changes(const Connection& conn) const override { return conn.handle ? sqlite3_changes(conn.handle) : 0; }

    // The write lock is taken at once, so that a second writer waits here rather than failing midway.
    bool begin(Connection& conn) const override { return execOnFile(conn, QStringLiteral("BEGIN IMMEDIATE"), true); }
    bool commit(Connection& conn) const override { return execOnFile(conn, QStringLiteral("COMMIT"), true); }
    bool rollback(Connection& conn) const override { return execOnFile(conn, QStringLiteral("ROLLBACK"), false); }
};

} // namespace

const EngineImpl& fileEngine()
{
    static const FileEngine engine;
    return engine;
}

} // namespace detail

using detail::Connection;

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

} // namespace corvan::db
