// SPDX-License-Identifier: GPL-3.0-or-later
// The statements of the device programming windows that the shared list does not have: the
// owner row stored whether or not it is there yet, and the operators' names stored as one
// transaction, a number with no row getting its row.
#pragma once

#include "db/Database.h"

#include <QList>
#include <QString>

namespace corvan::db {

namespace sql {

// Each is an update, then the insert when the update found no row.
inline constexpr char kUpdatePropietarioUno[] =
    "UPDATE DatosPropietario SET Propietario = :propietario, Usuario = :usuario WHERE ID = 1";
inline constexpr char kInsertPropietarioUno[] =
    "INSERT INTO DatosPropietario (ID, Propietario, Usuario) VALUES (1, :propietario, :usuario)";

// A null :nombre stores a null Nombre.
inline constexpr char kUpdateNombreOperador[] =
    "UPDATE Operadores SET Nombre = :nombre WHERE ID_OperadorCorvan = :numero";
inline constexpr char kInsertOperadorConNombre[] =
    "INSERT INTO Operadores (ID_OperadorCorvan, Nombre) VALUES (:numero, :nombre)";

} // namespace sql

// Rewrites both fields of the owner row 1, adding the row if the cellar lacks it.
bool guardarPropietario(Database& db, const QString& propietario, const QString& usuario);

// The names of operators 0 to nombres.size() - 1 (at most 16), in one transaction: all are
// stored or none. An empty name is stored as a null Nombre.
bool guardarNombresOperadores(Database& db, const QStringList& nombres);

} // namespace corvan::db
