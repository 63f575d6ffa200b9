// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-descarga: the download without a window, for a PC that downloads on a schedule.
// Exit status: 0 stored and cleared (or nothing to download), 1 stored but the device not
// cleared (it kept recording, or did not confirm the clearing), 2 nothing stored, 3 bad usage,
// 4 the program is open and holds the device.
#include "cli/descarga/HerramientaDescarga.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Taken before the application object, which would keep Qt's own options for itself.
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos.append(QString::fromLocal8Bit(argv[i]));

    // No window system is needed: the library reports its progress to the run, not a window.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvan"));
    return corvan::cli::ejecutarDescarga(argumentos, corvan::cli::salidasEstandar());
}
