// SPDX-License-Identifier: GPL-3.0-or-later
// The change of the cellar file's key, in an order that a failure or a kill at any step
// survives: the cellar then opens with exactly one of the two keys, and the opening finds
// which (clave/AperturaBodega.h).
//
//   1. the cellar's exclusive lock (refused, naming who holds it, when another process has
//      the cellar open);
//   2. a checked copy of the cellar under the old key (kind "clave");
//   3. the new key stored as pending, in the place the current one is kept;
//   4. the engine's re-key of every page;
//   5. a check that the cellar opens with the new key and reads whole;
//   6. the new key made current, and the pending one cleared.
//
// A wrong current key is refused before anything changes. A check that fails puts the old key
// back on the cellar.
#pragma once

#include "backup/Copias.h"
#include "db/Database.h"

#include <QString>

#include <functional>

namespace corvan::custodia {

enum class Paso { Copia, Pendiente, Recifrado, Comprobacion, Actual };

struct ResultadoCambio
{
    bool hecho = false;
    // When not hecho: a sentence for the user, saying which key the cellar now has.
    QString problema;
    db::DbError error;
    // When hecho: the copy before the change could not also be written off this PC, or the
    // new key was not made current (the next opening finds it as the pending one).
    QString aviso;
};

// Seam: called after each step is done (a test may end the process there).
using TrasPaso = std::function<void(Paso hecho)>;

// Changes the key of the open cellar file from actual to nueva; copias names the copy folders
// (its clave and huella are set here, from the keys given).
ResultadoCambio cambiarClave(db::Database& bodega, const QString& actual, const QString& nueva,
                             backup::Opciones copias, const TrasPaso& trasPaso = {});

} // namespace corvan::custodia
