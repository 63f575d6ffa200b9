// SPDX-License-Identifier: GPL-3.0-or-later
// One of the build's command-line tools (corvan-descarga, corvan-informe…) run as a separate
// process from beside the test program, its exit status and both streams collected.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace corvan::testing {

struct SalidaHerramienta
{
    int estado = -1;   // the exit status; -1 when it did not end normally in time
    QString salida;
    QString error;     // standard error, or why it did not end
};

// Runs the tool named herramienta with argumentos, its standard input closed, in entorno, for at
// most esperaMs; one that does not end in time is killed.
SalidaHerramienta ejecutarHerramienta(const QString& herramienta, const QStringList& argumentos,
                                      const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment(),
                                      int esperaMs = 120000);

} // namespace corvan::testing
