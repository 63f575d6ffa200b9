// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar in the SQLCipher file: opening and creating it, its steps, its online backup.
#include "db/Conexion.h"

#include <QFileInfo>

#include <cstring>

namespace corvan::db {

namespace detail {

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

// Runs fixed text on the server without parameters (PQexec runs several statements separated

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

} // namespace corvan::db
