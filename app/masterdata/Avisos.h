// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes of the master-data windows other than the database error box, which the
// whole program shares (shell/ErrorBaseDatos.h). Both open centred on their window
// (shell/Cajas.h).
#pragma once

#include <QString>

class QWidget;

namespace corvan::masterdata {

// An information box with an OK button.
void informar(QWidget* parent, const QString& titulo, const QString& texto);

// A box with the buttons Yes and No and no icon; true on Yes. No is the button Enter presses, so
// that a question answered without reading it retires or creates nothing.
bool preguntar(QWidget* parent, const QString& titulo, const QString& texto);

} // namespace corvan::masterdata
