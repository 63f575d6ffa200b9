// SPDX-License-Identifier: GPL-3.0-or-later
// Captions as the user reads them and the Alt+letter keys they carry: tests compare a menu
// entry's or a button's words without the mark that gives it its key ("&Grabar Corvan" reads
// "Grabar Corvan"), and check the keys apart.
#pragma once

#include <QChar>
#include <QList>
#include <QString>

class QWidget;

namespace corvan::testing {

// The caption without its mark: "&x" reads "x", and "&&" a single "&".
QString withoutMnemonic(const QString& caption);

// The key the caption's mark gives, lower-cased; a null QChar when it has none.
QChar mnemonicOf(const QString& caption);

struct Accelerated
{
    QString objectName;
    QString caption;
};

// The captions of the buttons and tabs the user can reach in window now (shown and enabled, on
// the tab page that shows), for a test to check that each has a key and no two share one.
QList<Accelerated> reachableCaptions(QWidget& window);

} // namespace corvan::testing
