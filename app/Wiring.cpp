// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wiring.h"

#include "custodia/CopiaPrevia.h"
#include "custodia/CopiasSeguridad.h"
#include "custodia/VentanaClave.h"
#include "download/Descarga.h"
#include "download/VigilanciaEquipo.h"
#include "legacy/ImportarBodega.h"
#include "masterdata/AdminBarricas.h"
#include "masterdata/AdminLotes.h"
#include "programming/Config.h"
#include "programming/ConfiguraCorvan.h"
#include "programming/ConfiguracionGeneral.h"
#include "programming/Operadores.h"
#include "programming/VentanaTablasAnteriores.h"
#include "records/Registros.h"
#include "shell/About.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"
#include "sulfitado/Pendientes.h"
#include "sulfitado/VentanaInforme.h"
#include "sulfitado/VentanaPendientes.h"

namespace corvan {

using shell::Principal;
using shell::registrarVentana;
using shell::Ventana;

void registrarVentanas(db::Database& baseDatos, CorvanComm& corvan)
{
    // Each opening loads the window afresh and unloads it when it closes.
    registrarVentana(Ventana::AcercaDe, [&baseDatos](Principal& principal) {
        shell::About::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::AdminLotes, [&baseDatos](Principal& principal) {
        masterdata::AdminLotes::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::AdminBarricas, [&baseDatos](Principal& principal) {
        masterdata::AdminBarricas::mostrar(&principal, baseDatos);
    });
    // Every opening is a new download: nothing is carried over from one visit to the next. Its
    // summary sets a drifting clock as the configuration window does.
    registrarVentana(Ventana::Descarga, [&baseDatos, &corvan](Principal& principal) {
        download::Descarga::Opciones opciones;
        opciones.ponerEnHora = [&corvan] { return programming::sincronizarReloj(corvan, db::ahora()); };
        download::Descarga::abrir(&principal, corvan, baseDatos, opciones);
    });
    registrarVentana(Ventana::Config, [&baseDatos, &corvan](Principal& principal) {
        programming::Config::mostrar(&principal, corvan, baseDatos);
    });
    // One dose programming window for the run: an opening while it shows only changes its mode.
    registrarVentana(Ventana::ProgramarBarricaLlena, [&baseDatos, &corvan](Principal& principal) {
        programming::ConfiguraCorvan::ventana(&principal, corvan, baseDatos).BarricaLlena();
    });
    registrarVentana(Ventana::ProgramarBarricaVacia, [&baseDatos, &corvan](Principal& principal) {
        programming::ConfiguraCorvan::ventana(&principal, corvan, baseDatos).BarricaVacia();
    });
    registrarVentana(Ventana::ProgramarCuba, [&baseDatos, &corvan](Principal& principal) {
        programming::ConfiguraCorvan::ventana(&principal, corvan, baseDatos).Cuba();
    });
    registrarVentana(Ventana::TablasAnteriores, [&baseDatos, &corvan](Principal& principal) {
        programming::VentanaTablasAnteriores::mostrar(&principal, corvan, baseDatos);
    });
    registrarVentana(Ventana::Operadores, [&baseDatos, &corvan](Principal& principal) {
        programming::Operadores::mostrar(&principal, corvan, baseDatos);
    });
    // Each entry fixes the operation mode for its whole visit; the window loads afresh each time.
    registrarVentana(Ventana::RegistrosBarricaVacia, [&baseDatos](Principal& principal) {
        records::Registros::BarricaVacia(&principal, baseDatos);
    });
    registrarVentana(Ventana::RegistrosBarricaLlena, [&baseDatos](Principal& principal) {
        records::Registros::BarricaLlena(&principal, baseDatos);
    });
    registrarVentana(Ventana::RegistrosCuba, [&baseDatos](Principal& principal) {
        records::Registros::BarricaCuba(&principal, baseDatos);
    });
    // The old file is read by corvan-mkdb beside the program, in a process of its own.
    registrarVentana(Ventana::ImportarBodegaAnterior, [&baseDatos](Principal& principal) {
        legacy::importarBodegaAnterior(&principal, baseDatos, legacy::herramientaImportacion());
    });
    registrarVentana(Ventana::CopiasSeguridad, [&baseDatos](Principal& principal) {
        custodia::CopiasSeguridad::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::ClaveBaseDatos, [&baseDatos](Principal& principal) {
        custodia::VentanaClave::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::InformeSulfitado, [&baseDatos](Principal& principal) {
        sulfitado::VentanaInforme::mostrar(&principal, baseDatos);
    });
    registrarVentana(Ventana::Pendientes, [&baseDatos](Principal& principal) {
        sulfitado::VentanaPendientes::mostrar(&principal, baseDatos);
    });
    // A notice that cannot be read is left out: the list itself says why.
    shell::registrarAviso(shell::Aviso::CopiasFuera, [&baseDatos] {
        return custodia::avisoCopiasFuera(baseDatos, db::ahora());
    });
    shell::registrarAviso(shell::Aviso::Ocupacion, [&baseDatos] {
        std::optional<std::int32_t> maxima;
        if (!db::readOcupacionUltimaDescarga(baseDatos, maxima))
            return QString();
        return download::textoAvisoOcupacion(maxima);
    });
    shell::registrarAviso(shell::Aviso::Pendientes, [&baseDatos] {
        std::vector<sulfitado::Pendiente> pendientes;
        if (!sulfitado::leerPendientes(baseDatos, QDate::currentDate(), sulfitado::umbralesAjustados(), pendientes))
            return QString();
        return sulfitado::textoAviso(sulfitado::contarVencidos(pendientes));
    });
}

void alIniciar(db::Database& baseDatos, CorvanComm& corvan)
{
    registrarVentanas(baseDatos, corvan);
    custodia::copiaDiaria(nullptr, baseDatos);
    custodia::ofrecerClavePropia(nullptr, baseDatos, QDate::currentDate());
}

} // namespace corvan
