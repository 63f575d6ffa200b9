// SPDX-License-Identifier: GPL-3.0-or-later
// The download's writing of application rows: each of the three insert statements is prepared
// once, on the first row of its table, and reused for every further row of the download, so
// that a full log (some nine thousand rows) costs one compilation per table instead of one per
// row. Values are bound in the order the rows are filled: ID_Descarga, Dosis, ID_Op, Fecha, the
// code (DetalleLotes.Lote, DetalleIndividual.Identificador), Modo.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <array>

namespace corvan::db {

class InsercionAplicaciones
{
public:
    // The statements belong to db's connection; the object must not outlive it.
    explicit InsercionAplicaciones(Database& db);

    // Into the table of a.tabla. False on failure, with the engine's error in db.lastError().
    bool insertar(const Aplicacion& a);

private:
    Statement& sentencia(TablaDetalle tabla);

    Database& m_db;
    std::array<Statement, 3> m_sentencias;   // by TablaDetalle, prepared on first use
};

} // namespace corvan::db
