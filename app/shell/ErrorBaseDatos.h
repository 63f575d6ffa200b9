// How a failed database read or write is told to the user: a critical box titled with the
// action that stopped, carrying the engine's text and number.
#pragma once

#include "db/Database.h"

#include <QString>

class QWidget;

namespace corvan::shell {

QString textoErrorBaseDatos(const db::DbError& error);
void mostrarErrorBaseDatos(QWidget* padre, const QString& accion, const db::DbError& error);

} // namespace corvan::shell
