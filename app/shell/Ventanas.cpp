// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ventanas.h"

#include <map>

namespace corvan::shell {

namespace {

// Keeps one opening function per window in a map created on first use, so registration can come at
// any point of start-up.
std::map<Ventana, AbrirVentana>& registro()
{
    static std::map<Ventana, AbrirVentana> ventanas;
    return ventanas;
}

std::map<Aviso, TextoAviso>& avisos()
{
    static std::map<Aviso, TextoAviso> registrados;
    return registrados;
}

} // namespace

void registrarAviso(Aviso aviso, TextoAviso texto)
{
    avisos()[aviso] = std::move(texto);
}

TextoAviso avisoRegistrado(Aviso aviso)
{
    const auto encontrado = avisos().find(aviso);
    return encontrado == avisos().end() ? TextoAviso() : encontrado->second;
}

void registrarVentana(Ventana ventana, AbrirVentana abrir)
{
    // An empty function erases the entry, so each stored function can be called.
    if (abrir)
        registro()[ventana] = std::move(abrir);
    else
        registro().erase(ventana);
}

AbrirVentana ventanaRegistrada(Ventana ventana)
{
    const auto it = registro().find(ventana);
    return it == registro().end() ? AbrirVentana() : it->second;
}

void olvidarVentanas()
{
    registro().clear();
    avisos().clear();
}

} // namespace corvan::shell
