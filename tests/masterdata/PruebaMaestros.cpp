// SPDX-License-Identifier: GPL-3.0-or-later
#include "PruebaMaestros.h"

#include <QTest>
#include <QWidget>

namespace corvan::testing {

Bodega::Bodega()
{
    // If the folder could not be made, path stays empty and abierta() answers false.
    if (dir.isValid())
        path = testing::newCellar(dir, db);
}

void teclear(QWidget* widget, const QString& texto)
{
    for (const QChar c : texto) {
        // keyClick() takes a plain char, so ñ (U+00F1) goes as an event carrying its text.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace corvan::testing
