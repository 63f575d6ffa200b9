// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer loops without a window: a progress of the test's own sees every report, and
// cancels when the test says.
#include "class/LibraryState.h"
#include "exchange/Exchange.h"
#include "sim/SimLink.h"
#include "transfer/Transfers.h"

#include <corvan/CorvanComm.h>

#include <QtTest>

#include <algorithm>
#include <functional>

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

// An observer of the long members that records what it is told.
struct Observer : ObservadorTransferencia
{
    QList<std::pair<int, int>> overalls;
    QMap<int, std::pair<int, int>> pairs;
    QList<int> clearings;
    int asked = 0;
    int cancelAfter = -1;
    int askedDuringClearing = 0;

    void general(int valor, int maximo) override { overalls << std::pair(valor, maximo); }
    void par(int posicion, int valor, int maximo) override { pairs[posicion] = {valor, maximo}; }
    void borrado(int milisegundos) override { clearings << milisegundos; }
    bool cancelar() override
    {
        if (!clearings.isEmpty())
            ++askedDuringClearing;
        return cancelAfter >= 0 && ++asked > cancelAfter;
    }
};

// The simulated device, with its answers passing through `rewrite` on their way to the host,
// as a device built by someone else or a faulty line would change them.
class RewritingLink : public sim::SimLink
{
public:
    using SimLink::SimLink;
    std::function<void(const frame::Request&, frame::Answer&)> rewrite;

protected:
    std::optional<frame::Answer> exchange(const frame::Request& request, int timeoutMs) override
    {
        auto answer = SimLink::exchange(request, timeoutMs);
        if (answer && rewrite)
            rewrite(request, *answer);
        return answer;
    }
};

bool isRequest(const frame::Request& request, std::uint8_t command)
{
    return !request.body.isEmpty() && std::uint8_t(request.body.at(0)) == command;
}

struct Rig
{
    std::shared_ptr<sim::VirtualDevice> device = std::make_shared<sim::VirtualDevice>();
    RewritingLink* link = nullptr;
    std::unique_ptr<CorvanComm> comm;

    Rig()
    {
        setLinkFactory([this] {
            auto l = std::make_unique<RewritingLink>(device);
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

    // With an observer, every long member runs without a window and reports to it.
    void observerTakesThePlaceOfTheWindow()
    {
        Rig rig;
        rig.addGas(1, 3, 2);
        Observer observer;
        rig.comm->SET_OBSERVADOR(&observer);
        const auto unset = qScopeGuard([&] { rig.comm->SET_OBSERVADOR(nullptr); });
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(observer.overalls.first(), std::pair(0, 13));
        QCOMPARE(observer.overalls.last(), std::pair(13, 13));
        QCOMPARE(observer.pairs[2], std::pair(3, 3));   // (1,3): two records
        QCOMPARE(observer.pairs.size(), 13);

        // Set through one object, the observer serves every object of the thread.
        CorvanComm other;
        const QStringList dosis{QStringLiteral("01.5"), QStringLiteral("02.5")};
        const QStringList ids{QStringLiteral("LOTE000001"), QStringLiteral("LOTE000002")};
        observer.overalls.clear();
        QVERIFY(other.CORVAN_WRITE_REG_DOSIS(2, 3, 1, dosis, ids, {}));
        QCOMPARE(observer.overalls.last(), std::pair(2, 2));
        observer.overalls.clear();
        QVERIFY(other.CORVAN_READ_REG_DOSIS(2, 3));
        QCOMPARE(observer.overalls.last(), std::pair(3, 3));
        QCOMPARE(other.GET_REG_DOSIS_DATA(2, 3, "id", 1), QStringLiteral("LOTE000002"));

        transfer::setClearingPause(3);
        const auto pause = qScopeGuard([] { transfer::setClearingPause(500); });
        observer.overalls.clear();
        QVERIFY(other.CORVAN_INIT_REG_GAS(1));
        QCOMPARE(observer.clearings, QList<int>{63});   // 21 pauses of 3 ms
        QCOMPARE(observer.overalls.last(), std::pair(20, 20));
        QCOMPARE(observer.askedDuringClearing, 0);
        QVERIFY(rig.device->model().gasLog(1, 3).empty());

        QVERIFY(!state().progressWindow);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void observerCancels()
    {
        Rig rig;
        rig.addGas(1, 1, 5);
        Observer observer;
        observer.cancelAfter = 3;
        rig.comm->SET_OBSERVADOR(&observer);
        const auto unset = qScopeGuard([&] { rig.comm->SET_OBSERVADOR(nullptr); });
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), codigo_error::Cancelado);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 0);
        QVERIFY(!state().progressWindow);
    }

    // Unset, the long members show the progress window again.
    void withoutObserverTheWindowComesBack()
    {
        Rig rig;
        Observer observer;
        rig.comm->SET_OBSERVADOR(&observer);
        rig.comm->SET_OBSERVADOR(nullptr);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QVERIFY(observer.overalls.isEmpty());
        QVERIFY(state().progressWindow);
    }

    // Only data byte 0 of the count answer is defined (the mode): whatever byte 1 holds, the
    // read goes on, and its records, which name their pair, are taken.
    void countAnswerIsCheckedOnItsMode_data()
    {
        QTest::addColumn<int>("byte0");
        QTest::addColumn<int>("byte1");
        QTest::addColumn<bool>("read");
        QTest::newRow("byte 1 the storage mode") << 1 << 2 << true;
        QTest::newRow("byte 1 zero") << 1 << 0 << true;
        QTest::newRow("byte 1 another storage mode") << 1 << 3 << true;
        QTest::newRow("byte 1 not a storage mode") << 1 << 0xFF << true;
        QTest::newRow("another mode") << 2 << 2 << false;
    }

    void countAnswerIsCheckedOnItsMode()
    {
        QFETCH(int, byte0);
        QFETCH(int, byte1);
        QFETCH(bool, read);
        Rig rig;
        sim::TableRecord lot;
        lot.dose = 25;
        lot.total = 3;
        QVERIFY(rig.device->model().addTableRecord(1, 2, lot));
        rig.link->rewrite = [&](const frame::Request& request, frame::Answer& answer) {
            if (isRequest(request, command::DoseRecordCount)) {
                answer.data[0] = char(byte0);
                answer.data[1] = char(byte1);
            }
        };
        RecordingProgress progress;
        QCOMPARE(transfer::readDoseRecords(state(), *state().link, progress, 1, 2), read);
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(read ? error::None : error::Communication));
        if (read) {
            QCOMPARE(rig.comm->GET_REG_DOSIS_TOTAL(1, 2), 1);
            QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, 2, "dosis", 0), QStringLiteral("02.5"));
        }
    }

    // A gas record whose answer is invalid the first times (an operator byte of 16) and good
    // afterwards: a retry that succeeds leaves no error behind, three failed tries give error
    // 3, and an error pending before the tries is kept.
    void mendedRetryWithdrawsItsError_data()
    {
        QTest::addColumn<int>("badTries");
        QTest::addColumn<int>("pendingBefore");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("code");
        QTest::newRow("one bad try") << 1 << 0 << true << 0;
        QTest::newRow("two bad tries") << 2 << 0 << true << 0;
        QTest::newRow("three bad tries") << 3 << 0 << false << int(error::Data);
        QTest::newRow("an error pending before stays") << 1 << int(error::Arguments) << true
                                                       << int(error::Arguments);
    }

    void mendedRetryWithdrawsItsError()
    {
        QFETCH(int, badTries);
        QFETCH(int, pendingBefore);
        QFETCH(bool, result);
        QFETCH(int, code);
        Rig rig;
        rig.addGas(1, 2, 3);
        int bad = badTries;
        rig.link->rewrite = [&](const frame::Request& request, frame::Answer& answer) {
            if (isRequest(request, command::GasRecord) && request.body.at(4) == 1 && bad > 0) {
                --bad;
                answer.data[1] = char(16);
            }
        };
        state().errorCode = std::uint8_t(pendingBefore);
        RecordingProgress progress;
        QCOMPARE(transfer::downloadGasLog(state(), *state().link, progress), result);
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(code));
        if (result) {
            for (int k = 0; k < 3; ++k)
                QVERIFY(rig.comm->GET_REG_GAS(1, 2, k));
        }
    }

    // The member itself: the mended try reaches the caller as a plain success.
    void downloadMemberAfterAMendedTry()
    {
        Rig rig;
        rig.addGas(2, 3, 2);
        bool once = true;
        rig.link->rewrite = [&](const frame::Request& request, frame::Answer& answer) {
            if (isRequest(request, command::GasRecord) && std::exchange(once, false))
                answer.data[1] = char(16);
        };
        Observer observer;
        rig.comm->SET_OBSERVADOR(&observer);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        rig.comm->SET_OBSERVADOR(nullptr);
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(error::None));
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(2, 3), 2);
    }

    // A line that repeats every answer 30 ms later: the copy of the last record's answer
    // arrives while the next record is awaited and names another record, so it is skipped.
    void repeatedAnswersAreSkipped()
    {
        Rig rig;
        rig.addGas(1, 1, 4);
        rig.addGas(3, 2, 3);
        sim::FaultRule repeat;
        repeat.kind = sim::FaultKind::Duplicate;
        repeat.delayMs = 30;
        repeat.times = sim::kAlways;
        rig.device->faults().add(repeat);
        RecordingProgress progress;
        QVERIFY(transfer::downloadGasLog(state(), *state().link, progress));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(error::None));
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 4);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(3, 2), 3);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(rig.comm->GET_REG_GAS(1, 1, k)->gramos, float(10 + k) / 10.0f);
        // Each record was asked for once: no copy was taken for an answer.
        const auto records = std::count_if(rig.link->sent().begin(), rig.link->sent().end(),
                                           [](const frame::Request& r) {
                                               return isRequest(r, command::GasRecord);
                                           });
        QCOMPARE(records, 7);
    }
};

QTEST_MAIN(TestTransferLoops)
#include "test_transfer_loops.moc"
