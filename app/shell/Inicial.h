// SPDX-License-Identifier: GPL-3.0-or-later
// Inicial: the start-up window, shown while the program opens its database and its device
// link. It has no title bar and sits centred on the screen.
#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace corvan::shell {

class Inicial : public QWidget
{
    Q_OBJECT

public:
    explicit Inicial(QWidget* parent = nullptr);

    // With the language code 2, the label reads in English; any other code leaves it.
    void CambioIdioma();

    // Shows the window, lets it be drawn, and lets window events run for about a second.
    void mostrarYEsperar();

    bool esperaCumplida() const { return m_esperaCumplida; }

private:
    void cumplirEspera();   // the tick of Timer1

    QLabel* m_imagen;     // Image1
    QLabel* m_etiqueta;   // Label1
    QTimer* m_espera;     // Timer1
    bool m_esperaCumplida = false;
};

} // namespace corvan::shell
