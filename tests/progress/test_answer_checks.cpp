// SPDX-License-Identifier: GPL-3.0-or-later
// Answers that do not fit the request they arrive for: another pair or record, a "no record"
// inside the count, fewer data bytes than their layout, a second download in one run. None
// may be stored as if it were the answer asked for.
#include "SimRig.h"

#include "exchange/Exchange.h"

#include <QtTest>

using namespace corvan;
using namespace corvan::testing;

namespace {

void addGas(sim::DeviceModel& m, int op, int alm, int n, int firstDose = 0)
{
    for (int i = 0; i < n; ++i) {
        sim::GasRecord r;
        r.dose = std::uint8_t(firstDose + i);
        r.seconds = 1000u + std::uint32_t(i);
        if (alm != 1)
            r.code = *sim::codeFromText(QStringLiteral("C%1").arg(firstDose + i, 9, 10, QLatin1Char('0')));
        QVERIFY(m.addGasRecord(op, alm, r));
    }
}

sim::FaultRule fault(sim::FaultKind kind, sim::RequestMatch where, int times = 1)
{
    sim::FaultRule r;
    r.kind = kind;
    r.where = where;
    r.times = times;
    return r;
}

sim::RequestMatch gasRecord(int op, int alm, int k)
{
    return {.command = std::uint8_t(command::GasRecord), .mode = std::uint8_t(op),
            .storage = std::uint8_t(alm), .record = k};
}

sim::RequestMatch gasHeader(int op, int alm)
{
    return {.command = std::uint8_t(command::GasHeader), .mode = std::uint8_t(op),
            .storage = std::uint8_t(alm)};
}

} // namespace

Q_DECLARE_METATYPE(sim::FaultRule)

class TestAnswerChecks : public QObject
{
    Q_OBJECT

private slots:
    void init() { CorvanCommForm::setClearingPause(5); }

    // Record 2 of (1,1) cannot be had in three tries: the download fails with error 3 and
    // stores nothing of record 2, whatever the answer was.
    void recordAnswerThatIsNotTheRecordAskedFor_data()
    {
        QTest::addColumn<sim::FaultRule>("rule");
        QTest::newRow("no record inside the count")
            << fault(sim::FaultKind::NoRecord, gasRecord(1, 1, 2), sim::kAlways);
        QTest::newRow("record 3's frame")
            << fault(sim::FaultKind::WrongRecord, gasRecord(1, 1, 2), sim::kAlways);
        QTest::newRow("another pair's record")
            << fault(sim::FaultKind::WrongPair, gasRecord(1, 1, 2), sim::kAlways);
        sim::FaultRule shortData = fault(sim::FaultKind::ShortData, gasRecord(1, 1, 2), sim::kAlways);
        shortData.keep = 15;
        QTest::newRow("short data, right CRC") << shortData;
    }

    void recordAnswerThatIsNotTheRecordAskedFor()
    {
        QFETCH(sim::FaultRule, rule);
        SimRig rig;
        addGas(rig.model(), 1, 1, 4);
        addGas(rig.model(), 1, 2, 1);
        rig.link->faults().add(rule);
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(3));
        QCOMPARE(rig.sentCount(command::GasRecord), 2 + 3);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "dosis", 2), QString());
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "reloj", 2), QString());
    }

    // Once wrong, then right: the record is asked for again and stored as the device has it.
    void misplacedRecordIsAskedForAgain_data() { recordAnswerThatIsNotTheRecordAskedFor_data(); }

    void misplacedRecordIsAskedForAgain()
    {
        QFETCH(sim::FaultRule, rule);
        rule.times = 1;
        SimRig rig;
        addGas(rig.model(), 1, 1, 4, 10);
        rig.link->faults().add(rule);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(rig.sentCount(command::GasRecord), 4 + 1);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 4);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "dosis", k), QStringLiteral("01.%1").arg(k));
    }

    // The (1,1) header answered by the (1,2) header, or too short: the header exchange failed
    // and the download ends there, as a lost header ends it.
    void headerThatIsNotTheHeaderAskedFor_data()
    {
        QTest::addColumn<sim::FaultRule>("rule");
        QTest::newRow("the next pair's header") << fault(sim::FaultKind::WrongPair, gasHeader(1, 1));
        sim::FaultRule shortData = fault(sim::FaultKind::ShortData, gasHeader(1, 1));
        shortData.keep = 13;
        QTest::newRow("short data, right CRC") << shortData;
    }

    void headerThatIsNotTheHeaderAskedFor()
    {
        QFETCH(sim::FaultRule, rule);
        SimRig rig;
        addGas(rig.model(), 1, 1, 2);
        addGas(rig.model(), 1, 2, 3);
        rig.link->faults().add(rule);
        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(rig.sentCount(command::GasHeader), 1);
        QCOMPARE(rig.sentCount(command::GasRecord), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 2), 0);
    }

    // The second visit of the download window in one run: nothing of the first download may
    // be read as a record of the second.
    void secondDownloadStartsFromNothing()
    {
        SimRig rig;
        addGas(rig.model(), 1, 1, 3, 10);
        addGas(rig.model(), 2, 2, 2, 20);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(2, 2, "id", 1), QStringLiteral("C000000021"));
        QVERIFY(rig.model().clear(1));
        addGas(rig.model(), 1, 1, 1, 30);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 1);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(2, 2), 0);
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "dosis", 0), QStringLiteral("03.0"));
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(1, 1, "dosis", 1), QString());
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(2, 2, "id", 1), QString());
        QCOMPARE(rig.comm->GET_REG_GAS_DATA(2, 2, "reloj", 0), QString());
    }

    // A presence answer with fewer data bytes than identity and version is no answer: the
    // detection fails with a communication error instead of finding a device "0000-00".
    void shortPresenceAnswerIsACommunicationFailure_data()
    {
        QTest::addColumn<int>("keep");
        QTest::newRow("no data") << 0;
        QTest::newRow("without the last identity digit") << 9;
    }

    void shortPresenceAnswerIsACommunicationFailure()
    {
        QFETCH(int, keep);
        SimRig rig;
        sim::FaultRule rule = fault(sim::FaultKind::ShortData, {.command = std::uint8_t(4)});
        rule.keep = keep;
        rig.link->faults().add(rule);
        QVERIFY(!rig.comm->CORVAN_DETECT());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
        QVERIFY(rig.comm->CORVAN_DETECT());
        QCOMPARE(rig.comm->GET_ID(), QStringLiteral("1000-01"));
    }

    // Short answers of the single-exchange members fail as a lost answer does (error 2).
    void shortAnswerOfAMemberIsACommunicationFailure_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("clock read") << int(command::ReadClock);
        QTest::newRow("keys read") << int(command::ReadKeys);
        QTest::newRow("memory doses read") << int(command::ReadMemoryDoses);
        QTest::newRow("gas record add") << int(command::AddGasRecord);
    }

    void shortAnswerOfAMemberIsACommunicationFailure()
    {
        QFETCH(int, command);
        SimRig rig;
        sim::FaultRule rule = fault(sim::FaultKind::ShortData, {.command = std::uint8_t(command)});
        rule.keep = 0;
        rig.link->faults().add(rule);
        bool ok = false;
        switch (command) {
        case command::ReadClock: ok = rig.comm->CORVAN_READ_RTC(); break;
        case command::ReadKeys: ok = rig.comm->CORVAN_READ_USERS(); break;
        case command::ReadMemoryDoses: ok = rig.comm->CORVAN_READ_MEM_DOSIS(1); break;
        default: ok = rig.comm->CORVAN_ADD_REG_GAS(1, 1, 0, QStringLiteral("1.0"), QString()); break;
        }
        QVERIFY(!ok);
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
    }

    // A table read answered for another mode, for another table, or with another record, is a
    // failed exchange (error 2), and the table holds nothing of an earlier read. (A count answer
    // is checked on its mode only: test_transfer_loops reads past another byte 1.)
    void misplacedTableAnswers_data()
    {
        QTest::addColumn<int>("storage");
        QTest::addColumn<sim::FaultRule>("rule");
        // WrongPair answers (1,3) for (2,1): another mode.
        QTest::newRow("count of another mode")
            << 3 << fault(sim::FaultKind::WrongPair, {.command = std::uint8_t(command::DoseRecordCount)});
        QTest::newRow("record of another table")
            << 2 << fault(sim::FaultKind::WrongPair,
                          {.command = std::uint8_t(command::ReadDoseRecord), .record = 0});
        QTest::newRow("the next record")
            << 2 << fault(sim::FaultKind::WrongRecord,
                          {.command = std::uint8_t(command::ReadDoseRecord), .record = 0});
    }

    void misplacedTableAnswers()
    {
        QFETCH(int, storage);
        QFETCH(sim::FaultRule, rule);
        const auto alm = std::uint8_t(storage);
        SimRig rig;
        for (int i = 0; i < 3; ++i) {
            sim::TableRecord r;
            r.code = *sim::codeFromText(QStringLiteral("LOTE%1").arg(i));
            r.dose = std::uint8_t(10 + i);
            QVERIFY(rig.model().addTableRecord(1, 2, r));
        }
        sim::TableRecord other;
        other.code = *sim::codeFromText(QStringLiteral("BARRICA"));
        QVERIFY(rig.model().addTableRecord(1, 3, other));
        QVERIFY(rig.comm->CORVAN_READ_REG_DOSIS(1, alm));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, alm, "id", 0),
                 storage == 2 ? QStringLiteral("LOTE0     ") : QStringLiteral("BARRICA   "));
        rig.link->faults().add(rule);
        QVERIFY(!rig.comm->CORVAN_READ_REG_DOSIS(1, alm));
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(2));
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, alm, "id", 2), QString());
        QCOMPARE(rig.comm->GET_REG_DOSIS_DATA(1, alm, "id", 0), QString());
    }
};

QTEST_MAIN(TestAnswerChecks)
#include "test_answer_checks.moc"
