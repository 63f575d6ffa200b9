// SPDX-License-Identifier: GPL-3.0-or-later
// The user guide (docs/guia.md, built to HTML with its screenshots): where the program finds
// it and how it is opened. The opening goes through a replaceable function, so that tests see
// which address would be opened without starting a browser.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace corvan::shell {

// The guide's file for a program whose folder is programa (ending in "/"): guia/guia.html
// beside a built program, or the installation's documentation folder. Empty when neither
// exists.
QString rutaGuia(const QString& programa);

// Opens an address in the desktop's browser; false when it could not.
using AbridorGuia = std::function<bool(const QUrl& direccion)>;
// Replaces the opening (an empty function restores the desktop's).
void ponerAbridorGuia(AbridorGuia abridor);

// Opens the guide of this program; a guide that is missing or does not open is an
// information box over padre that says where it was looked for.
void abrirGuia(QWidget* padre);

} // namespace corvan::shell
