// SPDX-License-Identifier: GPL-3.0-or-later
// What the shell's tests share besides tests/support: a cellar in a temporary folder and
// writing the settings file.
#pragma once

#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace corvan::testing {

// The shell's tests answer boxes and take pictures with the shared helpers.
using testing::MessageBoxes;
using testing::savePicture;

// A new cellar file Corvan.db in dir, made with the program's own schema and the given
// password; optionally with row 1's owner and user, and row 0's version text.
QString nuevaBodega(const QTemporaryDir& dir, const QString& clave = QStringLiteral("quorex"));
void escribirPropietario(const QString& ruta, const QString& propietario, const QString& usuario);
void escribirVersionBaseDatos(const QString& ruta, const QString& version);

// Writes one key of the Corvan settings file.
void ajustar(const char* clave, const QString& valor);
// Removes every key of the Corvan settings file.
void olvidarAjustes();

} // namespace corvan::testing
