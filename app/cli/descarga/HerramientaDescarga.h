// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-descarga's run: downloads the device into the cellar, as "Descarga" in the program
// does, with no window on screen. main() only makes the application object and hands over the
// arguments and the standard streams; the tests call the same function inside their process.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace corvan::cli {

// The exit statuses, as the usage text and the README list them.
enum SalidaDescarga {
    kGuardadaYBorrada = 0,
    kGuardadaSinBorrar = 1,
    kNadaGuardado = 2,
    kUsoIncorrecto = 3,
    kProgramaAbierto = 4,
};

// Where the run writes: its standard output, its standard error, and whether a person watches
// the error stream (the progress lines go there only then).
struct Salidas
{
    std::function<void(const QString&)> salida;
    std::function<void(const QString&)> error;
    bool progresoVisible = false;
};

// The process's standard output and error; progress shown when standard error is a terminal.
Salidas salidasEstandar();

// The whole run, from the arguments (without the program's name) to the exit status. Usage is
// answered before the device or the cellar is touched. A QCoreApplication is enough: the
// library's long members report to the run's own observer and show no window.
int ejecutarDescarga(const QStringList& argumentos, const Salidas& salidas);

} // namespace corvan::cli
