// SPDX-License-Identifier: GPL-3.0-or-later
// The regional settings of the Spanish desktops the device is sold for, for the rest of a test
// process: numbers written with a decimal comma, and local clocks that jump an hour in spring
// and autumn (Europe/Madrid). Values that must not depend on them are tested under them.
#pragma once

#include <QLocale>
#include <QtGlobal>

#include <ctime>

namespace corvan::testing {

inline void actAsASpanishPc()
{
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    qputenv("TZ", "Europe/Madrid");
    tzset();
}

} // namespace corvan::testing
