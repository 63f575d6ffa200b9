// SPDX-License-Identifier: GPL-3.0-or-later
#include "Avisos.h"

#include "Cajas.h"

namespace corvan::shell {

void informar(QWidget* padre, const QString& titulo, const QString& texto)
{
    mostrarCaja(padre, QMessageBox::Information, titulo, texto);
}

bool preguntar(QWidget* padre, const QString& titulo, const QString& texto, QMessageBox::Icon icono)
{
    return mostrarCaja(padre, icono, titulo, texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace corvan::shell
