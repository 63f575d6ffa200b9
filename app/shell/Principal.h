// SPDX-License-Identifier: GPL-3.0-or-later
// Principal: the main window. Its menu opens every other window; the first panel of its
// status bar tells whether a device answers, which a poll re-checks every ten seconds; each
// notice (what is due for sulphiting, copies off this PC, the device's log filling up) has a
// panel of its own.
#pragma once

#include "Ventanas.h"

#include <QMainWindow>

#include <functional>

class CorvanComm;
class QAction;
class QLabel;
class QPushButton;
class QTimer;

namespace corvan::shell {

class Principal : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kIntervaloSondeoMs = 10000;

    // Builds the window and its menu; entries whose window is not registered (Ventanas.h)
    // are disabled. Talks to the device through corvan, which outlives the window.
    explicit Principal(CorvanComm& corvan, QWidget* parent = nullptr);

    // The window's load: starts the poll and detects the device once; with no device, a
    // message box tells the user (the detection's error code is left pending).
    void cargar();

    // Shows texto in the status bar's notice panel (PanelAviso), until the next notice.
    void avisar(const QString& texto);

    // Runs accion with the poll paused and resumes the poll when accion returns: for every
    // window that talks to the device at length. Pauses may nest.
    void conSondeoEnPausa(const std::function<void()>& accion);

    // Reads the status-bar notices again (Ventanas.h) into their panels (PanelPendientes,
    // PanelCopias, PanelOcupacion), each shown only while it has something to say; a click opens its window.
    void actualizarAvisos();

    ~Principal() override;

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    void construirMenu();
    // The entry opens the registered window, with the poll paused if asked; disabled, with a
    // status tip saying so, while no window is registered.
    void conectarVentana(QAction* accion, Ventana ventana, bool pausa);
    void abrirVentana(const AbrirVentana& abrir, bool pausa);
    void sondear();   // each tick of Timer1
    void mostrarDeteccion(bool detectado);

    CorvanComm& m_corvan;
    QLabel* m_panelEquipo;   // first panel of StatusBar1
    QPushButton* m_panelPendientes;   // PanelPendientes
    QPushButton* m_panelCopias;       // PanelCopias
    QPushButton* m_panelOcupacion;    // PanelOcupacion
    QLabel* m_panelAviso;    // PanelAviso: the last notice of a window, such as a file saved
    QTimer* m_timer;         // Timer1, the poll
    int m_pausas = 0;
    bool m_cargada = false;
};

// Shows texto in the notice panel of the main window that ventana belongs to (itself or a
// parent); false when it belongs to none.
bool avisarEnPrincipal(QWidget* ventana, const QString& texto);

} // namespace corvan::shell
