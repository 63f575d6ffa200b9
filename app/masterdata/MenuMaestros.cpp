#include "MenuMaestros.h"

#include "AdminBarricas.h"
#include "AdminLotes.h"
#include "shell/Principal.h"
#include "shell/Variables.h"
#include "shell/Ventanas.h"

namespace corvan::maestros {

void registrarVentanasMaestros()
{
    // Each opening loads the window afresh and unloads it when it closes.
    app::registrarVentana(app::Ventana::AdminLotes, [](app::Principal& principal) {
        AdminLotes::mostrar(&principal, *app::variables().baseDatos);
    });
    app::registrarVentana(app::Ventana::AdminBarricas, [](app::Principal& principal) {
        AdminBarricas::mostrar(&principal, *app::variables().baseDatos);
    });
}

} // namespace corvan::maestros
