// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures, drawn for it and built into it.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace corvan::shell {

// The program's icon: the main window's, the About window's and the desktop's.
QIcon iconoPrograma();
// The product artwork of the start-up window.
QPixmap imagenInicial();

} // namespace corvan::shell
