// SPDX-License-Identifier: GPL-3.0-or-later
// The gas log clearing keeps its window up for 21 pauses of 500 ms, whatever the device does:
// the time the device takes to erase its log memory.
#include "SimRig.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace corvan;
using namespace corvan::testing;

class TestClearingPause : public QObject
{
    Q_OBJECT

private slots:
    void clearingTakesTheDevicesEraseTime()
    {
        QCOMPARE(CorvanCommForm::clearingPause(), 500);
        SimRig rig;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(rig.comm->CORVAN_INIT_REG_GAS(1));
        QVERIFY2(elapsed.elapsed() >= 21 * 500, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(SimRig::form().isHidden());
    }
};

QTEST_MAIN(TestClearingPause)
#include "test_clearing_pause.moc"
