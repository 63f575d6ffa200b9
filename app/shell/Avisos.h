// SPDX-License-Identifier: GPL-3.0-or-later
// The program's information boxes and questions, for every window but the database error box
// (ErrorBaseDatos.h). Both open centred on their window (Cajas.h).
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace corvan::shell {

// An information box with an OK button.
void informar(QWidget* padre, const QString& titulo, const QString& texto);

// A box with the buttons Yes and No; true on Yes. No is the button Enter presses, so that a
// question answered without reading it changes nothing.
bool preguntar(QWidget* padre, const QString& titulo, const QString& texto,
               QMessageBox::Icon icono = QMessageBox::NoIcon);

} // namespace corvan::shell
