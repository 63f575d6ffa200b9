#include "Wiring.h"

#include "download/Descarga.h"
#include "legacy/ImportarBodega.h"
#include "masterdata/AdminBarricas.h"
#include "masterdata/AdminLotes.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

namespace corvan {

using shell::Principal;
using shell::registrarVentana;
using shell::Ventana;

void registrarVentanas(db::Database& baseDatos, CorvanComm& corvan)
{
    // Each opening loads the window afresh and unloads it when it closes.
    registrarVentana(Ventana::AdminLotes, [&baseDatos](Principal& principal) {
        masterdata::AdminLotes::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::AdminBarricas, [&baseDatos](Principal& principal) {
        masterdata::AdminBarricas::mostrar(&principal, baseDatos);
    });
    // Every opening is a new download: nothing is carried over from one visit to the next.
    registrarVentana(Ventana::Descarga, [&baseDatos, &corvan](Principal& principal) {
        download::Descarga::abrir(&principal, corvan, baseDatos);
    });
    // The old file is read by corvan-mkdb beside the program, in a process of its own.
    registrarVentana(Ventana::ImportarBodegaAnterior, [&baseDatos](Principal& principal) {
        legacy::importarBodegaAnterior(&principal, baseDatos, legacy::herramientaImportacion());
    });
}

} // namespace corvan
