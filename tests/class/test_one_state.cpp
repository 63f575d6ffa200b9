// SPDX-License-Identifier: GPL-3.0-or-later
// A test that links the program's libraries (which link CorvanDLL) and the in-process
// simulator holds one copy of the library: the static one. Were libCorvanDLL.so loaded beside
// it, the program's calls could reach the shared library's state while the test's link
// factory and getters reach the other.
#include "class/LibraryState.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QFile>
#include <QtTest>

using namespace corvan;

class TestOneState : public QObject
{
    Q_OBJECT

private slots:
    void theSharedLibraryIsNotLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(!maps.readAll().contains("libCorvanDLL"), "libCorvanDLL.so is loaded");
    }

    void theLinkFactoryReachesEveryCorvanComm()
    {
        auto device = std::make_shared<sim::VirtualDevice>();
        QVERIFY(device->model().setIdentity({4, 3, 2, 1, 0, 9}));
        setLinkFactory([device] { return std::make_unique<sim::SimLink>(device); });
        CorvanComm comm;
        QVERIFY(comm.CORVAN_DETECT());
        QCOMPARE(comm.GET_ID(), QStringLiteral("4321-09"));
        QVERIFY(dynamic_cast<sim::SimLink*>(state().link.get()));
        resetLinkFactory();
    }
};

QTEST_MAIN(TestOneState)
#include "test_one_state.moc"
