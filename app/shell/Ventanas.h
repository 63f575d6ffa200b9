// SPDX-License-Identifier: GPL-3.0-or-later
// The windows that the main menu opens and that other parts of the program provide. Each
// part plugs its window into its menu entry with registrarVentana, before the main window is
// built (the program does it for every part in app/Wiring.cpp). An entry whose window has not been
// registered stays in the menu, disabled.
#pragma once

#include <QString>

#include <functional>

namespace corvan::shell {

class Principal;

enum class Ventana {
    Config,                   // "Corvan": general configuration, shown modally
    AdminLotes,               // "Lotes", shown modally
    AdminBarricas,            // "Barricas", shown modally
    Descarga,                 // "Descargar Corvan", shown modally; the poll pauses meanwhile
    ProgramarBarricaVacia,    // ConfiguraCorvan::BarricaVacia; the poll pauses while it opens
    ProgramarBarricaLlena,    // ConfiguraCorvan::BarricaLlena; likewise
    ProgramarCuba,            // ConfiguraCorvan::Cuba; likewise
    Operadores,               // "Operadores" (a hidden entry), shown modally
    TablasAnteriores,         // "Tablas anteriores…", shown modally; the poll pauses meanwhile
    RegistrosBarricaVacia,    // Registros::BarricaVacia
    RegistrosBarricaLlena,    // Registros::BarricaLlena
    RegistrosCuba,            // Registros::BarricaCuba
    AcercaDe,                 // "Acerca de...": the About window, shown modally
    ImportarBodegaAnterior,   // "Importar base de datos anterior…", in "Archivo"
    CopiasSeguridad,          // "Copias de seguridad…", shown modally
    ClaveBaseDatos,           // "Clave de la base de datos…", in "Archivo", shown modally
    InformeSulfitado,         // "Informe de sulfitado…", in "Registros", shown modally
    Pendientes,               // "Pendientes de sulfitar", in "Registros", and the status bar's notice
};

// Opens the window, with the main window as its parent. A window is created on first use and
// reused afterwards: that is the opening function's business.
using AbrirVentana = std::function<void(Principal& principal)>;

// Registering a window again replaces the earlier one.
void registrarVentana(Ventana ventana, AbrirVentana abrir);
// Empty when the window has not been registered.
AbrirVentana ventanaRegistrada(Ventana ventana);
// The main window's status-bar notices, each in a panel of its own that shows only while its
// text is not empty and opens its window when clicked; read after start-up and after each
// download. Registering an empty function removes one.
enum class Aviso {
    Pendientes,   // what is due (PanelPendientes), opens Ventana::Pendientes
    CopiasFuera,  // the copies off this PC too old or missing (PanelCopias), opens Ventana::CopiasSeguridad
};
using TextoAviso = std::function<QString()>;
void registrarAviso(Aviso aviso, TextoAviso texto);
TextoAviso avisoRegistrado(Aviso aviso);

// Forgets every registration (for tests that build several main windows).
void olvidarVentanas();

} // namespace corvan::shell
