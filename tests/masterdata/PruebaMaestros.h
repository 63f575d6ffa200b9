// SPDX-License-Identifier: GPL-3.0-or-later
// What the lots and barrels window tests share besides tests/support: a fresh cellar per test
// and typing into a widget.
#pragma once

#include "CellarFixture.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"

#include <QString>
#include <QTemporaryDir>

class QWidget;

namespace corvan::testing {

// The window tests answer boxes and take pictures with the shared helpers.

// A new cellar in a temporary folder, open in db.
struct Bodega
{
    QTemporaryDir dir;
    db::Database db;
    QString path;

    Bodega();
    bool abierta() const { return !path.isEmpty(); }
};

// Types the text into the widget key by key, also characters beyond ASCII.
void teclear(QWidget* widget, const QString& texto);

} // namespace corvan::testing
