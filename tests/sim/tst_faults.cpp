// SPDX-License-Identifier: GPL-3.0-or-later
// Injected faults: each kind ends the exchange in a clean failure, strikes where its rule
// selects, as often as it says, and the same way again with the same seed.
#include "LinkHelpers.h"
#include "sim/Scenario.h"
#include "sim/SimLink.h"

#include <QtTest>

#include <memory>

using namespace corvan::sim;
using corvan::testing::answerData;
using corvan::testing::bytes;
using corvan::testing::request;

namespace {

// One strike is the default, so a test that wants a lasting fault has to pass kAlways. Fields that
// only some kinds use, such as delayMs, code and keep, are set by the caller on the returned copy
// before it is added.
FaultRule rule(FaultKind kind, RequestMatch where = {}, int times = 1)
{
    FaultRule r;
    r.kind = kind;
    r.where = where;
    r.times = times;
    return r;
}

// Sets the command alone and leaves mode, storage and record at their defaults, so the rule
// follows the command whatever the rest of the request says.
RequestMatch onCommand(std::uint8_t command)
{
    RequestMatch m;
    m.command = command;
    return m;
}

// Narrows the match to one record of one (mode, storage) pair. Pass the same k as to recordRead,
// since both count records the same way.
RequestMatch atRecord(std::uint8_t command, std::uint8_t mode, std::uint8_t storage, int k)
{
    RequestMatch m;
    m.command = command;
    m.mode = mode;
    m.storage = storage;
    m.record = k;
    return m;
}

// The record index goes last, high byte first: k = 5 ends in 0, 5 and k = 300 would end in 1, 44.
// A hook that looks at body.at(4) therefore sees the low byte only.
QByteArray recordRead(std::uint8_t command, int mode, int storage, int k)
{
    return bytes({command, mode, storage, k >> 8, k & 0xFF});
}

// Which of `count` presence exchanges got an answer.
QString presencePattern(SimLink& link, int count)
{
    // Character i stands for the exchange i + 1 on a fresh device. A '-' covers both a failed
    // request and an answer with a code other than 20, so a wrong code shows up here as well.
    QString pattern;
    for (int i = 0; i < count; ++i) {
        const bool ok = request(link, 1, bytes({0x04})) && link.AnswerCode() == 20;
        pattern += ok ? QLatin1Char('+') : QLatin1Char('-');
        // Each exchange starts from a reset link, so what is left of a damaged answer does not
        // spill into the next character.
        link.ResetLink();
    }
    return pattern;
}

} // namespace

// Each test builds its own link or device, so exchange numbers, spent strikes and stored records
// start afresh and the tests do not depend on their order. Functions ending in _data supply the
// rows for the test of the same name.
class FaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyKindFailsTheExchangeCleanly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("no answer") << int(FaultKind::NoAnswer);
        QTest::newRow("corrupt") << int(FaultKind::Corrupt);
        QTest::newRow("short") << int(FaultKind::Short);
        QTest::newRow("slow beyond the time-out") << int(FaultKind::Slow);
        QTest::newRow("disconnect") << int(FaultKind::Disconnect);
    }

    void everyKindFailsTheExchangeCleanly()
    {
        QFETCH(int, kind);
        SimLink link;
        link.ConfigC(1);
        // The rule strikes once and only on command 37. The presence check before it passes, and
        // the same request sent again at the end finds the rule spent and succeeds.
        FaultRule r = rule(FaultKind(kind), onCommand(37));
        // Longer than the wait that ConfigC(1) allows, which is what turns the slow row into a
        // failure.
        r.delayMs = 1500;
        link.faults().add(r);
        QVERIFY(link.CheckDevice());
        QVERIFY(!request(link, 2, bytes({37, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(0));   // nothing of a failed exchange is readable
        QCOMPARE(link.AnswerLength(), std::uint8_t(0));
        link.ResetLink();
        // Unplugging outlasts ResetLink, so there is no recovery to check for this kind: the link
        // refuses even to begin a request.
        if (FaultKind(kind) == FaultKind::Disconnect) {
            QVERIFY(!link.BeginRequest(2));
            QVERIFY(!link.CheckDevice());
            return;
        }
        // The answer is due 1500 ms after the request, and the failed wait has used up most of
        // that. The extra 600 ms covers the rest and runs the event loop, so the stale answer is
        // there to be dropped by the reset below.
        if (FaultKind(kind) == FaultKind::Slow)
            QTest::qWait(600);   // let the late answer land, then drop it as the library does
        link.ResetLink();
        QVERIFY(request(link, 2, bytes({37, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(37));
    }

    void wrongCodeArrivesAsAnotherAnswer()
    {
        SimLink link;
        // With no code given, the fault adds one to the real code: 22 arrives as 23.
        link.faults().add(rule(FaultKind::WrongCode, onCommand(22)));
        FaultRule chosen = rule(FaultKind::WrongCode, onCommand(24));
        chosen.code = 127;
        link.faults().add(chosen);
        QVERIFY(request(link, 2, bytes({22, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(23));
        QCOMPARE(link.AnswerLength(), std::uint8_t(9));   // the rest of the answer is untouched
        QVERIFY(request(link, 2, bytes({24, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(127));
        // The first rule has had its single strike, so the same request now gets its true code.
        QVERIFY(request(link, 2, bytes({22, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(22));
    }

    // NoAnswer strikes after the device has done its work: the host sees a failure, yet the gas
    // log holds the new record. Code that retries a write after a failure has to allow for that.
    void aLostAnswerStillLeavesTheRequestCarriedOut()
    {
        SimLink link;
        link.faults().add(rule(FaultKind::NoAnswer, onCommand(50)));
        QVERIFY(!request(link, 14, bytes({50, 1, 1, 10, 0}) + QByteArray(10, ' ')));
        QCOMPARE(link.model().gasLog(1, 1).size(), std::size_t(1));
    }

    // Unlike a lost answer, a disconnect strikes before the request is carried out, so the log
    // stays empty. With after = 3 the first three exchanges pass and the fourth is hit.
    void aDisconnectLosesTheRequestUntilPluggedIn()
    {
        SimLink link;
        RequestMatch after3;
        after3.after = 3;
        link.faults().add(rule(FaultKind::Disconnect, after3));
        for (int i = 0; i < 3; ++i)
            QVERIFY(link.CheckDevice());
        QVERIFY(!request(link, 14, bytes({50, 1, 1, 10, 0}) + QByteArray(10, ' ')));
        QVERIFY(link.model().gasLog(1, 1).empty());
        QVERIFY(!link.CheckDevice());
        // Three checks and the struck request make four. The check made while unplugged never
        // reached the device and is not counted.
        QCOMPARE(link.device().exchanges(), 4);
        link.device().reconnect();
        // Exchange 5 also lies after 3, but the rule was good for one strike and that is spent.
        QVERIFY(link.CheckDevice());
        QCOMPARE(link.device().exchanges(), 5);
    }

    void aFaultAtRecordKOfOnePairStrikesOnlyThere()
    {
        SimLink link;
        // Two neighbours differ from the target in one field each: gas pair (1,3) in the storage,
        // and the table records in the command that reads them, 43 instead of 41. A match that
        // ignored either field would put a '-' in their patterns.
        for (int k = 0; k < 10; ++k) {
            QVERIFY(link.model().addGasRecord(1, 2, {}));
            QVERIFY(link.model().addGasRecord(1, 3, {}));
            QVERIFY(link.model().addTableRecord(1, 2, {}));
        }
        link.faults().add(rule(FaultKind::NoAnswer, atRecord(41, 1, 2, 5)));
        QString pattern12, pattern13, patternLots;
        for (int k = 0; k < 10; ++k) {
            pattern12 += request(link, 4, recordRead(41, 1, 2, k)) ? '+' : '-';
            pattern13 += request(link, 4, recordRead(41, 1, 3, k)) ? '+' : '-';
            patternLots += request(link, 4, recordRead(43, 1, 2, k)) ? '+' : '-';
        }
        QCOMPARE(pattern12, QStringLiteral("+++++-++++"));
        QCOMPARE(pattern13, QStringLiteral("++++++++++"));
        QCOMPARE(patternLots, QStringLiteral("++++++++++"));
        QVERIFY(request(link, 4, recordRead(41, 1, 2, 5)));   // struck once: the retry gets it
        // The bytes at offset 18 read 0, 5, so the retry returned the record that was asked for
        // and not a neighbour.
        QCOMPARE(answerData(link).mid(18, 2), bytes({0, 5}));
    }

    void timesCountsTheStrikes_data()
    {
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("once") << 1 << "-++++";
        QTest::newRow("twice") << 2 << "--+++";
        QTest::newRow("always") << kAlways << "-----";
    }

    void timesCountsTheStrikes()
    {
        QFETCH(int, times);
        QFETCH(QString, pattern);
        SimLink link;
        link.faults().add(rule(FaultKind::Corrupt, onCommand(0x04), times));
        QCOMPARE(presencePattern(link, 5), pattern);
        // struck() takes the index of the rule in the order of adding. Its count has to equal the
        // failures seen, for instance 2 for "--+++", so no strike goes unnoticed by the host.
        QCOMPARE(link.faults().struck(0), pattern.count(QLatin1Char('-')));
    }

    // Exchanges count from 1. `exchange` picks exactly one, here the third, while `after` excludes
    // its own number: after = 5 leaves the fifth alone and strikes 6, 7 and 8.
    void exchangeNumbersSelect()
    {
        SimLink link;
        RequestMatch third;
        third.exchange = 3;
        link.faults().add(rule(FaultKind::NoAnswer, third));
        RequestMatch late;
        late.after = 5;
        link.faults().add(rule(FaultKind::Short, late, kAlways));
        QCOMPARE(presencePattern(link, 8), QStringLiteral("++-++---"));
    }

    // Rules are tried in the order they were added. The one-shot wrong code takes the first
    // request, giving 20 + 1 = 21, and only then does the second rule get its turn.
    void theFirstRuleThatStrikesWins()
    {
        SimLink link;
        link.faults().add(rule(FaultKind::WrongCode, onCommand(0x04)));
        link.faults().add(rule(FaultKind::NoAnswer, onCommand(0x04), kAlways));
        QVERIFY(request(link, 1, bytes({0x04})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(21));
        QVERIFY(!request(link, 1, bytes({0x04})));
    }

    void seededFaultsRepeat()
    {
        const QByteArray scenario =
            R"({"seed": 5, "faults": [{"kind": "corrupt", "chance": 0.3, "times": "always"}]})";
        QString error;
        SimLink first, again, otherSeed;
        QVERIFY(loadScenario(scenario, first.device(), error));
        QVERIFY(loadScenario(scenario, again.device(), error));
        // replace() edits in place, so it works on a copy and the shared scenario stays const.
        QVERIFY(loadScenario(QByteArray(scenario).replace("\"seed\": 5", "\"seed\": 6"),
                             otherSeed.device(), error));
        // Sixty draws at a chance of 0.3 leave room for both outcomes, which the next two checks
        // need: a run of one kind only would make the comparisons below say little.
        const QString pattern = presencePattern(first, 60);
        QVERIFY(pattern.contains('+'));
        QVERIFY(pattern.contains('-'));
        QCOMPARE(presencePattern(again, 60), pattern);
        QVERIFY(presencePattern(otherSeed, 60) != pattern);

        // Resetting the seed replays the same run on the same device.
        first.faults().setSeed(5);
        // The device is past exchange 60 by now. That does not matter, because the rule selects by
        // chance alone and not by exchange number.
        QCOMPARE(presencePattern(first, 60), pattern);
    }

    void damageRepeatsWithTheSeed()
    {
        const QByteArray frame = corvan::frame::encode(corvan::frame::Answer{20, 10, 0, QByteArray(10, 1)});
        for (FaultKind kind : {FaultKind::Corrupt, FaultKind::Short}) {
            // Both plans get the same seed and the same sequence of calls. The damage depends on
            // how many draws came before, so one extra call on either side would make the lists
            // differ.
            FaultPlan a(9), b(9);
            QList<QByteArray> first, second;
            for (int i = 0; i < 20; ++i) {
                first << a.damage(rule(kind), frame);
                second << b.damage(rule(kind), frame);
            }
            QCOMPARE(first, second);
            // Equal lists are not enough: damage that left a frame intact or still decodable would
            // pass for a good answer. The decoder is new for each frame so that no bytes carry
            // over.
            for (const QByteArray& damaged : first) {
                QVERIFY(damaged != frame);
                corvan::frame::Decoder decoder;
                decoder.feed(damaged);
                QVERIFY(!decoder.nextAnswer());
            }
        }
    }

    void shortKeepsTheBytesItIsTold()
    {
        FaultRule r = rule(FaultKind::Short, onCommand(0x04));
        r.keep = 5;
        VirtualDevice device;
        device.faults().add(r);
        // Asks the device directly, without a link, because a link would only report the failure
        // and not how many bytes came.
        QCOMPARE(device.serve({1, bytes({0x04})}).bytes.size(), 5);
    }

    // The 20 ms timer can fire only if CheckDevice runs the event loop during its 200 ms wait. A
    // blocking wait would leave timerRan false.
    void aSlowAnswerWithinTheTimeoutArrivesAndEventsRun()
    {
        SimLink link;
        FaultRule r = rule(FaultKind::Slow, onCommand(0x04));
        r.delayMs = 200;
        link.faults().add(r);
        bool timerRan = false;
        QTimer::singleShot(20, [&timerRan] { timerRan = true; });
        QVERIFY(link.CheckDevice());
        QCOMPARE(link.AnswerCode(), std::uint8_t(20));
        QVERIFY(timerRan);
    }

    // A late answer lands in the next exchange; it names another command, so the link skips
    // it and waits on for the answer that belongs to the request in flight.
    void aLateAnswerIsSkippedByTheNextExchange()
    {
        SimLink link;
        link.ConfigC(1);
        FaultRule r = rule(FaultKind::Slow, onCommand(22));
        r.delayMs = 1200;
        link.faults().add(r);
        // Makes the skipped answer recognisable: the late answer to 22 takes number 10, so the two
        // answers to 24 must carry 11 and 12.
        link.model().setNextSequence(10);
        QVERIFY(!request(link, 2, bytes({22, 1})));
        // No ResetLink before this request, on purpose: the stale answer has to land while this
        // exchange is waiting.
        QVERIFY(request(link, 2, bytes({24, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(24));
        QCOMPARE(link.AnswerExtra(), std::uint8_t(11));
        // A further exchange shows that skipping did not leave the link one answer behind.
        QVERIFY(request(link, 2, bytes({24, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(24));
        QCOMPARE(link.AnswerExtra(), std::uint8_t(12));
    }

    // A refusal naming the request's own command is its answer; one naming another is not.
    void aRefusalBelongsToTheCommandItNames()
    {
        SimLink link;
        FaultRule refused = rule(FaultKind::WrongCode, onCommand(37));
        refused.code = 127;
        link.faults().add(refused);
        QVERIFY(request(link, 2, bytes({49, 1, 2})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(49));
        // The refusal of request 37 carries the mode (1), not 37, in data 0: another's.
        QVERIFY(request(link, 2, bytes({37, 1})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(127));
        // No rule is involved here: the device itself refuses command 99 and repeats it in data
        // byte 0.
        QVERIFY(request(link, 2, bytes({99})));
        QCOMPARE(link.AnswerCode(), std::uint8_t(127));
        QCOMPARE(link.AnswerByte(0), std::uint8_t(99));
    }

    void silenceCanTakeTheWholeTimeout()
    {
        SimLink link;
        link.ConfigC(1);
        link.setSilenceWaitsForTimeout(true);
        link.faults().add(rule(FaultKind::NoAnswer, onCommand(22)));
        bool timerRan = false;
        QTimer::singleShot(300, [&timerRan] { timerRan = true; });
        QVERIFY(!request(link, 2, bytes({22, 1})));
        QVERIFY(timerRan);   // the wait lasted past 300 ms and let events run
    }

    void hooksRunWhenTheirRequestArrives()
    {
        SimLink link;
        for (int k = 0; k < 6; ++k)
            QVERIFY(link.model().addGasRecord(2, 1, {}));
        QList<int> seen;
        // The lambda holds references to the link and to seen, so both must still exist whenever a
        // matching request is sent.
        link.addHook(atRecord(41, 2, 1, 3), [&](const corvan::frame::Request& r) {
            seen << std::uint8_t(r.body.at(4));
            GasRecord changed;
            changed.dose = 99;
            // The hook runs before the device answers: the answer shows what it did.
            link.model().clear(1);
            // QVERIFY returns from the lambda only; a failure is recorded, but the test body goes
            // on.
            QVERIFY(link.model().addGasRecord(2, 1, changed));
        }, 1);
        bool cancelled = false;
        int read = 0;
        for (int k = 0; k < 6 && !cancelled; ++k) {
            QVERIFY(request(link, 4, recordRead(41, 2, 1, k)));
            ++read;
            cancelled = !seen.isEmpty();
        }
        QCOMPARE(seen, QList<int>{3});
        // Records 0, 1, 2 and 3 were read. The hook ran during the fourth read and ended the loop
        // before record 4.
        QCOMPARE(read, 4);
        QCOMPARE(link.AnswerLength(), std::uint8_t(2));   // record 3 is gone after the hook's clearing
        // After the clearing, the hook's own record is the only one left and so sits at index 0.
        QVERIFY(request(link, 4, recordRead(41, 2, 1, 0)));
        QCOMPARE(link.AnswerByte(0), std::uint8_t(99));
        QCOMPARE(seen.size(), 1);   // struck once
    }

    void devicesCanOutliveTheirLink()
    {
        auto device = std::make_shared<VirtualDevice>();
        {
            SimLink link(device);
            // The six values are written through the first link and must turn up in the presence
            // answer to the second one: they belong to the device, not to the link.
            QVERIFY(request(link, 6, bytes({25, 5, 5, 5, 5, 5, 5}), false));
        }
        SimLink next(device);
        QVERIFY(next.CheckDevice());
        QCOMPARE(answerData(next).mid(4), bytes({5, 5, 5, 5, 5, 5}));
        // The answer counter carries on too: the first link's request used 0.
        QCOMPARE(next.AnswerExtra(), std::uint8_t(1));
    }
};

// Builds a QCoreApplication, which the timers and waits above need, without requiring a display.
QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
