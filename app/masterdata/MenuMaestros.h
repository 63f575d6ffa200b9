// Plugs the lots and barrels windows into the main menu: "Lotes" opens AdminLotes and
// "Barricas" opens AdminBarricas, each modally over the main window on the cellar database.
// The program calls it once, before it builds the main window.
#pragma once

namespace corvan::maestros {

void registrarVentanasMaestros();

} // namespace corvan::maestros
