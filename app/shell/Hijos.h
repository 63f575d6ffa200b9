// SPDX-License-Identifier: GPL-3.0-or-later
// A window's own slots connected to its children's signals. ~QDialog and ~QWidget hide the window
// and destroy its children after the window's own destructor has run, and a hidden or dying child
// may still emit (a grid losing the focus, a view whose model goes): such a signal would call a
// slot of a window that is already gone. Every window whose slots listen to its children calls
// this from its own destructor.
#pragma once

class QObject;

namespace corvan::shell {

// Disconnects every signal of ventana's children, at any depth, from ventana, slots and
// functors alike.
void desconectarHijos(QObject& ventana);

} // namespace corvan::shell
