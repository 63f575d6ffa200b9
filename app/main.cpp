// Corvan: the program of the Corvan gas doser.
#include "Wiring.h"

#include "shell/Arranque.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setApplicationVersion(QStringLiteral(CORVAN_VERSION));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvan"));
    return corvan::shell::ejecutar(&corvan::alIniciar);
}
