// SPDX-License-Identifier: GPL-3.0-or-later
// Cellar files of the old program, written by our Jet 4 writer: the nine tables with the types
// an Access cellar file has, a database password, accents, nulls, Booleans, a dose of 12.5,
// times at midnight, and application tables that span several data pages.
#pragma once

#include "EscritorJet.h"

#include <QString>

namespace corvan::testing {

// The password of the old program's shipped file.
inline constexpr char kClaveBodegaJet[] = "quorex";

// A cellar with a bit of everything; applicationsPerTable rows in each Detalle table.
ArchivoJet bodegaJet(int aplicacionesPorTabla = 300);

// The table by name (qFatal when absent), to change it for a case.
TablaJet& tablaDe(ArchivoJet& archivo, const QString& nombre);

// Writes the file; qFatal on failure.
void guardarJet(const ArchivoJet& archivo, const QString& ruta);

// The bytes of a written cellar file whose tables' usage maps point past its end: it passes the
// header checks, and libmdb then writes lines of its own about pages it cannot find.
QByteArray conMapasDeUsoRotos(QByteArray bytes);

} // namespace corvan::testing
