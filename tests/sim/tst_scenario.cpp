// SPDX-License-Identifier: GPL-3.0-or-later
// Scenario files set up the whole device: values, Windows-1252 codes, generated records and
// fault rules, or fail with the entry that is wrong and leave the device as it was.
#include "LinkHelpers.h"
#include "sim/Scenario.h"
#include "sim/SimLink.h"

#include <QtTest>

using namespace corvan::sim;
using corvan::testing::answerData;
using corvan::testing::at;
using corvan::testing::bytes;
using corvan::testing::request;

namespace {


// Lets the tests write an expected record time as readable text and compare it with the raw
// counter value a GasRecord holds.
std::uint32_t secondsOf(const QString& text)
{
    return DeviceModel::secondsSince2000(at(text));
}

// Takes exactly kCodeSize bytes, because a code has no terminator to stop at. Padding spaces and
// bytes above 0x7F stay in, so a comparison covers the code as the device holds it.
QByteArray codeBytes(const Code& code)
{
    return QByteArray(reinterpret_cast<const char*>(code.data()), kCodeSize);
}

// Makes the error text optional for callers that only check success. When error is given it is set
// on success too, so no text from an earlier load is left in it.
bool load(VirtualDevice& device, const QByteArray& json, QString* error = nullptr)
{
    QString message;
    const bool ok = loadScenario(json, device, message);
    if (error)
        *error = message;
    return ok;
}

} // namespace

// Each test builds its own VirtualDevice, loads JSON into it and reads the result back through
// model() and faults(), so no test depends on another having run first. Only the code page test
// goes through a SimLink, to see the bytes an answer carries. The last test calls parseFaultRule
// directly and needs no device.
class ScenarioTest : public QObject
{
    Q_OBJECT

private slots:
    void exampleFileSetsUpTheWholeDevice()
    {
        VirtualDevice device;
        QString error;
        // CORVAN_SIM_SCENARIOS has to be a string literal supplied by the build, since it is
        // joined to the file name at compile time.
        QVERIFY2(loadScenarioFile(QStringLiteral(CORVAN_SIM_SCENARIOS "/example.json"), device, error),
                 qPrintable(error));
        const DeviceModel& m = device.model();
        QCOMPARE(m.identity(), (DeviceModel::Identity{1, 2, 3, 4, 5, 6}));
        QCOMPARE(m.firmware(), (DeviceModel::Firmware{0x10, 0x02}));
        // The clock may have moved on between the load and this line, so a window of one minute is
        // accepted instead of the exact second.
        QVERIFY(m.clock() >= at(QStringLiteral("2009-03-29 14:05:09")));
        QVERIFY(m.clock() < at(QStringLiteral("2009-03-29 14:06:09")));
        // A key takes two bytes with its last two digits first: 34 12 is key 1234. Key i starts at
        // byte 2 * i, so bytes 4 and 5, 21 43, are the third key, 4321. Byte 31 is the end of the
        // sixteenth.
        QCOMPARE(m.keyBytes()[0], std::uint8_t(0x34));
        QCOMPARE(m.keyBytes()[1], std::uint8_t(0x12));
        QCOMPARE(m.keyBytes()[4], std::uint8_t(0x21));
        QCOMPARE(m.keyBytes()[5], std::uint8_t(0x43));
        QCOMPARE(m.keyBytes()[31], std::uint8_t(0));   // keys not listed are 0000
        // The same byte means different doses: 125 is 12.5 g in mode 1 but 125 g in mode 3, which
        // counts whole grams (see dosesFollowTheMode).
        QCOMPARE(m.memoryDoses(1)[3], std::uint8_t(125));
        QCOMPARE(m.memoryDoses(3)[3], std::uint8_t(125));
        QCOMPARE(m.memoryDoses(3)[9], std::uint8_t(255));

        // The arguments are mode and storage. Storage 2 holds what the scenario lists under
        // "lots", storage 3 what it lists under "barrels".
        QCOMPARE(m.table(1, 2).size(), std::size_t(2));
        QCOMPARE(m.table(1, 2)[0].total, std::uint16_t(30));
        QCOMPARE(m.table(1, 2)[0].parcialGas, std::uint16_t(2));
        QCOMPARE(m.table(1, 2)[1].parcialGas, std::uint16_t(0));
        QCOMPARE(m.table(2, 2).size(), std::size_t(40));
        QCOMPARE(m.table(3, 3)[0].dose, std::uint8_t(180));
        // The accented letter is one byte, E9, so the text takes nine bytes and a single space
        // fills it up to ten.
        QCOMPARE(codeBytes(m.table(3, 3)[0].code), QByteArray("CUBA Caf\xE9 "));

        QCOMPARE(m.gasLog(1, 1).size(), std::size_t(1));
        // Records of storage 1 carry no code of their own. A scenario that gives them one is
        // refused, as the row "code in storage 1" below shows.
        QCOMPARE(m.gasLog(1, 1)[0].code, blankCode());
        const GasRecord& second = m.gasLog(1, 2)[1];
        QCOMPARE(second.dose, std::uint8_t(80));
        QCOMPARE(second.operatorNumber, std::uint8_t(15));
        QCOMPARE(second.seconds, secondsOf(QStringLiteral("2009-03-28 10:02:30")));
        // The literal is split after \xD1 because a hex escape takes in every hex digit that
        // follows, and the A and D of "ADA" would be read as part of it.
        QCOMPARE(codeBytes(second.code), QByteArray("A\xD1" "ADA'09  "));
        QCOMPARE(m.gasLog(2, 1).size(), std::size_t(300));

        QCOMPARE(device.faults().seed(), 42u);
        QCOMPARE(device.faults().rules().size(), std::size_t(2));
        const FaultRule& rule = device.faults().rules()[0];
        QCOMPARE(rule.kind, FaultKind::NoAnswer);
        // The conditions are optionals, so a condition that was not given differs from one given
        // as 0.
        QCOMPARE(rule.where.record, std::optional<int>(150));
        QCOMPARE(rule.where.mode, std::optional<std::uint8_t>(2));
        QCOMPARE(device.faults().rules()[1].times, kAlways);
        QCOMPARE(device.faults().rules()[1].delayMs, 50);
    }

    // Expected values are ten bytes long, filled with spaces on the right. The typographic
    // apostrophe (92), the euro sign (80) and Ÿ (9F) lie in the range 80 to 9F, where Windows-1252
    // differs from Latin-1, so a plain Latin-1 conversion would fail those rows.
    void codesAreWindows1252OnTheDevice_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("device");
        QTest::newRow("plain") << QStringLiteral("0000LOTE01") << QByteArray("0000LOTE01");
        QTest::newRow("padded") << QStringLiteral("L7") << QByteArray("L7        ");
        QTest::newRow("apostrophe") << QStringLiteral("O'HARA") << QByteArray("O'HARA    ");
        QTest::newRow("typographic apostrophe") << QStringLiteral("O\u2019HARA") << QByteArray("O\x92HARA    ");
        QTest::newRow("eñe") << QStringLiteral("AÑADA") << QByteArray("A\xD1" "ADA     ");
        QTest::newRow("accents") << QStringLiteral("éàü") << QByteArray("\xE9\xE0\xFC       ");
        QTest::newRow("euro and Ÿ") << QStringLiteral("€Ÿ") << QByteArray("\x80\x9F        ");
    }

    // Checks both directions: the scenario's UTF-8 text becomes single bytes in the device's
    // answer, and codeToText turns the stored code back into the same text.
    void codesAreWindows1252OnTheDevice()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, device);
        SimLink link;
        const QString json = QStringLiteral(R"({"barrels": {"2": [{"code": "%1", "dose": "10.0"}]}})").arg(code);
        QString error;
        QVERIFY2(loadScenario(json.toUtf8(), link.device(), error), qPrintable(error));
        QVERIFY(request(link, 4, bytes({43, 2, 3, 0, 0})));
        // The code is the first ten bytes of the record in the answer, and the dose is left out of
        // the comparison.
        QCOMPARE(answerData(link).left(10), device);
        // codeToText keeps the padding, so the expected text is filled to ten characters as well:
        // "L7" comes back with eight spaces.
        QCOMPARE(codeToText(link.model().table(2, 3)[0].code), code.leftJustified(10, QLatin1Char(' ')));
    }

    // A dose has to fit one byte. Mode 3 counts whole grams, so 255 is its top and 12.5 is
    // refused. The other modes count tenths: 12.5 becomes 125, 25.5 becomes 255, and 25.6 would
    // need 256.
    void dosesFollowTheMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("dose");
        QTest::addColumn<int>("byte");   // -1: not a dose of that mode
        QTest::newRow("12.5 g") << 1 << "12.5" << 125;
        QTest::newRow("whole grams in tenths") << 2 << "12" << 120;
        QTest::newRow("top") << 4 << "25.5" << 255;
        QTest::newRow("zero") << 5 << "00.0" << 0;
        QTest::newRow("above 25.5") << 1 << "25.6" << -1;
        QTest::newRow("hundredths") << 1 << "12.55" << -1;
        QTest::newRow("comma") << 1 << "12,5" << -1;
        QTest::newRow("vat grams") << 3 << "125" << 125;
        QTest::newRow("vat top") << 3 << "255" << 255;
        QTest::newRow("vat above 255") << 3 << "256" << -1;
        QTest::newRow("vat tenths") << 3 << "12.5" << -1;
    }

    void dosesFollowTheMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, dose);
        QFETCH(int, byte);
        VirtualDevice device;
        const QString json = QStringLiteral(R"({"memoryDoses": {"%1": ["%2"]}})").arg(mode).arg(dose);
        QString error;
        // One comparison serves both kinds of row: the load must succeed exactly when a byte is
        // expected. For a refused dose the error must hold its full path, such as
        // memoryDoses.3[0].
        QCOMPARE(load(device, json.toUtf8(), &error), byte >= 0);
        if (byte >= 0)
            QCOMPARE(device.model().memoryDoses(mode)[0], std::uint8_t(byte));
        else
            QVERIFY2(error.contains(QStringLiteral("memoryDoses.%1[0]").arg(mode)), qPrintable(error));
    }

    // The file counts operators from 1 to 16 and the record stores 0 to 15. The two times are the
    // ends of the unsigned 32-bit counter: 2000-01-01 00:00:00 is 0, and 2136-02-07 06:28:15 is
    // 4294967295 seconds later.
    void operatorsAreNumberedAsUsersSeeThem()
    {
        VirtualDevice device;
        QVERIFY(load(device, R"({"gasLog": {"1,1": [
            {"dose": "10.0", "operator": 1, "time": "2000-01-01 00:00:00"},
            {"dose": "10.0", "operator": 16, "time": "2136-02-07 06:28:15"}]}})"));
        const auto& log = device.model().gasLog(1, 1);
        QCOMPARE(log[0].operatorNumber, std::uint8_t(0));
        QCOMPARE(log[0].seconds, 0u);
        QCOMPARE(log[1].operatorNumber, std::uint8_t(15));
        QCOMPARE(log[1].seconds, 0xFFFFFFFFu);   // the last second the counter holds
    }

    // Each row has one flaw, and "where" is the piece of text the error must contain. A gasLog key
    // appears in quotes within the path because it has a comma in it.
    void badEntriesNameThemselvesAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("where");
        QTest::newRow("not JSON") << QByteArray("{") << "not JSON";
        QTest::newRow("unknown entry") << QByteArray(R"({"identiy": "1234-56"})") << "identiy";
        QTest::newRow("identity") << QByteArray(R"({"identity": "123456"})") << "identity";
        QTest::newRow("firmware") << QByteArray(R"({"firmware": "1.2.3"})") << "firmware";
        QTest::newRow("clock form") << QByteArray(R"({"clock": "29-03-2009 14:05:09"})") << "clock";
        QTest::newRow("clock before 2000") << QByteArray(R"({"clock": "1999-12-31 23:59:59"})") << "clock";
        QTest::newRow("key") << QByteArray(R"({"keys": ["12a4"]})") << "keys[0]";
        QTest::newRow("seventeen keys") << QByteArray(R"({"keys": ["1","1","1","1","1","1","1","1","1","1","1","1","1","1","1","1","1"]})") << "keys";
        // The list is empty, so there is no record to object to: the mode number itself must be
        // checked. The row "pair without a log" does the same for a mode and storage pair.
        QTest::newRow("mode 6") << QByteArray(R"({"lots": {"6": []}})") << "lots.6";
        QTest::newRow("code too long") << QByteArray(R"({"lots": {"1": [{"code": "12345678901", "dose": "1.0"}]}})") << "lots.1[0].code";
        QTest::newRow("code not in the code page") << QByteArray(R"({"barrels": {"1": [{"code": "Ω", "dose": "1.0"}]}})") << "barrels.1[0].code";
        QTest::newRow("barrel with a total") << QByteArray(R"({"barrels": {"1": [{"code": "B", "dose": "1.0", "total": 3}]}})") << "barrels.1[0]";
        QTest::newRow("pair without a log") << QByteArray(R"({"gasLog": {"5,2": []}})") << "gasLog.\"5,2\"";
        QTest::newRow("operator 0") << QByteArray(R"({"gasLog": {"1,2": [{"dose": "1.0", "operator": 0, "time": "2009-01-01 00:00:00", "code": "L"}]}})") << "gasLog.\"1,2\"[0].operator";
        QTest::newRow("operator 17") << QByteArray(R"({"gasLog": {"1,2": [{"dose": "1.0", "operator": 17, "time": "2009-01-01 00:00:00", "code": "L"}]}})") << "gasLog.\"1,2\"[0].operator";
        QTest::newRow("time before 2000") << QByteArray(R"({"gasLog": {"1,1": [{"dose": "1.0", "operator": 1, "time": "1999-12-31 23:59:59"}]}})") << "gasLog.\"1,1\"[0].time";
        QTest::newRow("code in storage 1") << QByteArray(R"({"gasLog": {"1,1": [{"dose": "1.0", "operator": 1, "time": "2009-01-01 00:00:00", "code": "L"}]}})") << "gasLog.\"1,1\"[0]";
        // One more than the longest log, since generatedTablesFillUpToTheirCapacity loads 1001
        // records. The next row does the same for a table, with 252 against 251.
        QTest::newRow("log too long") << QByteArray(R"({"gasLog": {"1,1": {"generate": 1002}}})") << "gasLog.\"1,1\".generate";
        QTest::newRow("table too long") << QByteArray(R"({"lots": {"1": {"generate": 252}}})") << "lots.1.generate";
        QTest::newRow("fault kind") << QByteArray(R"({"faults": [{"kind": "explode"}]})") << "faults[0]";
        QTest::newRow("slow without delay") << QByteArray(R"({"faults": [{"kind": "slow"}]})") << "faults[0]";
        QTest::newRow("chance above 1") << QByteArray(R"({"faults": [{"kind": "corrupt", "chance": 2}]})") << "faults[0]";
    }

    // A good scenario goes in first, so that there is something to lose. The bad one must then
    // fail without touching the identity, the lots of mode 1 or the fault rule, which would show a
    // load that applies entries as it reads them.
    void badEntriesNameThemselvesAndChangeNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, where);
        VirtualDevice device;
        QVERIFY(load(device, R"({"identity": "4321-09", "lots": {"1": [{"code": "KEEP", "dose": "1.0"}]},
                                "faults": [{"kind": "noAnswer", "exchange": 3}]})"));
        QString error;
        QVERIFY(!load(device, json, &error));
        QVERIFY2(error.contains(where), qPrintable(error));
        QCOMPARE(device.model().identity(), (DeviceModel::Identity{4, 3, 2, 1, 0, 9}));
        QCOMPARE(device.model().table(1, 2).size(), std::size_t(1));
        QCOMPARE(device.faults().rules().size(), std::size_t(1));
    }

    // Generated records depend only on the scenario text: devices a and b get the same text and
    // must hold equal logs, while c differs only in its seed and must not.
    void generatedLogsRepeatWithTheirSeed()
    {
        const QByteArray seven = R"({"lots": {"1": [{"code": "L1", "dose": "1.0"}, {"code": "L2", "dose": "2.0"}]},
                                     "gasLog": {"1,2": {"generate": 300, "seed": 7, "from": "2009-01-01 08:00:00", "every": 60}}})";
        VirtualDevice a, b, c;
        QVERIFY(load(a, seven));
        QVERIFY(load(b, seven));
        // QByteArray::replace changes the object it is called on, so it works on a copy. The
        // searched text must match the spacing in the scenario above, or nothing is replaced and c
        // equals a.
        QVERIFY(load(c, QByteArray(seven).replace("\"seed\": 7", "\"seed\": 8")));
        const auto& log = a.model().gasLog(1, 2);
        QCOMPARE(log.size(), std::size_t(300));
        QVERIFY(log == b.model().gasLog(1, 2));
        QVERIFY(log != c.model().gasLog(1, 2));

        QCOMPARE(log.front().seconds, secondsOf(QStringLiteral("2009-01-01 08:00:00")));
        QSet<QByteArray> codes;
        QSet<int> operators;
        for (std::size_t i = 0; i < log.size(); ++i) {
            // Times must rise strictly, since equal neighbours would mean that two records share a
            // second. The first record has no predecessor and was compared with "from" above.
            if (i > 0)
                QVERIFY(log[i].seconds > log[i - 1].seconds);
            QVERIFY(log[i].operatorNumber <= 15);
            operators.insert(log[i].operatorNumber);
            codes.insert(codeBytes(log[i].code));
        }
        // Codes come from the mode's lot table.
        QCOMPARE(codes, (QSet<QByteArray>{"L1        ", "L2        "}));
        // The range check alone would also pass if every record had the same operator.
        QVERIFY(operators.size() > 1);
    }

    // Loads the largest counts that are accepted, 251 records in a table and 1001 in a log. One
    // more of either is refused in badEntriesNameThemselvesAndChangeNothing.
    void generatedTablesFillUpToTheirCapacity()
    {
        VirtualDevice device;
        QVERIFY(load(device, R"({"lots": {"4": {"generate": 251, "seed": 1}},
                                "barrels": {"4": {"generate": 251}},
                                "gasLog": {"4,3": {"generate": 1001}}})"));
        const auto& lots = device.model().table(4, 2);
        QCOMPARE(lots.size(), std::size_t(251));
        QCOMPARE(codeBytes(lots[0].code), QByteArray("000000LOT1"));
        for (const auto& lot : lots)
            QVERIFY(lot.parcialGas <= lot.total);
        // Generated barrel codes are running numbers that start at 1 and are filled with zeros to
        // ten digits, so index 250 holds 0000000251.
        QCOMPARE(codeBytes(device.model().table(4, 3)[250].code), QByteArray("0000000251"));
        QCOMPARE(device.model().gasLog(4, 3).size(), std::size_t(1001));
        const LogHeader h = device.model().logHeader(4, 3);
        // The header's positions count bytes, not records: 1001 records of 16 bytes put write
        // 16016 beyond read.
        QCOMPARE(h.write - h.read, 1001u * 16);
    }

    void faultRulesReadEveryField()
    {
        FaultRule rule;
        QString error;
        QVERIFY2(parseFaultRule(QJsonDocument::fromJson(R"({"kind": "short", "exchange": 4, "after": 2,
                 "command": 41, "mode": 1, "storage": 3, "record": 7, "times": 2, "chance": 0.5,
                 "keep": 3})").object(), rule, error), qPrintable(error));
        QCOMPARE(rule.kind, FaultKind::Short);
        QCOMPARE(rule.where.exchange, std::optional<int>(4));
        QCOMPARE(rule.where.after, std::optional<int>(2));
        QCOMPARE(rule.where.command, std::optional<std::uint8_t>(41));
        QCOMPARE(rule.where.storage, std::optional<std::uint8_t>(3));
        QCOMPARE(rule.where.record, std::optional<int>(7));
        QCOMPARE(rule.times, 2);
        QCOMPARE(rule.chance, 0.5);
        QCOMPARE(rule.keep, std::optional<int>(3));

        // The same rule object is used again on purpose. It still holds command 41 and times 2
        // from the first parse, so the checks below also show that parsing leaves nothing of the
        // earlier rule behind.
        QVERIFY(parseFaultRule(QJsonDocument::fromJson(R"({"kind": "wrongCode", "code": 99})").object(),
                               rule, error));
        QCOMPARE(rule.code, std::optional<std::uint8_t>(99));
        QCOMPARE(rule.times, 1);   // once unless told
        QVERIFY(!rule.where.command);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The .moc file
// has to follow because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ScenarioTest)
#include "tst_scenario.moc"
