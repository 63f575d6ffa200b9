// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's parts meet: every window that the main menu opens is plugged into its
// entry here, on the cellar database and the device link object that start-up made. An entry
// left out stays in the menu, disabled.
#pragma once

class CorvanComm;

namespace corvan::db {
class Database;
}

namespace corvan {

// Registers every window of the program with the main menu. The database and the device link
// object outlive every window.
void registrarVentanas(db::Database& baseDatos, CorvanComm& corvan);

// What the program does once the cellar is open, before the main window: the windows above,
// then the day's backup copy, then, while the cellar file has the shipped key, the offer to set one.
void alIniciar(db::Database& baseDatos, CorvanComm& corvan);

} // namespace corvan
