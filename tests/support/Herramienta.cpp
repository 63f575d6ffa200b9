// SPDX-License-Identifier: GPL-3.0-or-later
#include "Herramienta.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace corvan::testing {

SalidaHerramienta ejecutarHerramienta(const QString& herramienta, const QStringList& argumentos,
                                      const QProcessEnvironment& entorno, int esperaMs)
{
    QProcess proceso;
    proceso.setProcessEnvironment(entorno);
    proceso.start(QDir(QCoreApplication::applicationDirPath()).filePath(herramienta), argumentos);
    proceso.closeWriteChannel();
    SalidaHerramienta s;
    if (!proceso.waitForFinished(esperaMs) || proceso.exitStatus() != QProcess::NormalExit) {
        proceso.kill();
        proceso.waitForFinished();
        s.error = QStringLiteral("did not end: ") + proceso.errorString();
        return s;
    }
    s.estado = proceso.exitCode();
    s.salida = QString::fromUtf8(proceso.readAllStandardOutput());
    s.error = QString::fromUtf8(proceso.readAllStandardError());
    return s;
}

} // namespace corvan::testing
