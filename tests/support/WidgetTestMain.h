// SPDX-License-Identifier: GPL-3.0-or-later
// The main of a widget test: QTEST_MAIN's, with a settings folder of the run's own made before
// the application object and anything else that could read the settings.
#pragma once

#include "IsolatedSettings.h"

#include <QApplication>
#include <QTest>

#define CORVAN_WIDGET_TEST_MAIN(TestClass)                                                \
    int main(int argc, char** argv)                                                       \
    {                                                                                     \
        corvan::testing::IsolatedSettings settings;                                       \
        if (!settings.valid())                                                            \
            qFatal("no temporary folder for the settings");                               \
        QApplication app(argc, argv);                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                          \
        TestClass test;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                        \
        return QTest::qExec(&test, argc, argv);                                           \
    }
