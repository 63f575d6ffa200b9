// SPDX-License-Identifier: GPL-3.0-or-later
// A finished file put in place under its final name only where no file has that name, in one
// step (no window between a check and the rename in which another file could appear).
#pragma once

#include <QString>

namespace corvan::sulfitado {

// Renames temporal to destino, both in one folder, unless destino exists. False with the
// system's reason in 'error' otherwise (temporal then stays where it was).
bool renombrarSinReemplazar(const QString& temporal, const QString& destino, QString& error);

// Gives a file made under a temporary name (readable by its owner only) the permissions of an
// ordinary new file, as the process's umask leaves them. False with the system's reason.
bool permisosDeArchivoNuevo(const QString& ruta, QString& error);

} // namespace corvan::sulfitado
