// SPDX-License-Identifier: GPL-3.0-or-later
// The import of an old cellar's contents into the open cellar database: only into a cellar with
// no device, download, lot or barrel yet; every row with the key it had, in one transaction; the
// owner data (row 1 of DatosPropietario; row 0 names our schema and stays) and the operator names
// replace the new cellar's. Any failure rolls everything back.
#pragma once

#include "legacy/BodegaAntigua.h"

#include "db/Database.h"

#include <QList>
#include <QString>

#include <utility>

namespace corvan::legacy {

// The rows imported, table by table, in import order.
using FilasImportadas = QList<std::pair<QString, int>>;

enum class ResultadoImportacion {
    Hecha,
    BodegaConDatos,  // the cellar is not new: nothing changed
    Incumplimientos, // rows that break our schema's rules: nothing changed
    ErrorBaseDatos,  // the database failed: rolled back, nothing changed
};

struct Importacion
{
    ResultadoImportacion resultado = ResultadoImportacion::Hecha;
    QString texto;       // the reason, for a box or standard error (empty when done)
    db::DbError error;   // ErrorBaseDatos: the engine's error
    FilasImportadas filas;
};

// Empty when the cellar can take an import; otherwise why not, and what to do instead.
// A database failure reads as a reason too (the engine's text in it).
QString motivoBodegaNoVacia(db::Database& db);

Importacion importar(db::Database& db, const ContenidoAntiguo& contenido);

// "DatosPropietario: 1\nOperadores: 16\n...".
QString textoFilas(const FilasImportadas& filas);

} // namespace corvan::legacy
