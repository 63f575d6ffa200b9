// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program copies the open cellar itself, and with which options from the settings
// (ajustes/Ajustes.h): what the copy before an action needs, without a window.
#pragma once

#include "backup/Copias.h"

namespace corvan::db {
class Database;
}

namespace corvan::backup {

// True when the program keeps the cellar's copies itself: the cellar is the encrypted file. A
// cellar on a server is backed up with the server's own tools (pg_dump, docs/servidor.md), so
// the copies are not made for it and the copies window says so.
bool copiasPropias(const db::Database& baseDatos);

// The options from the settings, for the open cellar.
Opciones opcionesDeAjustes(const db::Database& baseDatos);

} // namespace corvan::backup
