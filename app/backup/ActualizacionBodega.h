// SPDX-License-Identifier: GPL-3.0-or-later
// A file cellar of an earlier version is brought up to this program's by the writer that opens
// it (the program at start-up, corvan-descarga): only while no other process has it open (its
// exclusive cellar lock), after an encrypted copy of it (kind "importacion", before
// "Actualización de la base de datos"), and in one transaction, so that an update that fails
// leaves the cellar as it was. A cellar on a server is updated by its administrator
// (corvan-mkdb --actualizar), never by a program at start-up.
#pragma once

#include <QString>

namespace corvan::db {
class Database;
}

namespace corvan::backup {

// Opens the cellar file at ruta with its key as clave::abrirBodega does, updating it first when
// it is of an earlier version. False when it could not be opened: problema is then a Spanish
// sentence when the update was what failed (in use, no copy, a failed step), and empty when the
// cellar could not be opened at all (baseDatos.lastError() tells why, as openCellar's do).
bool abrirBodegaActualizada(db::Database& baseDatos, const QString& ruta, QString& problema);

} // namespace corvan::backup
