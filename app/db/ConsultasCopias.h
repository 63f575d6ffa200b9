// SPDX-License-Identifier: GPL-3.0-or-later
// The statements of the cellar's backups: what a copy holds, the online encrypted copy itself
// (the engine's online backup, so the open cellar is read as one consistent snapshot and never
// copied as a file while in use), and the checks.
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

// Writes a copy of the open cellar into a new file at ruta (which must not exist yet, or be an
// empty file made for it), encrypted with clave, with the cellar's schema version. Must run outside a transaction. False on failure (lastError() tells
// why: SQLITE_FULL for a full disk, SQLITE_CANTOPEN for a folder that cannot be written); a
// file may then remain at ruta, which the caller removes.
bool exportarCopia(Database& baseDatos, const QString& ruta, const QString& clave);

// PRAGMA integrity_check on an open database. False when the engine fails or reports a
// problem (recorded in lastError() as SQLITE_CORRUPT with the engine's first line).
bool comprobarIntegridad(Database& baseDatos);

// PRAGMA quick_check: every page of every table and index is read, so every page's
// authentication code is checked against the key (a torn, truncated or mis-keyed file fails),
// and each b-tree's structure; it does not match indexes against their tables, which a page
// copy cannot get wrong. Linear in the file's size. Same failures as comprobarIntegridad.
bool comprobarPaginas(Database& baseDatos);

} // namespace corvan::db
