// SPDX-License-Identifier: GPL-3.0-or-later
// Every member of CorvanComm once over a pseudo-terminal: the real serial component, our
// framing, and corvan-sim playing the device.
#include "SimProcess.h"

#include "progress/CorvanCommForm.h"

#include <corvan/CorvanComm.h>

#include <QtTest>

using namespace corvan::testing;

namespace {

// Drives one CorvanComm object against one simulator started for the whole run, and compares what
// it reads with this scenario or with what a test wrote before. Qt Test runs the slots from top to
// bottom, and both the device and the object keep their state between them, so a written identity
// or clock stays in force, and the test that stops the simulator has to come last. The checks
// repeat the scenario's values: change both together.
const QByteArray kScenario = R"({
  "identity": "4321-09",
  "firmware": "10.2",
  "clock": "2020-05-06 07:08:09",
  "clockRuns": false,
  "keys": ["1234", "0007", "9999"],
  "memoryDoses": {"3": ["050", "075", "100", "125", "150", "175", "200", "225", "250", "255"]},
  "lots": {"1": [{"code": "AÑADA'09", "dose": "12.5", "total": 30, "parcial_gas": 2}]},
  "barrels": {"2": {"generate": 120, "seed": 4}},
  "gasLog": {
    "1,2": {"generate": 150, "seed": 2, "from": "2025-12-31 23:00:00"},
    "3,3": [{"dose": "125", "operator": 16, "time": "2025-12-31 23:59:59", "code": "Café'1"}],
    "5,1": [{"dose": "00.5", "operator": 1, "time": "2026-01-01 00:00:00"}]
  }
})";

// UTC keeps the host's time zone and its summer time out of the comparisons.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

class TestLinkPty : public QObject
{
    Q_OBJECT

    IsolatedSettings settings;
    SimProcess sim;
    // Declared last so that it is destroyed first, before the simulator and the settings folder.
    std::unique_ptr<CorvanComm> comm;

private slots:
    // The order matters: the simulator must be up and its port in the settings before CorvanComm
    // is made.
    void initTestCase()
    {
        QVERIFY2(sim.start(kScenario), qPrintable(sim.errorText()));
        sim.configurePort();
        corvan::CorvanCommForm::setClearingPause(10);
        comm = std::make_unique<CorvanComm>();
    }

    void detection()
    {
        QVERIFY(comm->CORVAN_DETECT());
        QCOMPARE(comm->GET_ID(), QStringLiteral("4321-09"));
        QCOMPARE(comm->GET_VER(), QStringLiteral("10.2"));
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(corvan::linkProblem(), QString());
    }

    // The scenario stops the clock, so times can be compared to the second. After the write, the
    // time is checked once as the object holds it and once more after a new read from the device.
    void clock()
    {
        QVERIFY(comm->CORVAN_READ_RTC());
        QCOMPARE(comm->GET_RTC(), at(2020, 5, 6, 7, 8, 9));
        QVERIFY(comm->CORVAN_WRITE_RTC(at(2009, 3, 29, 14, 5, 9)));
        QCOMPARE(comm->GET_RTC(), at(2009, 3, 29, 14, 5, 9));
        QVERIFY(comm->CORVAN_READ_RTC());
        QCOMPARE(comm->GET_RTC(), at(2009, 3, 29, 14, 5, 9));
    }

    void keys()
    {
        QVERIFY(comm->CORVAN_READ_USERS());
        QCOMPARE(comm->GET_USER(1), QStringLiteral("1234"));
        QCOMPARE(comm->GET_USER(2), QStringLiteral("0007"));
        // The scenario gives three keys; a user without one reads as four zeros.
        QCOMPARE(comm->GET_USER(16), QStringLiteral("0000"));
        // The empty entry fills position 0, so that position i holds the key of user i. Keys are
        // padded to four digits: user 16 gets 16 * 11 = 176, read as 0176.
        QStringList keys{QString()};
        for (int i = 1; i <= 16; ++i)
            keys << QString::number(i * 11);
        QVERIFY(comm->CORVAN_WRITE_USERS(keys));
        QCOMPARE(comm->GET_USER(1), QStringLiteral("0011"));
        QCOMPARE(comm->GET_USER(16), QStringLiteral("0176"));
    }

    void identityWrite()
    {
        QVERIFY(comm->CORVAN_WRITE_ID(QStringLiteral("5555-66")));
        // Detecting again fetches the identity from the device, which shows that the write arrived
        // there.
        QVERIFY(comm->CORVAN_DETECT());
        QCOMPARE(comm->GET_ID(), QStringLiteral("5555-66"));
    }

    void memoryDoses()
    {
        QVERIFY(comm->CORVAN_READ_MEM_DOSIS(3));
        // Positions count from 0: the scenario's fourth value is 125 and its tenth is 255.
        QCOMPARE(comm->GET_REG_DOSIS_DATA(3, 1, "dosis", 3), QStringLiteral("125"));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(3, 1, "dosis", 9), QStringLiteral("255"));
        const QStringList doses{"01.0", "02.0", "03.0", "04.0", "05.0", "06.0", "07.0", "08.0", "09.0", "12.5"};
        QVERIFY(comm->CORVAN_WRITE_MEM_DOSIS(1, doses));
        QVERIFY(comm->CORVAN_READ_MEM_DOSIS(1));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(1, 1, "dosis", 9), QStringLiteral("12.5"));
    }

    void doseTables()
    {
        QVERIFY(comm->CORVAN_READ_REG_DOSIS(1, 2));
        QCOMPARE(comm->GET_REG_DOSIS_TOTAL(1, 2), 1);
        // Codes come back padded with blanks to ten characters, two of them here. The Ñ and the
        // apostrophe check that such characters survive the trip.
        QCOMPARE(comm->GET_REG_DOSIS_DATA(1, 2, "id", 0), QStringLiteral("AÑADA'09  "));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(1, 2, "total", 0), QStringLiteral("30"));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(1, 2, "parcial_gas", 0), QStringLiteral("2"));
        QVERIFY(comm->CORVAN_READ_REG_DOSIS(2, 3));
        QCOMPARE(comm->GET_REG_DOSIS_TOTAL(2, 3), 120);
        // The last of 120 generated lots is at position 119, while the generated codes count from
        // 1.
        QCOMPARE(comm->GET_REG_DOSIS_DATA(2, 3, "id", 119), QStringLiteral("0000000120"));

        // The three lists run in parallel: position 1 is the lot 0000LOTE02 with dose 20.0 and
        // total 6, as the checks below read it.
        QVERIFY(comm->CORVAN_WRITE_REG_DOSIS(4, 2, 1, {"10.0", "20.0"}, {"0000LOTE01", "0000LOTE02"}, {"5", "6"}));
        QVERIFY(comm->CORVAN_READ_REG_DOSIS(4, 2));
        QCOMPARE(comm->GET_REG_DOSIS_TOTAL(4, 2), 2);
        QCOMPARE(comm->GET_REG_DOSIS_DATA(4, 2, "id", 1), QStringLiteral("0000LOTE02"));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(4, 2, "total", 1), QStringLiteral("6"));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(4, 2, "dosis", 1), QStringLiteral("20.0"));
    }

    void gasLog()
    {
        QVERIFY(comm->CORVAN_ADD_REG_GAS(2, 1, 4, QStringLiteral("07.5"), QStringLiteral("")));
        // Downloaded after the addition, so the single record of log 2,1, which the scenario
        // leaves out, is the one just added.
        QVERIFY(comm->CORVAN_DOWNLOAD_REG_GAS());
        QCOMPARE(comm->GET_REG_GAS_TOTAL(1, 2), 150);
        QCOMPARE(comm->GET_REG_GAS_TOTAL(2, 1), 1);
        QCOMPARE(comm->GET_REG_GAS_TOTAL(3, 3), 1);
        QCOMPARE(comm->GET_REG_GAS_TOTAL(5, 1), 1);
        QCOMPARE(comm->GET_REG_GAS_DATA(2, 1, "dosis", 0), QStringLiteral("07.5"));
        // The 4 passed to CORVAN_ADD_REG_GAS reads back as operator 5, while the 16 in the
        // scenario reads back as 16.
        QCOMPARE(comm->GET_REG_GAS_DATA(2, 1, "operador", 0), QStringLiteral("5"));
        QCOMPARE(comm->GET_REG_GAS_DATA(3, 3, "id", 0), QStringLiteral("Café'1    "));
        QCOMPARE(comm->GET_REG_GAS_DATA(3, 3, "operador", 0), QStringLiteral("16"));
        QCOMPARE(comm->GET_REG_GAS_DATA(3, 3, "reloj", 0), QStringLiteral("2025-12-31 23:59:59"));
        QCOMPARE(comm->GET_REG_GAS_DATA(5, 1, "reloj", 0), QStringLiteral("2026-01-01 00:00:00"));
        // The generated times start an hour before the new year; only the start of the last one is
        // compared, so it may fall on any of the first nine days of January.
        QVERIFY(comm->GET_REG_GAS_DATA(1, 2, "reloj", 149).startsWith(QStringLiteral("2026-01-0")));

        QVERIFY(comm->CORVAN_INIT_REG_GAS(1));
        QVERIFY(comm->CORVAN_DOWNLOAD_REG_GAS());
        // Goes through all 15 logs: the four that held records must now be empty, and the other
        // eleven still are.
        for (int op = 1; op <= 5; ++op)
            for (int alm = 1; alm <= 3; ++alm)
                QCOMPARE(comm->GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm)), 0);
    }

    // A failed detection must also drop the identity read before, so GET_ID gives zeros and not
    // 5555-66.
    void deviceGoneFailsWithCommunicationError()
    {
        sim.stop();
        QVERIFY(!comm->CORVAN_DETECT());
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(2));
        QCOMPARE(comm->GET_ID(), QStringLiteral("0000-00"));
    }
};

// QTEST_MAIN creates the application before the test object, so the settings folder, a member
// here, comes after the application but still before CorvanComm, which initTestCase makes.
QTEST_MAIN(TestLinkPty)
#include "test_link_pty.moc"
