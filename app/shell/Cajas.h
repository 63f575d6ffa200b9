// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes. A box opens centred on its window; while that window is not on
// screen yet (a box from a window's load, before it shows), on the nearest window of its
// parents that is, and otherwise on the screen, where the start-up window sits.
#pragma once

#include <QMessageBox>
#include <QList>
#include <QString>

class QWidget;

namespace corvan::shell {

// Shows the box modally over padre and returns the button pressed. defecto is the button Enter
// presses (none: Qt's choice).
QMessageBox::StandardButton mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo,
                                        const QString& texto,
                                        QMessageBox::StandardButtons botones = QMessageBox::Ok,
                                        QMessageBox::StandardButton defecto = QMessageBox::NoButton);

// The same, with the buttons' own words ("Ahora", "Más tarde") on the standard buttons given.
struct BotonCaja
{
    QMessageBox::StandardButton boton;
    QString texto;
};
QMessageBox::StandardButton mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo,
                                        const QString& texto, const QList<BotonCaja>& botones,
                                        QMessageBox::StandardButton defecto);

} // namespace corvan::shell
