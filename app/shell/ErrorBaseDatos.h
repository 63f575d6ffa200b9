// SPDX-License-Identifier: GPL-3.0-or-later
// How a failed database read or write is told to the user: a critical box titled with the
// action that stopped. It leads with a Spanish sentence for the engine's errors a user can meet
// and can act on, and keeps the engine's own text and number for support.
//
// The Spanish texts live in one table (ErrorBaseDatos.cpp): every window reaches them through
// these two functions.
#pragma once

#include "db/Database.h"

#include <QString>

class QWidget;

namespace corvan::shell {

// The Spanish sentence for the engine's error, or empty when the table has none for it.
QString explicacionErrorBaseDatos(const db::DbError& error);

// The explanation, if there is one; then "Servidor: " and the server a lost connection was to
// (user@host:port/database); then consecuencia, what became of the user's data, if given; then
// "Error de la base de datos: " and the engine's text and number.
QString textoErrorBaseDatos(const db::DbError& error, const QString& consecuencia = {});
void mostrarErrorBaseDatos(QWidget* padre, const QString& accion, const db::DbError& error,
                           const QString& consecuencia = {});

} // namespace corvan::shell
