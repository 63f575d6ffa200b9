// SPDX-License-Identifier: GPL-3.0-or-later
// A piece of work the user waits for (a backup copy, a restore) that may take some seconds on
// a large cellar: it runs off the window's thread, under a wait cursor, and when it lasts over
// a second a line saying what is being done appears in a small window of its own, which
// cannot be closed until the work ends. Returns when the work has ended.
//
// The work must not touch any window; nothing else may use what it uses (the cellar's
// connection) meanwhile: the waiting window is modal, so the user cannot start anything else.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace corvan::shell {

void conEspera(QWidget* padre, const QString& texto, const std::function<void()>& trabajo);

} // namespace corvan::shell
