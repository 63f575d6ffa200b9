// SPDX-License-Identifier: GPL-3.0-or-later
// The download's writing of application rows: each of the three insert statements is prepared
// once, on the first row of its table, and reused for every further row of the download, so
// that a full log (some nine thousand rows) costs one compilation per table instead of one per
// row. Values are bound in the order the rows are filled: ID_Descarga, Dosis, ID_Op, Fecha, the
// code (DetalleLotes.Lote, DetalleIndividual.Identificador), Modo.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QList>

#include <functional>

#include <array>

namespace corvan::db {

// Every row of filas, in their order, into their tables. On the file one prepared statement per
// table, row by row; on a server one statement for the three tables for each kFilasPorLote rows
// (a full log goes in one; the rows travel as arrays), so that a network's round trips do not
// grow with the rows. trasFilas(n), when
// given, after each row stored (file) or each batch (server), n the rows stored so far. False on
// the first failure, with the engine's error in db.lastError(); inside the caller's transaction
// nothing of the call then stays.
inline constexpr int kFilasPorLote = 10000;
bool insertarAplicaciones(Database& db, const QList<Aplicacion>& filas,
                          const std::function<void(int filas)>& trasFilas = {});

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
