// SPDX-License-Identifier: GPL-3.0-or-later
// The statements of the cellar's backups: what a copy holds, the online encrypted copy itself
// (SQLCipher's sqlcipher_export through an attached file, so the open cellar is read as one
// consistent snapshot and never copied as a file while in use), and the integrity check.
#pragma once

#include "db/Database.h"

#include <QString>

#include <cstdint>

namespace corvan::db {

struct ContenidoCopia
{
    std::int64_t descargas = 0;      // Descargas rows
    std::int64_t aplicaciones = 0;   // DetalleDosis + DetalleLotes + DetalleIndividual rows
};

// Counts what the open cellar holds. False on a database failure.
bool contarContenido(Database& baseDatos, ContenidoCopia& contenido);

// Writes a copy of the open cellar into a new file at ruta (which must not exist yet), encrypted with clave, with the
// cellar's schema version. Must run outside a transaction. False on failure (lastError() tells
// why: SQLITE_FULL for a full disk, SQLITE_CANTOPEN for a folder that cannot be written); a
// file may then remain at ruta, which the caller removes.
bool exportarCopia(Database& baseDatos, const QString& ruta, const QString& clave);

// PRAGMA integrity_check on an open database. False when the engine fails or reports a
// problem (recorded in lastError() as SQLITE_CORRUPT with the engine's first line).
bool comprobarIntegridad(Database& baseDatos);

} // namespace corvan::db
