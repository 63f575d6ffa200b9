// SPDX-License-Identifier: GPL-3.0-or-later
// The error model, detection and the single-exchange members, against a scripted link that
// records the exact conversation with the component.
#include "ScriptedLink.h"

#include "class/LibraryState.h"
#include "exchange/Exchange.h"

#include <corvan/CorvanComm.h>

#include <QtTest>

#include <type_traits>

using namespace corvan;
using namespace corvan::testing;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Taking int rather than char lets callers list values above 127, such as 255, without a narrowing
// error; the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The clock answer of Sunday 2009-03-29 14:05:09.
frame::Answer clockAnswer(std::uint8_t code)
{
    // Seconds, minutes, hours, weekday, day, month and two-digit year come first, in BCD: 0x14 is
    // 14 hours, not 20, and weekday 01 is Sunday. The caller picks the code because the tests use
    // this block both as the answer to a read (22) and to a write (21).
    return answer(code, bytes({0x09, 0x05, 0x14, 0x01, 0x29, 0x03, 0x09, 0x13, 0}));
}

// The first key sits in the first two bytes, low byte first, one decimal digit per half byte:
// 0x34, 0x12 reads back as "1234". Code 24 answers both the reading and the writing of keys.
frame::Answer keysAnswer(int firstKeyLow, int firstKeyHigh)
{
    QByteArray data(33, '\0');
    data[0] = char(firstKeyLow);
    data[1] = char(firstKeyHigh);
    return answer(24, data);
}

// Gives 17 entries so that key n sits at index n. Keys 2 to 16 are their own number padded to four
// digits, "0002" to "0016", which leaves only the first key for a test to vary.
QStringList sixteenKeys(const QString& first)
{
    QStringList keys{QString()};   // index 0 is not read
    keys << first;
    for (int i = 2; i <= 16; ++i)
        keys << QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
    return keys;
}

} // namespace

class TestCorvanComm : public QObject
{
    Q_OBJECT

private:
    // Points to the link of the latest installScriptedLink(). Tests that install a second link
    // overwrite it, and this class does not delete it.
    ScriptedLink* link = nullptr;
    std::unique_ptr<CorvanComm> comm;

    // A fresh object on a fresh scripted link; the error code left by an earlier test goes.
    void fresh()
    {
        // The link has to be installed first, because the constructor of CorvanComm already
        // configures it.
        link = installScriptedLink();
        comm = std::make_unique<CorvanComm>();
        // Drops the configuration calls made by the constructor, so that a test compares only the
        // conversation it causes itself.
        link->calls.clear();
    }

private slots:
    // The class holds no data of its own (the state is the thread's): a program built against
    // an older header allocates it the same, and every member it calls is still exported
    // (tests/install/exportados.txt).
    void classStaysEmpty()
    {
        struct Empty
        {
        };
        QCOMPARE(sizeof(CorvanComm), sizeof(Empty));
        QVERIFY(std::is_standard_layout_v<CorvanComm>);
        QVERIFY(!std::is_polymorphic_v<CorvanComm>);
    }

    // QtTest runs this after each test and each data row, also when one has failed, so a scripted
    // factory does not stay installed for the next.
    void cleanup() { resetLinkFactory(); }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("No Error.");
        QTest::newRow("1") << 1 << QStringLiteral("Error en el formato de los argumentos.");
        QTest::newRow("2") << 2 << QStringLiteral("Error de Comunicación.");
        QTest::newRow("3") << 3 << QStringLiteral("Error en los datos recibidos.");
        QTest::newRow("4") << 4 << QStringLiteral("Operación cancelada por el usuario.");
        // Codes without a text give an empty string rather than a general message; 255 covers the
        // top of the uint8_t range.
        QTest::newRow("5") << 5 << QString();
        QTest::newRow("8") << 8 << QString();
        QTest::newRow("255") << 255 << QString();
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        fresh();
        const QString got = comm->DESCRIPTOR_ERROR(std::uint8_t(code));
        QCOMPARE(got, text);
        QCOMPARE(got.isEmpty(), text.isEmpty());
    }

    void creationSetsUpTheLink()
    {
        // Does not use fresh(), which would clear the very calls that are compared here.
        link = installScriptedLink();
        CorvanComm c;
        QCOMPARE(link->calls, (QStringList{"ConfigC(2)", "ConfigA(3,115200)", "ConfigB(04,20)"}));
    }

    void detectionStoresIdentityAndVersionOnce_data()
    {
        QTest::addColumn<QByteArray>("identity");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ver");
        QTest::newRow("digits") << bytes({1, 2, 3, 4, 5, 6}) << bytes({1, 5}) << "1234-56" << "1.5";
        // Each identity byte is one hexadecimal digit, with a dash after the fourth: 1, 2, 3, 10,
        // 5, 6 gives "123A-56".
        QTest::newRow("hex digit") << bytes({1, 2, 3, 10, 5, 6}) << bytes({1, 5}) << "123A-56" << "1.5";
        // The major version is shown by its hexadecimal digits: 0x10 gives "10", not "16".
        QTest::newRow("two-digit major") << bytes({9, 8, 7, 6, 5, 4}) << bytes({0x10, 2}) << "9876-54" << "10.2";
    }
    void detectionStoresIdentityAndVersionOnce()
    {
        QFETCH(QByteArray, identity);
        QFETCH(QByteArray, version);
        QFETCH(QString, id);
        QFETCH(QString, ver);
        fresh();
        link->replies = {presence(identity, version)};
        QVERIFY(comm->CORVAN_DETECT());
        // Only the first four calls are compared: the presence check, then code, length and extra
        // data of the answer, in that order.
        QCOMPARE(link->calls.mid(0, 4),
                 (QStringList{"CheckDevice", "AnswerCode", "AnswerLength", "AnswerExtra"}));
        // The getter hands out the stored identity once; the second call finds the placeholder
        // "0000-00". The version below behaves the same way.
        QCOMPARE(comm->GET_ID(), id);
        QCOMPARE(comm->GET_ID(), QStringLiteral("0000-00"));
        QCOMPARE(comm->GET_VER(), ver);
        QCOMPARE(comm->GET_VER(), QStringLiteral("0.0"));
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
    }

    void noDeviceRecordsCommunicationErrorAndRefusesUntilRead()
    {
        fresh();
        link->replies = {std::nullopt};
        QVERIFY(!comm->CORVAN_DETECT());
        // Without an answer the link is reset, and no part of an answer is asked for.
        QCOMPARE(link->calls, (QStringList{"CheckDevice", "ResetLink"}));
        link->calls.clear();
        // A good reply is now waiting, yet the next detection must fail without touching the link,
        // because error 2 is still pending. The reply stays queued for the last detection.
        link->replies = {presence()};
        QVERIFY(!comm->CORVAN_DETECT());
        QVERIFY(link->calls.isEmpty());
        // Reading the code also clears it: the first call gives 2, the second 0, and only then is
        // a detection let through again.
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(2));
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
        QVERIFY(comm->CORVAN_DETECT());
    }

    void presenceAnswerWithAnotherCodeLeavesNoError()
    {
        fresh();
        link->replies = {presence()};
        QVERIFY(comm->CORVAN_DETECT());
        // The 9s in this answer would show up in the identity if it were stored in spite of its
        // code. The getter below must still give the identity of the first detection.
        link->replies = {answer(21, bytes({0x43, 0, 1, 5, 9, 9, 9, 9, 9, 9}))};
        QVERIFY(!comm->CORVAN_DETECT());
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(comm->GET_ID(), QStringLiteral("1234-56"));
    }

    void newObjectClearsErrorIdentityAndVersionButKeepsFetchedData()
    {
        fresh();
        // One reply is used per exchange, in this order: keys for the read, a presence for the
        // first detection, silence for the second.
        link->replies = {keysAnswer(0x34, 0x12), presence(), std::nullopt};
        QVERIFY(comm->CORVAN_READ_USERS());
        QVERIFY(comm->CORVAN_DETECT());
        QVERIFY(!comm->CORVAN_DETECT());   // error 2 pending; identity still stored

        link = installScriptedLink();
        CorvanComm second;
        QCOMPARE(second.CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(second.GET_ID(), QStringLiteral("0000-00"));
        QCOMPARE(second.GET_VER(), QStringLiteral("0.0"));
        // The keys were fetched through the first object, so they are held outside it and outlive
        // the creation of another. Code that needs an empty key table cannot get one by building a
        // new object.
        QCOMPARE(second.GET_USER(1), QStringLiteral("1234"));
    }

    void clockReadAndGetOnce()
    {
        fresh();
        link->replies = {clockAnswer(22)};
        QVERIFY(comm->CORVAN_READ_RTC());
        QCOMPARE(link->requestCalls(),
                 (QStringList{"BeginRequest(2)", "PutByte(22)", "PutByte(1)", "SendRequest(1,22)"}));
        QCOMPARE(comm->GET_RTC(), at(2009, 3, 29, 14, 5, 9));
        // Once the clock has been handed out, the getter returns 1899-12-30 00:00:00 as its
        // "nothing held" value.
        QCOMPARE(comm->GET_RTC(), at(1899, 12, 30, 0, 0, 0));
    }

    void clockReadRefusedWhileErrorPendingKeepsOldClock()
    {
        fresh();
        // The second reply makes the detection fail, which leaves the pending error that blocks
        // the next clock read.
        link->replies = {clockAnswer(22), std::nullopt};
        QVERIFY(comm->CORVAN_READ_RTC());
        QVERIFY(!comm->CORVAN_DETECT());
        link->calls.clear();
        QVERIFY(!comm->CORVAN_READ_RTC());
        QVERIFY(link->calls.isEmpty());
        // The refused read must not discard the clock fetched before it; that one can still be
        // collected once.
        QCOMPARE(comm->GET_RTC(), at(2009, 3, 29, 14, 5, 9));
        QCOMPARE(comm->GET_RTC(), at(1899, 12, 30, 0, 0, 0));
    }

    void clockWriteSendsBcdBlock()
    {
        fresh();
        link->replies = {clockAnswer(21)};
        QVERIFY(comm->CORVAN_WRITE_RTC(at(2009, 3, 29, 14, 5, 9)));
        // The seven bytes are seconds, minutes, hours, weekday, day, month and year in BCD. Sunday
        // goes out as 01, whereas QDate::dayOfWeek() counts it as 7, so the weekday cannot be
        // passed on as Qt gives it.
        QCOMPARE(link->requestCalls(),
                 (QStringList{"BeginRequest(8)", "PutByte(21)", "PutBytes(09 05 14 01 29 03 09,7)",
                              "PutByte(1)", "SendRequest(0,21)"}));
        QCOMPARE(comm->GET_RTC(), at(2009, 3, 29, 14, 5, 9));
    }

    void identityWriteSendsDigits()
    {
        fresh();
        link->replies = {answer(25, bytes({255}))};
        QVERIFY(comm->CORVAN_WRITE_ID(QStringLiteral("1234-56")));
        // The dash is dropped and each digit travels as a byte of its own, so "1234-56" becomes 01
        // 02 03 04 05 06.
        QCOMPARE(link->requestCalls(),
                 (QStringList{"BeginRequest(6)", "PutByte(25)", "PutBytes(01 02 03 04 05 06,6)",
                              "SendRequest(0,25)"}));
        QCOMPARE(comm->GET_ID(), QStringLiteral("0000-00"));   // a detection fetches the new one
    }

    void keysWriteIsAnsweredWithTheKeysHeld()
    {
        fresh();
        // The answer holds 5678 while 1234 is sent, so the getter shows which of the two was kept.
        link->replies = {keysAnswer(0x78, 0x56)};
        QVERIFY(comm->CORVAN_WRITE_USERS(sixteenKeys(QStringLiteral("1234"))));
        QCOMPARE(link->requestCalls().mid(0, 2), (QStringList{"BeginRequest(33)", "PutByte(23)"}));
        // Keys are sent low byte first: "1234" as 34 12, "0002" as 02 00, "0003" as 03 00.
        QVERIFY(link->requestCalls().at(2).startsWith("PutBytes(34 12 02 00 03 00"));
        QCOMPARE(link->requestCalls().at(3), QStringLiteral("SendRequest(1,23)"));
        QCOMPARE(comm->GET_USER(1), QStringLiteral("5678"));   // the device's answer wins
        // Valid positions run from 1 to 16; 0 and 17 test the value just outside each end.
        QCOMPARE(comm->GET_USER(0), QStringLiteral("No data"));
        QCOMPARE(comm->GET_USER(17), QStringLiteral("No data"));
    }

    // Arguments that cannot be converted record error 1 and send nothing.
    void refusedArguments_data()
    {
        QTest::addColumn<int>("member");
        QTest::newRow("key not a number") << 0;
        QTest::newRow("identity letter") << 1;
        QTest::newRow("memory dose too big") << 2;
        QTest::newRow("memory doses missing") << 3;
        QTest::newRow("gas record dose") << 4;
        QTest::newRow("clock invalid") << 5;
    }
    void refusedArguments()
    {
        QFETCH(int, member);
        fresh();
        link->replies = {presence(), presence()};
        QStringList doses;
        for (int i = 0; i < 10; ++i)
            doses << QStringLiteral("01.0");
        // Starts as true, so a row that reached no case would fail the check after the switch.
        bool result = true;
        switch (member) {
        // The letter a would fit in a half byte, but a key takes decimal digits, so the text is
        // refused rather than sent as hexadecimal.
        case 0: result = comm->CORVAN_WRITE_USERS(sixteenKeys(QStringLiteral("12a4"))); break;
        case 1: result = comm->CORVAN_WRITE_ID(QStringLiteral("12a4-56")); break;
        // Doses in this mode are sent in tenths in one byte: 25.5 is 255 and still fits, 25.6
        // would be 256 and does not.
        case 2: doses[9] = QStringLiteral("25.6"); result = comm->CORVAN_WRITE_MEM_DOSIS(1, doses); break;
        // Leaves nine doses; the member needs all ten and does not fill in the missing one.
        case 3: doses.removeLast(); result = comm->CORVAN_WRITE_MEM_DOSIS(1, doses); break;
        case 4: result = comm->CORVAN_ADD_REG_GAS(1, 2, 0, QStringLiteral("x"), QStringLiteral("0000000001")); break;
        case 5: result = comm->CORVAN_WRITE_RTC(QDateTime()); break;
        }
        QVERIFY(!result);
        QVERIFY(link->calls.isEmpty());
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(1));
    }

    // What each single-exchange member does with each failure: its result is false, and
    // the error code and whether the link was reset follow the member's own table.
    void failureTable_data()
    {
        QTest::addColumn<int>("member");
        QTest::addColumn<int>("fault");   // 0 BeginRequest false, 1 no answer, 2 other code, 3 bad data
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("reset");
        const char* names[] = {"read clock", "read keys", "write keys", "write clock", "write id",
                               "read doses", "write doses", "add gas record"};
        // Expected [member][fault]: code, reset; -1 marks a fault the member cannot meet.
        const int codes[8][4] = {{0, 2, 0, 3}, {0, 2, 0, -1}, {0, 2, 0, -1}, {2, 2, 2, 3},
                                 {2, 2, 2, -1}, {0, 2, 0, -1}, {0, 2, 0, -1}, {0, 2, 0, -1}};
        // Reading and writing the clock differ on bad data: both record error 3, but only the
        // write resets the link. Entries whose code is -1 are placeholders and are not used.
        const bool resets[8][4] = {{false, true, false, false}, {false, true, false, false},
                                   {false, true, false, false}, {true, true, true, true},
                                   {true, true, true, false}, {false, true, false, false},
                                   {false, true, false, false}, {false, true, false, false}};
        const char* faults[] = {"refused", "no answer", "other code", "bad data"};
        // Of the 32 combinations the six marked -1 are left out, which gives 26 rows.
        for (int m = 0; m < 8; ++m)
            for (int f = 0; f < 4; ++f)
                if (codes[m][f] >= 0)
                    QTest::addRow("%s, %s", names[m], faults[f]) << m << f << codes[m][f] << resets[m][f];
    }
    void failureTable()
    {
        QFETCH(int, member);
        QFETCH(int, fault);
        QFETCH(int, code);
        QFETCH(bool, reset);
        fresh();
        // Answer code each member waits for, indexed by member. Writing keys waits for 24, the
        // code of the key read, not for the 23 it sends.
        const std::uint8_t expected[] = {22, 24, 24, 21, 25, 37, 36, 50};
        // Code 21 is foreign to every member but the clock write, which waits for exactly that one
        // and so gets 22.
        const std::uint8_t other = member == 3 ? 22 : 21;
        switch (fault) {
        case 0: link->beginResults = {false}; break;
        case 1: link->replies = {std::nullopt}; break;
        // Bytes of 0x01 are valid BCD, so for the clock it is the code, not the content, that gets
        // the answer refused.
        case 2: link->replies = {answer(other, QByteArray(40, '\x01'))}; break;
        // The code is the right one, but 0xAA is not BCD, as both halves exceed 9. The table gives
        // this case only to the clock members.
        case 3: link->replies = {answer(expected[member], QByteArray(40, '\xAA'))}; break;
        }
        QStringList doses;
        for (int i = 0; i < 10; ++i)
            doses << QStringLiteral("01.0");
        bool result = true;
        switch (member) {
        case 0: result = comm->CORVAN_READ_RTC(); break;
        case 1: result = comm->CORVAN_READ_USERS(); break;
        case 2: result = comm->CORVAN_WRITE_USERS(sixteenKeys(QStringLiteral("1111"))); break;
        case 3: result = comm->CORVAN_WRITE_RTC(at(2020, 1, 1, 0, 0, 0)); break;
        case 4: result = comm->CORVAN_WRITE_ID(QStringLiteral("1234-56")); break;
        case 5: result = comm->CORVAN_READ_MEM_DOSIS(1); break;
        case 6: result = comm->CORVAN_WRITE_MEM_DOSIS(1, doses); break;
        case 7: result = comm->CORVAN_ADD_REG_GAS(1, 2, 0, QStringLiteral("12.5"), QStringLiteral("LOTE000001")); break;
        }
        QVERIFY(!result);
        QCOMPARE(int(comm->CODIGO_ERROR()), code);
        QCOMPARE(link->calls.contains(QStringLiteral("ResetLink")), reset);
        // The filter matches part of a name, so it catches both PutByte and PutBytes.
        if (fault == 0)   // a refused request puts nothing on the link
            QCOMPARE(link->requestCalls().filter(QStringLiteral("Put")), QStringList());
        if (reset && fault == 1)   // the reset comes before the error is recorded and nothing after
            QCOMPARE(link->calls.last(), QStringLiteral("ResetLink"));
    }

    void clockAnsweredWithWriteCodeIsRefusedQuietly()
    {
        fresh();
        link->replies = {clockAnswer(21)};
        QVERIFY(!comm->CORVAN_READ_RTC());
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
        // The payload was a valid clock, so its date would appear here if it had been stored
        // before the code was checked.
        QCOMPARE(comm->GET_RTC(), at(1899, 12, 30, 0, 0, 0));
    }

    void addGasRecordStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("result");
        QTest::newRow("accepted") << 255 << true;
        // A refusal by the device is not an error: the code stays 0 and only the false result
        // tells the caller.
        QTest::newRow("refused") << 254 << false;
    }
    void addGasRecordStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, result);
        fresh();
        link->replies = {answer(50, bytes({status}))};
        // In mode 3 the dose is a whole number, so "125" goes out as 7d (125). Then come 15 as 0f
        // and the text, filled with spaces to ten bytes: "LOTE'A" gets four.
        QCOMPARE(comm->CORVAN_ADD_REG_GAS(3, 2, 15, QStringLiteral("125"), QStringLiteral("LOTE'A")), result);
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
        QCOMPARE(link->requestCalls(),
                 (QStringList{"BeginRequest(14)", "PutByte(50)", "PutByte(3)", "PutByte(2)",
                              "PutBytes(7d 0f 4c 4f 54 45 27 41 20 20 20 20,12)", "SendRequest(1,50)"}));
    }

    void memoryDosesInBothNotations_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("full barrel") << 1 << "12.5" << "25.5";
        QTest::newRow("vat") << 3 << "125" << "255";
    }
    void memoryDosesInBothNotations()
    {
        QFETCH(int, mode);
        QFETCH(QString, first);
        QFETCH(QString, last);
        fresh();
        // The first byte repeats the mode and the ten doses follow. Both rows use the same dose
        // bytes, so only the mode decides the notation: 125 reads as "12.5" in mode 1 and as "125"
        // in mode 3.
        link->replies = {answer(37, bytes({mode, 125, 1, 2, 3, 4, 5, 6, 7, 8, 255}))};
        QVERIFY(comm->CORVAN_READ_MEM_DOSIS(std::uint8_t(mode)));
        QCOMPARE(comm->GET_REG_DOSIS_TOTAL(std::uint8_t(mode), 1), 10);
        QCOMPARE(comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 1, "dosis", 0), first);
        QCOMPARE(comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 1, "dosis", 9), last);
        // Doses are indexed from 0 to 9, so 10 is the first index past the end. The field name is
        // case-sensitive, as the next check shows.
        QCOMPARE(comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 1, "dosis", 10), QStringLiteral("No data"));
        QCOMPARE(comm->GET_REG_DOSIS_DATA(std::uint8_t(mode), 1, "Dosis", 0), QStringLiteral("No data"));
    }

    void memoryDoseWriteSendsTheDoseBytes()
    {
        fresh();
        link->replies = {answer(36, bytes({255}))};
        // Each text becomes tenths in one byte: "00.5" is 05, "7" is 70 (46), "12.34" is 123 (7b)
        // with the hundredths lost, and "25.5" is 255 (ff), the largest that fits.
        QStringList doses{"00.0", "00.5", "7", "12.34", "12.5", "25.5", "1", "2", "3", "4"};
        QVERIFY(comm->CORVAN_WRITE_MEM_DOSIS(2, doses));
        QCOMPARE(link->requestCalls(),
                 (QStringList{"BeginRequest(12)", "PutByte(36)", "PutByte(2)",
                              "PutBytes(00 05 46 7b 7d ff 0a 14 1e 28,10)", "SendRequest(1,36)"}));
    }

    void memberCalledWhileTheLinkIsInUseTouchesNothing()
    {
        fresh();
        link->replies = {presence()};
        // Starts as true, so the test also fails if the callback never runs.
        bool nested = true;
        // Runs in the middle of the detection's exchange, so the clock read inside it meets a link
        // already in use. It has to return false at once, without waiting, sending or recording an
        // error.
        link->onExchange = [&] {
            QVERIFY(linkBusy());
            nested = comm->CORVAN_READ_RTC();
        };
        QVERIFY(!linkBusy());
        QVERIFY(comm->CORVAN_DETECT());
        QVERIFY(!nested);
        QVERIFY(!linkBusy());
        // BeginRequest(2) is how a clock read starts, so a count of 0 shows that the nested call
        // never reached the link.
        QCOMPARE(link->count(QStringLiteral("BeginRequest(2)")), 0);
        QCOMPARE(comm->CODIGO_ERROR(), std::uint8_t(0));
    }

    void modeTable()
    {
        // 9 is not a mode in the table, so finding it unchanged after the two refused calls shows
        // that they leave the outputs alone.
        std::uint8_t op = 9;
        std::uint8_t alm = 9;
        QVERIFY(!GetModo(13, op, alm));
        QVERIFY(!GetModo(-1, op, alm));
        QCOMPARE(op, std::uint8_t(9));
        QCOMPARE(alm, std::uint8_t(9));
        // Three storage modes for each of four operations: position 5, for example, gives
        // operation 5 / 3 + 1 = 2 and storage 5 % 3 + 1 = 3.
        for (int p = 0; p < 12; ++p) {
            QVERIFY(GetModo(p, op, alm));
            QCOMPARE(int(op), p / 3 + 1);
            QCOMPARE(int(alm), p % 3 + 1);
        }
        // The last position stands alone: operation 5 has storage mode 1 only, and 13 is already
        // refused above.
        QVERIFY(GetModo(12, op, alm));
        QCOMPARE(int(op), 5);
        QCOMPARE(int(alm), 1);
        QCOMPARE(modeLabel(3), QStringLiteral("Barrica Vacía - Dosis"));
        QCOMPARE(modeLabel(12), QStringLiteral("Purga"));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it for its meta-object code to be built.
QTEST_MAIN(TestCorvanComm)
#include "test_corvancomm.moc"
