// SPDX-License-Identifier: GPL-3.0-or-later
// The menu import "Archivo → Importar base de datos anterior…": choose the old Corvan.mdb,
// check its format and password here (our own code), read it in a child process (corvan-mkdb
// --leer, so that a crash inside libmdb is a box and not the program's end), check its rows,
// ask, import in one transaction, and tell the rows imported per table.
#pragma once

#include "db/Database.h"

#include <QString>

class QWidget;

namespace corvan::legacy {

// Every box's title.
inline constexpr char kTituloImportacion[] = "Importar base de datos anterior";
// The objectName of the password box.
inline constexpr char kNombreDialogoClave[] = "ClaveBaseDatosAnterior";

// corvan-mkdb beside the program.
QString herramientaImportacion();

// A cellar of many years reads in seconds; a reader still busy after this long is stuck on a
// damaged file and is stopped.
inline constexpr int kSegundosLectura = 300;

// Runs the whole import, with its boxes, into the open cellar db; herramienta: the corvan-mkdb
// that reads the file. Nothing changes unless the whole import succeeds.
void importarBodegaAnterior(QWidget* padre, db::Database& db, const QString& herramienta,
                            int segundosLectura = kSegundosLectura);

} // namespace corvan::legacy
