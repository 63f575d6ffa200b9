// SPDX-License-Identifier: GPL-3.0-or-later
// How every window meets an office user's keyboard and screen: the keys of a grid, the width of
// a code column, and a window's first size on the screen it opens on. Each window calls these
// once for its grids and its size, so that all of them behave alike.
#pragma once

#include <QSize>

class QAbstractItemView;
class QMenuBar;
class QTabWidget;
class QWidget;

namespace corvan::shell {

// The most characters a lot or barrel code has.
inline constexpr int kCaracteresCodigo = 10;

// A grid that does not trap the keyboard: the arrows move between its cells, Tab and Shift+Tab
// leave it for the next and previous control, Return moves the current cell one row down (which
// leaves the cell, and so saves an edit in it, on the last row too), and a frame shows that it
// has the focus, rows or not.
void prepararGrilla(QAbstractItemView& grilla);

// A frame around the tab bar of pestanas while the bar has the focus.
void mostrarFocoPestanas(QTabWidget& pestanas);

// The menu bar marks the title the keyboard is on (Alt alone, then the arrows) as it marks an
// open menu's title; the style would leave it unmarked until the menu opens.
void mostrarFocoMenus(QMenuBar& barra);

// The width a code column needs in grilla's font: ten of the widest of A to Z and 0 to 9, and
// the margins the grid leaves on either side of a cell's text.
int anchoColumnaCodigo(const QWidget& grilla);

// What a window's frame adds around its contents: the title bar and the borders.
inline constexpr QSize kMarcoVentana{16, 40};

// The size a window opens at: the size it was designed with, made no larger than the room it
// has (its screen's available area, less the frame).
QSize tamanoAcotado(QSize disenado, QSize disponible);

// Gives ventana its first size, disenado bounded by the available area of the screen it opens
// on; the layout fits the contents into it, as it does when the user resizes the window.
void fijarTamanoInicial(QWidget& ventana, QSize disenado);

} // namespace corvan::shell
