// SPDX-License-Identifier: GPL-3.0-or-later
// Root writes anywhere: a test of a folder or a file the user cannot write shows nothing when it
// runs as root, as CI does. Such a test program runs itself again as the user nobody.
#pragma once

#include "WidgetTestMain.h"

namespace corvan::testing {

// When this process runs as root: runs this same program again, with the same arguments, as the
// user nobody through util-linux's setpriv, in a home and temporary folder made for that user,
// and returns its exit status (a failure to switch users fails the run, it never skips it).
// Pictures it takes land in $CORVAN_CAPTURAS as usual. Returns -1 when not root: the tests are to
// run in this process.
int rerunAsNobodyWhenRoot(int argc, char** argv);

} // namespace corvan::testing

// The main of a widget test that must not run as root (see WidgetTestMain.h).
#define CORVAN_UNPRIVILEGED_WIDGET_TEST_MAIN(TestClass)                                   \
    int main(int argc, char** argv)                                                       \
    {                                                                                     \
        const int status = corvan::testing::rerunAsNobodyWhenRoot(argc, argv);            \
        if (status >= 0)                                                                  \
            return status;                                                                \
        corvan::testing::IsolatedSettings settings;                                       \
        if (!settings.valid())                                                            \
            qFatal("no temporary folder for the settings");                               \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        TestClass test;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&test, argc, argv);                                           \
    }
