// SPDX-License-Identifier: GPL-3.0-or-later
// A small wrapper of our own over SQLCipher's C API: one connection (Database), its prepared
// statements (Statement) and an RAII transaction guard (Transaction).
//
// Failure model: nothing here throws and nothing ends the program. Every call that can fail
// returns false (or an invalid Statement, or Step::Error) and records the engine's error number
// and text in Database::lastError(). lastError() keeps the most recent failure; later
// successful calls do not clear it, so it can be read after a false has travelled up.
//
// Values: booleans are stored as 0/1 integers; date-times as "yyyy-MM-dd HH:mm:ss" text, which
// sorts and compares as a date-time (wall-clock fields, never converted between zones; read back
// as QDateTime with Qt::UTC as a neutral carrier); single-precision values are written from a
// float and read back through a float, so they compare equal.
//
// The key (database password) is handed to the engine and never logged, shown or kept.
//
// Two engines: the SQLCipher file (open, create) or a PostgreSQL server through libpq
// (openServer). The statements are the same texts on both: ":name", "?NNN" and "?" parameters are
// numbered for the server as SQLite numbers them, values travel as bound parameters, and results
// read the same way (a server real is read through a float, a timestamp as the text above,
// integers 0/1 for booleans). The server's errors are reported with the SQLite result code of the
// same kind (a unique violation is SQLITE_CONSTRAINT, a full disk SQLITE_FULL, a lost connection
// SQLITE_IOERR, a refused connection SQLITE_CANTOPEN, a refused login SQLITE_AUTH) and the
// server's SQLSTATE in DbError::sqlState.
#pragma once

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1 // declares sqlite3_key
#endif
#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvan::db {

// The engine's error: number is the primary result code (SQLITE_CANTOPEN, SQLITE_NOTADB,
// SQLITE_CONSTRAINT...), extendedNumber the extended code when the engine gave one.
struct DbError
{
    int number = SQLITE_OK;
    int extendedNumber = SQLITE_OK;
    QString text;
    // The server's five-character SQLSTATE ("23505"); empty for the file's errors.
    QString sqlState;
    // For a server connection that was lost or could not be made again: the server as path()
    // names it (user@host:port/database), for the box to name; empty otherwise.
    QString servidor;

    bool isError() const { return number != SQLITE_OK; }
    // "text (number)", for a message box or a log line.
    QString toString() const;
};

// Date-time text as stored: "yyyy-MM-dd HH:mm:ss", from the value's own date and time fields
// (its time spec is ignored, milliseconds are dropped). Empty for an invalid value or a year
// outside 1 to 9999.
QString formatDateTime(const QDateTime& value);
// The stored text back into a Qt::UTC carrier; invalid when the text is not of that form.
QDateTime parseDateTime(const QString& text);
// The PC's local wall clock now, to the second, in that carrier: the "now" of everything the
// program stores or compares with what it stored (a download, a copy, a kept table, a report).
QDateTime ahora();

class Statement;
class Transaction;

namespace detail {
struct Connection;
class StatementImpl;
}

// The states of this layer's own (class ZC) for a server connection that libpq refuses in words
// only: a connection text that cannot be read, a server without TLS where TLS is asked for, a
// server whose certificate no configured root certificate vouches for, and a certificate issued
// for another host name.
inline constexpr char kEstadoConexionNoValida[] = "ZC001";
inline constexpr char kEstadoServidorSinTls[] = "ZC002";
inline constexpr char kEstadoCertificadoNoReconocido[] = "ZC003";
inline constexpr char kEstadoCertificadoOtroNombre[] = "ZC004";
// A cellar whose tables are missing (as the server's undefined table), or of another version
// (see checkSchema), on either engine.
inline constexpr char kEstadoSinBodega[] = "42P01";
inline constexpr char kEstadoOtraVersion[] = "ZC005";
// The SQLSTATE of a transaction whose COMMIT was sent and whose answer was lost or did not come
// in time: it may or may not be stored.
inline constexpr char kResultadoDesconocido[] = "08007";

// How long, in seconds, the PC waits for the server's answer to one statement unless told
// otherwise (see Database::openServer).
inline constexpr int kEsperaServidorPorDefecto = 60;

// Which engine a Database speaks.
enum class Engine { File, Server };

enum class Step { Row, Done, Error };

// See Database::watchSteps: the number the step will have in stepCount(), and its SQL text.
using StepWatcher = std::function<void(std::int64_t step, const QString& sql)>;

class Database
{
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing database file read-write with the key. Never creates a file: a missing
    // file fails with SQLITE_CANTOPEN and stays missing. The key is verified by a first read
    // (a wrong key or a file that is not a database fails with SQLITE_NOTADB), a file that
    // cannot be written fails with SQLITE_READONLY. Then turns foreign keys on. An empty key
    // means an unencrypted file, so it fails on an encrypted one like any wrong key.
    bool open(const QString& path, const QString& key);
    // Creates a new, empty, encrypted database file; fails if the path exists or the key is
    // empty. For the generator of the shipped database and for test fixtures.
    bool create(const QString& path, const QString& key);
    // Connects to a PostgreSQL server. connection is a libpq connection string ("host=... dbname=...
    // user=...") or a "postgresql://" URI; password, when not empty, is handed to libpq and never
    // logged, shown or kept (empty: libpq's own password file, ~/.pgpass or PGPASSFILE).
    // A server named by host is reached over TLS unless the connection text names its sslmode:
    // verify-full when a root certificate is configured (sslrootcert, PGSSLROOTCERT or
    // ~/.postgresql/root.crt), require otherwise. A server that cannot be reached fails with
    // SQLITE_CANTOPEN, a refused login with SQLITE_AUTH, a read-only server with
    // SQLITE_READONLY; the text is libpq's message, never the connection text (one that cannot be
    // read fails with kEstadoConexionNoValida and no more, and path() then says only that), and
    // path() names the server (user@host:port/database).
    //
    // esperaSegundos limits the wait for each answer (0: no limit): the server stops a statement
    // at three quarters of it (statement_timeout, SQLSTATE 57014, SQLITE_INTERRUPT), and at all
    // of it the PC stops waiting and cuts the connection (SQLITE_IOERR; a COMMIT cut so fails
    // with kResultadoDesconocido, since the server may still carry it out). TCP keepalives and
    // tcp_user_timeout end a connection to a server that went silent.
    //
    // A call that fails because the connection was lost, with no Transaction of ours open (or
    // one that has sent nothing yet), is made once more on a new session; inside a transaction
    // it fails, and the action with it, and the next call after the transaction's end connects
    // again.
    bool openServer(const QString& connection, const QString& password,
                    int esperaSegundos = kEsperaServidorPorDefecto);
    // A server connection that was lost: connects again with the same parameters (libpq keeps
    // them, the password included, for the life of the connection; this layer keeps none).
    // Statements prepared before are prepared again on the new session at their next step.
    // False on the file, or when the server cannot be reached.
    bool reconnect();
    // Whether the server connection travels encrypted (TLS); false on the file.
    bool isEncrypted() const;
    void close();
    bool isOpen() const;
    // The file's path; for a server, its description (user@host:port/database), without the password.
    QString path() const;
    Engine engine() const;

    // The file engine's online backup: every page of this database, read as one consistent
    // snapshot, into destination, an open file database whose key and page settings are this
    // one's (SQLCipher copies the encrypted pages as they are). Counts as one step for the
    // fault seam, shown to the watcher as "BACKUP main". False with lastError() on this
    // connection when the engine refuses or fails.
    bool backupTo(Database& destination);
    // The file engine's re-key: every page of this database re-encrypted with key, in one
    // journaled transaction of the engine's own (a failure or a kill leaves the file under its
    // old key). The open connection goes on under the new key. Counts as one step for the fault
    // seam, shown to the watcher as "REKEY main". Refuses an empty key (it would decrypt the
    // file) and a server. Must run outside a transaction.
    bool rekey(const QString& key);

    // Runs fixed SQL text (one statement or several separated by ";") to completion, without
    // parameters. Never pass text that contains a value from outside: prepare and bind instead.
    bool exec(const QString& sql);
    // The returned statement is invalid (isValid() false) if the text does not compile. On a
    // server a text is compiled with its first run (prepared once a session, in the same round
    // trip), so a text that does not compile there fails at its first step instead.
    Statement prepare(const QString& sql);
    // BEGIN IMMEDIATE; the guard rolls back unless committed. On a server the BEGIN goes with the
    // transaction's first statement, in its round trip.
    Transaction transaction();
    bool inTransaction() const;

    DbError lastError() const;
    // Records a failure found above the engine (a missing table, a version not supported), so
    // that it is reported the same way as the engine's own.
    void setError(int number, const QString& text);
    // The same with the server's SQLSTATE of that kind.
    void setError(int number, const QString& text, const QString& sqlState);
    std::int64_t lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // Test seam: the n-th statement step from now (n >= 1; 1 = the very next step) fails with
    // the given result code instead of running, once. Every step counts: those of
    // Statement::step and Statement::run, those of exec(), BEGIN and COMMIT; the rollback of a
    // Transaction never counts and is never failed. n <= 0 disarms. The seam belongs to the
    // open connection: open() and create() start with it disarmed and the count at zero
    // (openCellar's checks then take a few steps; aim relative to stepCount()).
    void failStepAfter(int n, int resultCode = SQLITE_IOERR);
    void clearFault();
    // Steps taken since open or create (the same count the seam uses), for tests to aim it.
    std::int64_t stepCount() const;
    // Test seam: the watcher is called before each step the fault seam counts, before the fault
    // is checked, with the number the step takes in stepCount() and its statement's SQL text.
    // From it a test can aim the fault at a statement by its text (failStepAfter(1) fails that
    // very step), or hold the program at a chosen point, inside a transaction if it likes (the
    // watcher may block, for a parent process to kill this one there). Steps the watcher takes
    // itself are counted but not shown to it. An empty function removes it. Like the fault, it
    // belongs to the open connection: open() and create() start without one.
    void watchSteps(StepWatcher watcher);

private:
    friend class Transaction;
    bool openWithFlags(const QString& path, const QString& key, int flags);

    std::shared_ptr<detail::Connection> m_conn;
};

class Statement
{
public:
    Statement();
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const;
    QString sql() const;

    // Parameters are numbered from 1 ("?1" or the order of ":name"s), or named with their
    // prefix (":lote"). A text is always bound as text (a null QString as empty text); use
    // bindNull for NULL. bindDateTime refuses an invalid value (SQLITE_MISMATCH).
    bool bindInt(int index, int value);
    bool bindInt64(int index, std::int64_t value);
    bool bindDouble(int index, double value);
    bool bindFloat(int index, float value);
    bool bindText(int index, const QString& value);
    bool bindNull(int index);
    bool bindBool(int index, bool value);
    bool bindDateTime(int index, const QDateTime& value);

    bool bindInt(const char* name, int value);
    bool bindInt64(const char* name, std::int64_t value);
    bool bindDouble(const char* name, double value);
    bool bindFloat(const char* name, float value);
    bool bindText(const char* name, const QString& value);
    bool bindNull(const char* name);
    bool bindBool(const char* name, bool value);
    bool bindDateTime(const char* name, const QDateTime& value);

    // Row: a result row is readable; Done: finished; Error: see Database::lastError().
    Step step();
    // Steps to the end, ignoring any rows; true when it reached Done.
    bool run();
    // Back to before the first step; bindings stay.
    void reset();
    void clearBindings();

    // Column reads of the current row, columns numbered from 0. A NULL reads as 0, 0.0, false,
    // a null QString or an invalid QDateTime; isNull tells it apart.
    int columnCount() const;
    QString columnName(int column) const;
    // -1 when the result has no column of that name.
    int columnIndex(const char* name) const;
    bool isNull(int column) const;
    int intValue(int column) const;
    std::int64_t int64Value(int column) const;
    double doubleValue(int column) const;
    float floatValue(int column) const;
    QString textValue(int column) const;
    bool boolValue(int column) const;
    QDateTime dateTimeValue(int column) const;

private:
    friend class Database;
    explicit Statement(std::unique_ptr<detail::StatementImpl> impl);
    int parameterIndex(const char* name);

    // The engine's statement; null for a statement that was never prepared.
    std::unique_ptr<detail::StatementImpl> m_impl;
};

class Transaction
{
public:
    explicit Transaction(Database& db);
    // Rolls back if still active; the error that caused the failure stays in lastError().
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when BEGIN failed (for instance inside another transaction).
    bool isActive() const { return m_active; }
    // False on failure; the transaction then stays active and the guard rolls it back.
    bool commit();
    bool rollback();

private:
    std::shared_ptr<detail::Connection> m_conn;
    bool m_active = false;
};

} // namespace corvan::db
