// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures for tests that need a cellar database: a new cellar made with the program's own
// schema function, or a copy of the shipped Corvan.db, always inside a QTemporaryDir, and a few
// helpers to fill and inspect it. Other test folders may link CorvanDbTestFixture.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace corvan::testing {

// The fixtures speak the database layer's types.
using db::Aplicacion;
using db::Database;
using db::Engine;
using db::TablaDetalle;

class TestServer;

// The engine the database tests run on: the file, or with CORVAN_MOTOR=servidor (the second run
// of a test that runs on both engines) a throw-away PostgreSQL server of this test program.
Engine testEngine();
// That server, started on first use and stopped when the program ends (qFatal if it cannot start).
TestServer& testServer();

// The shipped database's password.
QString defaultKey();

// A date-time from "yyyy-MM-dd HH:mm:ss" in the neutral Qt::UTC carrier (qFatal if malformed).
QDateTime dt(const char* text);

// Creates dir/name as a new cellar (createCellar) and leaves it open in db; returns its path,
// or an empty text on failure (db.lastError() tells why). On the server engine: a new database
// of the test server holding a new cellar, open in db; returns its connection string.
QString newCellar(const QTemporaryDir& dir, Database& db, const QString& name = QStringLiteral("Corvan.db"));

// Opens the cellar that newCellar returned: the file with the default key, or the server's
// database by its connection string, as the test engine says (openCellar / openServerCellar).
bool openTestCellar(Database& db, const QString& pathOrConnection);

// SQL that names the type a column's value is stored as, and the name the engine under test
// gives a type: on the file typeof() ("integer", "real", "text"), on the server pg_typeof()
// ("integer", "real", "timestamp without time zone"...).
QString sqlTypeOf(const char* column);
QString typeName(const char* fileType, const char* serverType);

// Copies the shipped database file to dir/name; returns the copy's path or empty on failure.
QString copyShipped(const QString& shippedPath, const QTemporaryDir& dir,
                    const QString& name = QStringLiteral("Corvan.db"));

// The bytes of a file (empty if it cannot be read).
QByteArray fileBytes(const QString& path);

// SELECT count(*) FROM table (-1 on failure). table is a constant of the test.
int countRows(Database& db, const QString& table);

// A scalar result of fixed test SQL, as text (empty on failure or NULL).
QString scalar(Database& db, const QString& sqlText);

// Every row of every table of the cellar, as "table|field|field…" text, for comparing two
// cellars value by value.
QStringList everyRow(Database& db);

// Turns a cellar of this version, open in db, into one of an earlier version (1 or 2): the
// tables and fields added since are dropped, with what they held, and the version recorded, as
// an older program would have left it. False on a database failure (the failing step is logged).
bool bajarAVersion(Database& db, int version);

// Adds a device and a download of it at fecha; returns the download key (0 on failure).
std::int64_t addDownload(Database& db, const QString& serie, const QDateTime& fecha);

// One application row.
Aplicacion aplicacion(TablaDetalle tabla, std::int64_t idDescarga, float dosis, int op,
                      const char* fecha, int modo, const QString& codigo = {});

} // namespace corvan::testing
