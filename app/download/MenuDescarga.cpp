#include "download/MenuDescarga.h"

#include "download/Descarga.h"

#include "shell/Principal.h"
#include "shell/Variables.h"
#include "shell/Ventanas.h"

namespace corvan::descarga {

void registrarVentanaDescarga()
{
    // Every opening is a new download: nothing is carried over from one visit to the next.
    app::registrarVentana(app::Ventana::Descarga, [](app::Principal& principal) {
        Descarga::abrir(&principal, *app::variables().corvan, *app::variables().baseDatos);
    });
}

} // namespace corvan::descarga
