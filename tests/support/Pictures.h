// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the windows under test, to look at after a run. They go to the folder named by
// $CORVAN_CAPTURAS, or to the test's working folder.
#pragma once

#include <QString>

class QWidget;

namespace corvan::testing {

// Where the picture NAME.png goes.
QString picturePath(const QString& name);

// Saves the widget's picture as NAME.png (making the folder if needed); returns its path,
// empty if it could not be written.
QString savePicture(QWidget& widget, const QString& name);

} // namespace corvan::testing
