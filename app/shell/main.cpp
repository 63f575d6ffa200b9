// Corvan: the program of the Corvan gas doser.
#include "Arranque.h"
#include "Ventanas.h"

#include "download/MenuDescarga.h"
#include "masterdata/MenuMaestros.h"

#include <QApplication>

namespace {

// Where the windows of the program's other parts plug into the main menu: one line each,
//   corvan::app::registrarVentana(corvan::app::Ventana::Descarga, &abrirDescarga);
// An entry left out here stays in the menu, disabled.
void registrarVentanas()
{
    corvan::maestros::registrarVentanasMaestros();
    corvan::descarga::registrarVentanaDescarga();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));
    QApplication::setApplicationVersion(QStringLiteral(CORVAN_VERSION));
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvan"));
    registrarVentanas();
    return corvan::app::ejecutar();
}
