// SPDX-License-Identifier: GPL-3.0-or-later
#include "Avisos.h"

#include "shell/Cajas.h"

namespace corvan::masterdata {

// Puts up the master-data message boxes through one shared call, shell::mostrarCaja, and turns the
// question's returned button into a bool, so a result other than Yes counts as no.
void informar(QWidget* parent, const QString& titulo, const QString& texto)
{
    shell::mostrarCaja(parent, QMessageBox::Information, titulo, texto);
}

bool preguntar(QWidget* parent, const QString& titulo, const QString& texto)
{
    return shell::mostrarCaja(parent, QMessageBox::NoIcon, titulo, texto,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace corvan::masterdata
