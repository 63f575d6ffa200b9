// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar database's schema: the nine tables with their fields, types and links,
// the indexes of the records browser's filters, the unique index on live lot and barrel codes,
// the fixed rows, and the schema version (DatosPropietario row 0 and PRAGMA user_version).
#pragma once

#include "db/Database.h"

#include <QString>
#include <QStringList>

namespace corvan::db {

// The version that this program writes and reads. 2 added DescargasSinBorrar; 3 added what a
// download found of the device and who stored it (four fields of Descargas) and TablasGuardadas.
inline constexpr int kSchemaVersion = 3;
// The version text kept in DatosPropietario row 0 (field Usuario), shown by the About window.
QString schemaVersionText();

// The shipped database's file name and password (the default of the setting BaseDatos/Clave).
inline constexpr char kDatabaseFileName[] = "Corvan.db";
inline constexpr char kDefaultKey[] = "quorex";

// The owner and user of DatosPropietario row 1 in a new cellar; the cellar then edits them.
inline constexpr char kNewCellarOwner[] = "Bodega";
inline constexpr char kNewCellarUser[] = "Usuario";

// The cellar's tables, in creation order: the nine kept since the first version, then
// DescargasSinBorrar and TablasGuardadas.
QStringList tableNames();

// Creates the tables, indexes and fixed rows in an empty open database, in one transaction, and
// records the version. Fails (and leaves the database as it was) if any step fails.
bool createSchema(Database& db);

// The tables and indexes alone, without the fixed rows or the version, in the open transaction
// of the caller (the copy of a whole cellar brings its own rows). Fails if any table exists.
bool createTables(Database& db);

// A new cellar file at path, encrypted with key: Database::create + createSchema. On failure the
// database is closed; a half-written file may remain (the generator writes to a temporary name).
bool createCellar(Database& db, const QString& path, const QString& key);

// Checks that the open database is a cellar this program can use: every table and field of the
// cellar present and the version supported. On failure lastError() names what is missing
// ("no such table: Lotes", "no such column: Lotes.Tamano") or the version found.
bool checkSchema(Database& db);

// The version the open cellar records (file: PRAGMA user_version; server: row 0's text; 0 when
// a server cellar has no row 0). False on a database failure.
bool readSchemaVersion(Database& db, int& version);

// Whether checkSchema failed only because the cellar is of an earlier version, which
// updateSchema brings up to this one (SQLITE_SCHEMA, "… must be updated").
bool needsUpdate(const DbError& error);

// Brings the open cellar of an earlier version up to this program's: every step after its
// version, and the version itself, in one transaction (nothing changes when a step fails). A
// cellar of this version is left alone. The caller makes the copy before it, and holds the
// cellar alone (a file: its exclusive lock; a server: the admin role, corvan-mkdb --actualizar).
bool updateSchema(Database& db);

// Opens an existing cellar: Database::open (never creates the file) + checkSchema. On failure
// the database is closed and lastError() holds the engine's number and text.
bool openCellar(Database& db, const QString& path, const QString& key);

// Opens a cellar on a PostgreSQL server: Database::openServer + checkSchema; on failure the
// database is closed and lastError() holds the cause (the password is never part of it).
// esperaSegundos: as Database::openServer.
bool openServerCellar(Database& db, const QString& connection, const QString& password,
                      int esperaSegundos = kEsperaServidorPorDefecto);

} // namespace corvan::db
