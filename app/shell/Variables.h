// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide values: set during start-up, read by every window.
#pragma once

#include <QString>

#include <cstdint>

class CorvanComm;

namespace corvan::db {
class Database;
}

namespace corvan::shell {

namespace idioma {
inline constexpr std::int16_t Espanol = 1;
inline constexpr std::int16_t Ingles = 2;
} // namespace idioma

struct Variables
{
    // The cellar database, open for the whole run.
    db::Database* baseDatos = nullptr;
    // The program file's folder, ending in "/" (the spreadsheet template lives there).
    QString carpetaAplicacion;
    // The database's folder, ending in "/".
    QString carpetaDatos;
    QString nombreBaseDatos;
    std::int16_t idioma = idioma::Espanol;
    // The identity shown in the status bar; empty while no device answers.
    QString identidadEquipo;
    // The one device link object, kept to the end.
    CorvanComm* corvan = nullptr;

    QString rutaBaseDatos() const { return carpetaDatos + nombreBaseDatos; }
};

Variables& variables();

} // namespace corvan::shell
