// Plugs the download window into the main menu: "Descargar Corvan" opens Descarga modally over
// the main window, on the program's device link object and cellar database; the main window
// pauses its device poll around it. The program calls it once, before it builds the main window.
#pragma once

namespace corvan::descarga {

void registrarVentanaDescarga();

} // namespace corvan::descarga
