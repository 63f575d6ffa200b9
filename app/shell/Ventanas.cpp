// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ventanas.h"

#include <map>

namespace corvan::shell {

namespace {

std::map<Ventana, AbrirVentana>& registro()
{
    static std::map<Ventana, AbrirVentana> ventanas;
    return ventanas;
}

AvisoPendientes& aviso()
{
    static AvisoPendientes registrado;
    return registrado;
}

} // namespace

void registrarAvisoPendientes(AvisoPendientes a)
{
    aviso() = std::move(a);
}

AvisoPendientes avisoPendientesRegistrado()
{
    return aviso();
}

void registrarVentana(Ventana ventana, AbrirVentana abrir)
{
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
    aviso() = {};
}

} // namespace corvan::shell
