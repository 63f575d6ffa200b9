// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer loops without a window: a progress of the test's own sees every report, and
// cancels when the test says.
#include "class/LibraryState.h"
#include "exchange/Exchange.h"
#include "sim/SimLink.h"
#include "transfer/Transfers.h"

#include <corvan/CorvanComm.h>

#include <QtTest>

using namespace corvan;

namespace {

struct RecordingProgress : transfer::Progress
{
    QList<std::pair<int, int>> overalls;              // value, maximum
    QMap<int, std::pair<int, int>> pairs;             // position: last value, maximum
    int asked = 0;
    int cancelAfter = -1;                             // answers "cancelled" from this question on
    bool clearing = false;
    QList<int> pauses;

    void overall(int value, int maximum) override { overalls << std::pair(value, maximum); }
    void pair(int position, int value, int maximum) override { pairs[position] = {value, maximum}; }
    // Questions are counted only when a limit is set: with cancelAfter = 4 the first four answers
    // are false and the fifth is true.
    bool cancelled() override { return cancelAfter >= 0 && ++asked > cancelAfter; }
    void clearingStarted() override { clearing = true; }
    void pause(int milliseconds) override
    {
        QVERIFY(clearing);
        pauses << milliseconds;
    }
};

struct Rig
{
    std::shared_ptr<sim::VirtualDevice> device = std::make_shared<sim::VirtualDevice>();
    // Not owned: it points at the link the factory built last.
    sim::SimLink* link = nullptr;
    std::unique_ptr<CorvanComm> comm;

    Rig()
    {
        // Installed before CorvanComm is constructed, so that it gets the simulated link. The
        // lambda captures this, so the destructor has to remove it before the Rig's members go.
        setLinkFactory([this] {
            auto l = std::make_unique<sim::SimLink>(device);
            link = l.get();
            return l;
        });
        comm = std::make_unique<CorvanComm>();
    }
    ~Rig() { resetLinkFactory(); }

    void addGas(int op, int alm, int n)
    {
        for (int i = 0; i < n; ++i) {
            sim::GasRecord r;
            // Every record differs, so a mix-up can show: n = 3 gives doses 10, 11, 12 and seconds
            // 100, 101, 102.
            r.dose = std::uint8_t(10 + i);
            r.seconds = 100u + std::uint32_t(i);
            QVERIFY(device->model().addGasRecord(op, alm, r));
        }
    }
};

} // namespace

class TestTransferLoops : public QObject
{
    Q_OBJECT

private slots:
    void gasDownloadReportsEveryPair()
    {
        Rig rig;
        rig.addGas(1, 2, 3);
        rig.addGas(5, 1, 2);
        RecordingProgress progress;
        QVERIFY(transfer::downloadGasLog(state(), *state().link, progress));
        QCOMPARE(progress.overalls.first(), std::pair(0, 13));
        QCOMPARE(progress.overalls.last(), std::pair(13, 13));
        QCOMPARE(progress.pairs.size(), 13);
        // The map keeps only a pair's last report, so value equal to maximum means that its bar
        // was filled.
        QCOMPARE(progress.pairs[1], std::pair(4, 4));    // (1,2): three records, bar of 3 + 1
        QCOMPARE(progress.pairs[12], std::pair(3, 3));   // purge: two records
        QCOMPARE(progress.pairs[0], std::pair(1, 1));    // an empty pair
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 2), 3);
        QVERIFY(rig.comm->GET_REG_GAS(5, 1, 1));
        // No window was needed.
        QVERIFY(!state().progressWindow);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // The cancel is seen after the exchange in progress: error 4, nothing more is asked.
    void cancelStopsAfterTheExchangeInProgress()
    {
        Rig rig;
        rig.addGas(1, 1, 5);
        RecordingProgress progress;
        progress.cancelAfter = 4;   // presence, header, record 0, record 1; then cancelled
        QVERIFY(!transfer::downloadGasLog(state(), *state().link, progress));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(error::Cancelled));
        QCOMPARE(rig.link->sent().size(), 5);
    }

    void clearingPausesTwentyOneTimesThenAnswers()
    {
        Rig rig;
        transfer::setClearingPause(7);
        RecordingProgress progress;
        QVERIFY(transfer::clearGasLog(state(), *state().link, progress, 1));
        // The parentheses matter: this is a list of 21 sevens, where braces would make the
        // two-element list 21, 7.
        QCOMPARE(progress.pauses, QList<int>(21, 7));
        QCOMPARE(progress.overalls.last(), std::pair(20, 20));
        // The pause is set outside the Rig and would otherwise stay at 7 for later tests.
        transfer::setClearingPause(500);
    }

    void tableReadAndWriteWithoutAWindow()
    {
        Rig rig;
        RecordingProgress progress;
        LibraryState& s = state();
        // This holds the last index used, not the number of records: 1 stands for records 0 and 1,
        // and the table ends with two.
        s.writeCounts[0] = 1;
        s.writeBuffer[0][0].dosis = QStringLiteral("02.5");
        s.writeBuffer[0][0].id = QStringLiteral("LOTE1");
        s.writeBuffer[0][0].total = 4;
        s.writeBuffer[0][1].dosis = QStringLiteral("03.0");
        s.writeBuffer[0][1].id = QStringLiteral("LOTE2");
        QVERIFY(transfer::writeDoseRecords(s, *s.link, progress, 1, 2));
        QCOMPARE(progress.overalls.last(), std::pair(2, 2));
        QCOMPARE(int(rig.device->model().table(1, 2).size()), 2);
        RecordingProgress reading;
        QVERIFY(transfer::readDoseRecords(s, *s.link, reading, 1, 2));
        QCOMPARE(rig.comm->GET_REG_DOSIS_TOTAL(1, 2), 2);
        // The id comes back padded with spaces to ten characters.
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "id", 1), QStringLiteral("LOTE2     "));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "total", 0), QStringLiteral("4"));
        // Reading two records ends at 3 of 3, one step more than writing them.
        QCOMPARE(reading.overalls.last(), std::pair(3, 3));
    }
};

QTEST_MAIN(TestTransferLoops)
#include "test_transfer_loops.moc"
