// SPDX-License-Identifier: GPL-3.0-or-later
// The copies the program makes on its own: one before every action that changes many rows at
// once, and one at the first start of each day. Both take their folder, count and key from the
// settings (ajustes/Ajustes.h).
#pragma once

#include "backup/Copias.h"
#include "backup/CopiasPropias.h"

#include <QDateTime>

class QWidget;

namespace corvan::db {
class Database;
}

namespace corvan::custodia {

// Every action that changes many rows at once (a download's import, a barrel series, an import
// of an old database) calls this before it starts, with its own title. True when the copy is
// made; false when it is not, after a critical box titled accion that says why and that the
// action has not been done: the action must then not start.
// consecuencia replaces the box's default sentence on what became of the data.
bool copiaAntesDe(QWidget* padre, db::Database& baseDatos, const QString& accion,
                  const QString& consecuencia = {});

// At start-up: the day's copy, unless there already is one. A copy that fails is a warning box
// and the program goes on. Both this and copiaAntesDe warn, and go on, when the copy is made but
// could not also be written to the folder off this PC (BaseDatos/CopiasFuera).
void copiaDiaria(QWidget* padre, db::Database& baseDatos);

// The main window's notice on the copies off this PC: empty unless BaseDatos/CopiasFuera is set
// and its newest copy is a week old or more ("La última copia fuera de este PC es del …"), or
// there is none. ahora: the PC's wall clock, in the Qt::UTC carrier the copies' dates use.
QString avisoCopiasFuera(const db::Database& baseDatos, const QDateTime& ahora);

} // namespace corvan::custodia
