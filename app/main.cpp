// SPDX-License-Identifier: GPL-3.0-or-later
// Corvan: the program of the Corvan gas doser.
#include "Wiring.h"

#include "shell/Arranque.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Answered before Qt is touched: a terminal without a display, a package's check or a
    // support call can ask which version is installed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Corvan %s\n", CORVAN_VERSION);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setApplicationVersion(QStringLiteral(CORVAN_VERSION));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvan"));
    return corvan::shell::ejecutar(&corvan::alIniciar);
}
