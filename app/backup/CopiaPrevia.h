// SPDX-License-Identifier: GPL-3.0-or-later
// The copies the program makes on its own: one before every action that changes many rows at
// once, and one at the first start of each day. Both take their folder, count and key from the
// settings (shell/Ajustes.h).
#pragma once

#include "backup/Copias.h"
#include "backup/CopiasPropias.h"

class QWidget;

namespace corvan::db {
class Database;
}

namespace corvan::backup {

// Every action that changes many rows at once (a download's import, a barrel series, an import
// of an old database) calls this before it starts, with its own title. True when the copy is
// made; false when it is not, after a critical box titled accion that says why and that the
// action has not been done: the action must then not start.
// consecuencia replaces the box's default sentence on what became of the data.
bool copiaAntesDe(QWidget* padre, db::Database& baseDatos, const QString& accion,
                  const QString& consecuencia = {});

// At start-up: the day's copy, unless there already is one. A copy that fails is a warning box
// and the program goes on.
void copiaDiaria(QWidget* padre, db::Database& baseDatos);

} // namespace corvan::backup
