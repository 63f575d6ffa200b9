// The statements of the device programming windows that the shared list does not have: the
// owner row stored whether or not it is there yet, and the operators' names stored as one
// transaction, a number with no row getting its row.
#pragma once

#include "db/Database.h"

#include <QList>
#include <QString>

namespace corvan::db {

namespace sql {

inline constexpr char kGuardarPropietario[] =
    "INSERT INTO DatosPropietario (ID, Propietario, Usuario) VALUES (1, :propietario, :usuario) "
    "ON CONFLICT (ID) DO UPDATE SET Propietario = excluded.Propietario, Usuario = excluded.Usuario";

// A null :nombre stores a null Nombre.
inline constexpr char kGuardarOperador[] =
    "INSERT INTO Operadores (ID_OperadorCorvan, Nombre) VALUES (:numero, :nombre) "
    "ON CONFLICT (ID_OperadorCorvan) DO UPDATE SET Nombre = excluded.Nombre";

} // namespace sql

// Rewrites both fields of the owner row 1, adding the row if the cellar lacks it.
bool guardarPropietario(Database& db, const QString& propietario, const QString& usuario);

// The names of operators 0 to nombres.size() - 1 (at most 16), in one transaction: all are
// stored or none. An empty name is stored as a null Nombre.
bool guardarNombresOperadores(Database& db, const QStringList& nombres);

} // namespace corvan::db
