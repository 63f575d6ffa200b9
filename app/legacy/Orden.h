// SPDX-License-Identifier: GPL-3.0-or-later
// The import from the command line, inside corvan-mkdb:
//
//   corvan-mkdb --importar [--clave-nueva-entrada] [--clave-entrada] VIEJO.mdb NUEVO.db
//       makes NUEVO.db, a new encrypted cellar, and imports the old file into it, printing the
//       rows per table. Its key is read as one line of standard input with --clave-nueva-entrada,
//       or asked twice on the terminal when standard input is one; given neither (or an empty
//       one), it is the shipped key, and a line on standard error says so. The old file's
//       password is tried as the cellar's current key first; then it is asked on the terminal
//       (three tries), or read as one line from standard input with --clave-entrada (after the
//       new key's line when both are given); never from the command line, which other users can
//       see. Exit status 0 on success; otherwise the reason on standard error and no NUEVO.db.
//
//   corvan-mkdb --leer VIEJO.mdb
//       for the program's menu import, which reads the old file in this child process so that a
//       crash inside libmdb cannot take it down: the password as the first line of standard
//       input, the cellar's contents (BodegaAntigua's serialized form) on standard output.
#pragma once

#include <QStringList>

namespace corvan::legacy {

// The exit statuses of both commands.
inline constexpr int kSalidaHecho = 0;
inline constexpr int kSalidaFallo = 1;     // the reason on standard error
inline constexpr int kSalidaUso = 2;
inline constexpr int kSalidaClave = 3;     // the password does not open the file

// Whether the arguments (without the program name) are one of the two commands.
bool esOrdenImportacion(const QStringList& args);
int ejecutarOrdenImportacion(const QStringList& args);

} // namespace corvan::legacy
