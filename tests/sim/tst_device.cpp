// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual device answers every command of docs/protocol.md, driven through the in-process
// link with the link operations the library uses.
#include "LinkHelpers.h"
#include "sim/SimLink.h"

#include <QtTest>

#include <memory>

using namespace corvan::sim;
using corvan::testing::answerData;
using corvan::testing::at;
using corvan::testing::bytes;
using corvan::testing::request;

namespace {


// The tests send request bodies byte by byte to a device model in memory, then compare the code,
// length and data of the last answer, and often the state of the model behind it. Requests carry
// the command in their first byte; a refused one comes back as kRefusal with that byte as its only
// data. Tests also fill the model directly when only the reading side matters. Lot and barrel
// codes travel as ten bytes, padded with blanks or cut to fit. The device's clock follows a PC
// time that the tests hold and move themselves.
QByteArray code(const char* text)
{
    return QByteArray(text).leftJustified(10, ' ', true);
}

// The clock block of Sunday 2009-03-29 14:05:09.
const QByteArray kSundayClock = bytes({0x09, 0x05, 0x14, 1, 0x29, 0x03, 0x09});

} // namespace

class DeviceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimLink> link;
    // The model reads this through the lambda of init at each call, so moving it forward is how a
    // test lets time pass; otherwise time stands still.
    QDateTime wall;   // the PC clock the device runs from

private slots:
    // Each test and data row gets a new link with its own model, so tables, logs and clock
    // settings never carry over.
    void init()
    {
        link = std::make_unique<SimLink>();
        wall = at(QStringLiteral("2024-05-06 10:00:00"));
        link->model().setWallClock([this] { return wall; });
    }

    void presenceGivesTypeVersionAndIdentity()
    {
        link->model().setIdentity({1, 2, 3, 4, 5, 6});
        link->model().setFirmware({0x10, 0x02});
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->AnswerCode(), std::uint8_t(20));
        QCOMPARE(link->AnswerLength(), std::uint8_t(10));
        // Type 0x43 and a zero, then the two firmware bytes, then the six identity digits: ten
        // bytes in all.
        QCOMPARE(answerData(*link), bytes({0x43, 0, 0x10, 0x02, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(link->AnswerByte(10), std::uint8_t(0));   // beyond the data
        QCOMPARE(link->sent().last(), (corvan::frame::Request{1, bytes({0x04})}));
    }

    // The number set is the one the next answer carries, and each answer adds one. From 254 the
    // three answers give 254, 255 and 0, as the counter is a single byte.
    void sequenceNumberCountsEveryAnswerAndWraps()
    {
        link->model().setNextSequence(254);
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->AnswerExtra(), std::uint8_t(254));
        QVERIFY(request(*link, 2, bytes({99})));   // a refusal is an answer too
        QCOMPARE(link->AnswerExtra(), std::uint8_t(255));
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->AnswerExtra(), std::uint8_t(0));
    }

    void clockSetAnswersTheClockAndRuns()
    {
        // The block holds seconds, minutes, hours, weekday, day, month and year in that order, as
        // BCD with Sunday as 1: 0x14 is 14 hours, not 20. The announced length is 8 while the body
        // has nine bytes; the two are independent in these requests.
        QVERIFY(request(*link, 8, bytes({21}) + kSundayClock + bytes({1}), false));
        QCOMPARE(link->AnswerCode(), std::uint8_t(21));
        QCOMPARE(link->AnswerLength(), std::uint8_t(9));
        QCOMPARE(answerData(*link), kSundayClock + bytes({0x13, 0}));

        // A day and 61 seconds carry 14:05:09 to 14:06:10, so seconds, minutes, weekday and date
        // all have to move.
        wall = wall.addSecs(24 * 3600 + 61);   // to Monday 2009-03-30 14:06:10
        QVERIFY(request(*link, 2, bytes({22, 1})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(22));
        QCOMPARE(answerData(*link), bytes({0x10, 0x06, 0x14, 2, 0x30, 0x03, 0x09, 0x13, 0}));
        QCOMPARE(link->model().clock(), at(QStringLiteral("2009-03-30 14:06:10")));
    }

    // One second has to carry through every field. The weekday is 6 because the count starts with
    // Sunday as 1, and the year keeps only its last two digits.
    void clockRollsOverTheYear()
    {
        link->model().setClock(at(QStringLiteral("2009-12-31 23:59:59")));
        wall = wall.addSecs(1);
        QVERIFY(request(*link, 2, bytes({22, 1})));
        // Friday 2010-01-01 00:00:00.
        QCOMPARE(answerData(*link).left(7), bytes({0x00, 0x00, 0x00, 6, 0x01, 0x01, 0x10}));
    }

    void stoppedClockStays()
    {
        link->model().setClock(at(QStringLiteral("2010-01-01 00:00:00")));
        // Stopping comes after setting the time; the hour added to the PC clock must then leave
        // the device's clock where it was.
        link->model().setClockRunning(false);
        wall = wall.addSecs(3600);
        QCOMPARE(link->model().clock(), at(QStringLiteral("2010-01-01 00:00:00")));
    }

    // The blocks are spoilt variants of the Sunday one. 0x5A fails as BCD because A is not a
    // decimal digit, whereas 0x60 is good BCD but beyond 59; 30 February has a valid day and a
    // valid month that do not go together.
    void badClockBlocksAreRefused_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("seconds not BCD") << bytes({0x5A, 0x05, 0x14, 1, 0x29, 0x03, 0x09});
        QTest::newRow("seconds 60") << bytes({0x60, 0x05, 0x14, 1, 0x29, 0x03, 0x09});
        QTest::newRow("hour 24") << bytes({0x09, 0x05, 0x24, 1, 0x29, 0x03, 0x09});
        QTest::newRow("30 February") << bytes({0x09, 0x05, 0x14, 1, 0x30, 0x02, 0x09});
        QTest::newRow("month 13") << bytes({0x09, 0x05, 0x14, 1, 0x29, 0x13, 0x09});
        QTest::newRow("day 0") << bytes({0x09, 0x05, 0x14, 1, 0x00, 0x03, 0x09});
        QTest::newRow("one byte short") << bytes({0x09, 0x05, 0x14, 1, 0x29, 0x03});
    }

    void badClockBlocksAreRefused()
    {
        QFETCH(QByteArray, block);
        // The PC clock does not move during this test, so the two readings can be compared for
        // equality: any difference would come from the refused block.
        const QDateTime before = link->model().clock();
        QVERIFY(request(*link, 8, bytes({21}) + block + bytes({1}), false));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QCOMPARE(answerData(*link), bytes({21}));
        QCOMPARE(link->model().clock(), before);
    }

    void keysAreReplacedAndRead()
    {
        QByteArray keys;
        // Each key takes two bytes with its last two digits first. For k = 12 the bytes are 0x34
        // and 0x12, which is key 1234.
        for (int k = 0; k < 16; ++k)
            keys += bytes({0x34, (k / 10) << 4 | k % 10});   // keys 0034, 0134, ... 1534
        QVERIFY(request(*link, 33, bytes({23}) + keys));
        // Writing the keys with command 23 is answered under code 24, the same answer that reading
        // them gives: 32 key bytes and a zero.
        QCOMPARE(link->AnswerCode(), std::uint8_t(24));
        QCOMPARE(link->AnswerLength(), std::uint8_t(33));
        QCOMPARE(answerData(*link), keys + bytes({0}));

        QVERIFY(request(*link, 2, bytes({24, 1})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(24));
        QCOMPARE(answerData(*link), keys + bytes({0}));
    }

    void keysThatAreNotDigitsAreRefused()
    {
        QVERIFY(link->model().setKey(0, QStringLiteral("1234")));
        QByteArray keys(32, char(0x11));
        // The bad digit sits in the third key, yet the first one must keep its old value too: a
        // block is checked whole before any key is replaced. Key 1234 is stored as 0x34, 0x12.
        keys[5] = char(0x1A);
        QVERIFY(request(*link, 33, bytes({23}) + keys));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QCOMPARE(link->model().keyBytes()[0], std::uint8_t(0x34));
        QCOMPARE(link->model().keyBytes()[1], std::uint8_t(0x12));
    }

    void identityIsWrittenAndShownByPresence()
    {
        QVERIFY(request(*link, 6, bytes({25, 9, 8, 7, 6, 5, 4}), false));
        QCOMPARE(link->AnswerCode(), std::uint8_t(25));
        // A single 255 is the answer to a write that was accepted; the memory doses, tables and
        // added records use it as well.
        QCOMPARE(answerData(*link), bytes({255}));
        QVERIFY(link->CheckDevice());
        QCOMPARE(answerData(*link).mid(4), bytes({9, 8, 7, 6, 5, 4}));

        // Identity digits travel as plain numbers from 0 to 9, one per byte. The last one here is
        // 10, so the whole identity is refused and the previous one stays.
        QVERIFY(request(*link, 6, bytes({25, 1, 2, 3, 4, 5, 10}), false));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QCOMPARE(link->model().identity(), (DeviceModel::Identity{9, 8, 7, 6, 5, 4}));
    }

    void memoryDosesAreWrittenAndReadPerMode()
    {
        // The ten doses cover both ends of a byte, 0 and 255, to show that values above 127 come
        // back unchanged.
        const QByteArray doses = bytes({0, 1, 25, 100, 125, 200, 250, 255, 7, 8});
        QVERIFY(request(*link, 12, bytes({36, 3}) + doses));
        QCOMPARE(link->AnswerCode(), std::uint8_t(36));
        QCOMPARE(answerData(*link), bytes({255}));

        QVERIFY(request(*link, 2, bytes({37, 3})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(37));
        QCOMPARE(link->AnswerLength(), std::uint8_t(11));
        QCOMPARE(answerData(*link), bytes({3}) + doses);

        // Another mode still has its ten zeros, so the write touched mode 3 only.
        QVERIFY(request(*link, 2, bytes({37, 2})));
        QCOMPARE(answerData(*link), bytes({2}) + QByteArray(10, 0));
    }

    // Command 47 opens the table for writing, 42 appends a record, 49 counts and 43 reads by
    // record number. The bytes 1 and 2 after the command are the mode and the storage, which
    // together choose the table.
    void lotTableIsWrittenCountedAndRead()
    {
        QVERIFY(request(*link, 2, bytes({47, 1, 2})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(47));
        QCOMPARE(answerData(*link), bytes({255}));
        // After the code come the dose and the total, high byte first: 0x01, 0x2C is 300.
        QVERIFY(request(*link, 16, bytes({42, 1, 2}) + code("LOTE01") + bytes({125, 0x01, 0x2C})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(42));
        QCOMPARE(answerData(*link), bytes({255}));
        QVERIFY(request(*link, 16, bytes({42, 1, 2}) + code("LOTE02") + bytes({30, 0, 7})));

        QVERIFY(request(*link, 2, bytes({49, 1, 2})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(49));
        // Mode and storage are repeated, then the count follows in two bytes, high byte first.
        QCOMPARE(answerData(*link), bytes({1, 2, 0, 2}));

        QVERIFY(request(*link, 4, bytes({43, 1, 2, 0, 0})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(43));
        QCOMPARE(link->AnswerLength(), std::uint8_t(21));
        QCOMPARE(answerData(*link),
                 code("LOTE01") + bytes({125, 0x01, 0x2C, 0, 0, 0, 0, 0, 1, 2, 0x0D}));
        // Records are numbered from 0 in the order written. The last two bytes compared are that
        // number, here 0 and 1.
        QVERIFY(request(*link, 4, bytes({43, 1, 2, 0, 1})));
        QCOMPARE(answerData(*link).mid(10, 8), bytes({30, 0, 7, 0, 0, 0, 0, 1}));

        // Reading past the last record is not refused: the answer keeps code 43 but carries only
        // the mode and storage, and its length of 2 instead of 21 is how a reader finds the end.
        QVERIFY(request(*link, 4, bytes({43, 1, 2, 0, 2})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(43));
        QCOMPARE(link->AnswerLength(), std::uint8_t(2));
        QCOMPARE(answerData(*link), bytes({1, 2}));
    }

    void lotRecordsKeepTheirParcialGasCount()
    {
        TableRecord r;
        r.code = *codeFromText(QStringLiteral("L1"));
        r.dose = 50;
        r.total = 300;
        // Two different bytes, so that a swapped order would show. They come back at positions 13
        // and 14, high byte first, right after the total.
        r.parcialGas = 0x0102;
        QVERIFY(link->model().addTableRecord(4, 2, r));
        QVERIFY(request(*link, 4, bytes({43, 4, 2, 0, 0})));
        QCOMPARE(answerData(*link).mid(10, 10), bytes({50, 0x01, 0x2C, 0x01, 0x02, 0, 0, 0, 4, 2}));
    }

    // A barrel block is the code and one dose byte, with no total. The record read back has the
    // same 21 bytes as a lot's, with zeros in the places a lot uses for its total and gas count.
    void barrelTableTakesElevenByteBlocks()
    {
        QVERIFY(request(*link, 2, bytes({47, 3, 3})));
        QVERIFY(request(*link, 16, bytes({42, 3, 3}) + code("0000000001") + bytes({200})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(42));
        QVERIFY(request(*link, 4, bytes({43, 3, 3, 0, 0})));
        QCOMPARE(answerData(*link),
                 code("0000000001") + bytes({200, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0x0D}));
        // A lot-sized block for a barrel table is the wrong size.
        QVERIFY(request(*link, 16, bytes({42, 3, 3}) + code("0000000002") + bytes({200, 0, 1})));
        QCOMPARE(link->AnswerCode(), kRefusal);
    }

    void startingAWriteEmptiesTheTable()
    {
        // The record is put straight into the model, without command 47, so the table has
        // something to lose when the write starts.
        QVERIFY(link->model().addTableRecord(2, 3, {}));
        QVERIFY(request(*link, 2, bytes({47, 2, 3})));
        QVERIFY(link->model().table(2, 3).empty());
        QVERIFY(request(*link, 2, bytes({49, 2, 3})));
        QCOMPARE(answerData(*link), bytes({2, 3, 0, 0}));
    }

    void tableWritesNeedAStartAndStopAt251()
    {
        const QByteArray record = code("X") + bytes({10, 0, 1});
        // No write was started on this new device, so even a well-formed record is refused.
        QVERIFY(request(*link, 16, bytes({42, 1, 2}) + record));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QCOMPARE(answerData(*link), bytes({42}));

        QVERIFY(request(*link, 2, bytes({47, 1, 2})));
        for (int i = 0; i < kTableCapacity; ++i) {
            QVERIFY(request(*link, 16, bytes({42, 1, 2}) + record));
            QCOMPARE(link->AnswerCode(), std::uint8_t(42));
        }
        // The table is full at this point. The refused record changes nothing: the count stays at
        // 251 and the last record number is 250.
        QVERIFY(request(*link, 16, bytes({42, 1, 2}) + record));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QVERIFY(request(*link, 2, bytes({49, 1, 2})));
        QCOMPARE(answerData(*link), bytes({1, 2, 0, 251}));
        QVERIFY(request(*link, 4, bytes({43, 1, 2, 0, 250})));
        QCOMPARE(link->AnswerLength(), std::uint8_t(21));
        QCOMPARE(answerData(*link).mid(16, 2), bytes({0, 250}));
    }

    void gasLogHeaderCountsRecordsBySize()
    {
        for (int i = 0; i < 3; ++i)
            QVERIFY(link->model().addGasRecord(1, 1, {}));
        for (int i = 0; i < 5; ++i)
            QVERIFY(link->model().addGasRecord(2, 3, {}));

        const auto header = [this](int mode, int storage) {
            request(*link, 2, bytes({38, mode, storage}));
            // Padding to 14 bytes keeps the reads below inside the array when an answer comes back
            // shorter than expected.
            const QByteArray d = answerData(*link).leftJustified(14, 0);
            const auto value = [&d](int first) {
                std::uint32_t v = 0;
                // These values travel with the low byte first, unlike the counts and record
                // numbers, so the loop starts at the fourth byte. Bytes 0x18, 0, 0, 0 give 24.
                for (int i = 3; i >= 0; --i)
                    v = v << 8 | std::uint8_t(d.at(first + i));
                return v;
            };
            return std::array<std::uint32_t, 3>{value(2), value(6), value(10)};
        };
        const auto h11 = header(1, 1);
        QCOMPARE(link->AnswerCode(), std::uint8_t(38));
        QCOMPARE(link->AnswerLength(), std::uint8_t(14));
        QCOMPARE(answerData(*link).left(2), bytes({1, 1}));
        // The second value is where writing has got to and the third where reading starts; their
        // difference is in bytes. Records of storage 1 take 8 bytes, so three make 24, while those
        // of storage 3 take 16, so five make 80.
        QCOMPARE(h11[1] - h11[2], 3u * 8);
        QCOMPARE(h11[2], h11[0]);
        const auto h23 = header(2, 3);
        QCOMPARE(answerData(*link).left(2), bytes({2, 3}));
        QCOMPARE(h23[1] - h23[2], 5u * 16);
        QVERIFY(h23[0] > h11[0]);   // every pair has an area of its own
        const auto h51 = header(5, 1);
        QCOMPARE(answerData(*link).left(2), bytes({5, 1}));
        // An empty log has both positions equal, which is how a reader sees that there is nothing
        // to fetch.
        QCOMPARE(h51[1], h51[2]);
        QVERIFY(h51[1] < 0x80000000u);
    }

    void gasRecordsCarryTheirTrailer()
    {
        GasRecord r;
        r.dose = 125;
        r.operatorNumber = 15;
        r.seconds = 0x12345678;
        r.code = *codeFromText(QStringLiteral("LOTE01"));
        // An empty record goes first so that the one under test gets number 1, which makes its
        // number visible in the trailer.
        QVERIFY(link->model().addGasRecord(1, 2, {}));
        QVERIFY(link->model().addGasRecord(1, 2, r));
        QVERIFY(request(*link, 4, bytes({41, 1, 2, 0, 1})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(41));
        QCOMPARE(link->AnswerLength(), std::uint8_t(21));
        // The seconds travel low byte first, so 0x12345678 is sent as 78 56 34 12. The trailer is
        // mode, storage, the record number high byte first, and 0x0D: 6 + 10 + 5 bytes make 21.
        QCOMPARE(answerData(*link), bytes({125, 15, 0x78, 0x56, 0x34, 0x12}) + code("LOTE01")
                                        + bytes({1, 2, 0, 1, 0x0D}));

        QVERIFY(request(*link, 4, bytes({41, 1, 2, 0, 2})));
        QCOMPARE(link->AnswerLength(), std::uint8_t(2));
        QCOMPARE(answerData(*link), bytes({1, 2}));
    }

    void storageOneRecordsHaveNoCode()
    {
        GasRecord r;
        r.dose = 7;
        // The model accepts a code for storage 1 but it does not come back: the reader gets ten
        // blanks, and the trailer keeps its usual place.
        r.code = *codeFromText(QStringLiteral("IGNORED"));
        QVERIFY(link->model().addGasRecord(3, 1, r));
        QVERIFY(request(*link, 4, bytes({41, 3, 1, 0, 0})));
        QCOMPARE(answerData(*link).mid(6, 10), QByteArray(10, ' '));
        QCOMPARE(answerData(*link).mid(16, 4), bytes({3, 1, 0, 0}));
    }

    void addedRecordsTakeTheDeviceClock()
    {
        link->model().setClock(at(QStringLiteral("2000-01-02 00:00:10")));
        // The request carries no time, so the device has to supply it. The code ends in a byte
        // above 127, which must come back as it was sent and not be converted as text.
        QVERIFY(request(*link, 14, bytes({50, 2, 2, 125, 3}) + code("LOTE\xD1")));
        QCOMPARE(link->AnswerCode(), std::uint8_t(50));
        QCOMPARE(answerData(*link), bytes({255}));
        QCOMPARE(link->model().gasLog(2, 2).size(), std::size_t(1));

        QVERIFY(request(*link, 4, bytes({41, 2, 2, 0, 0})));
        // 86410 seconds after 2000-01-01 00:00:00.
        QCOMPARE(answerData(*link).left(16), bytes({125, 3, 0x8A, 0x51, 0x01, 0x00}) + code("LOTE\xD1"));
    }

    void addingIsRefusedForOperatorsAbove15AndFullLogs()
    {
        // Operator numbers end at 15. The request is well formed, so the answer keeps code 50 and
        // tells the failure with 254; kRefusal is for requests of the wrong shape or range of mode
        // and storage.
        QVERIFY(request(*link, 14, bytes({50, 1, 1, 10, 16}) + code("")));
        QCOMPARE(link->AnswerCode(), std::uint8_t(50));
        QCOMPARE(answerData(*link), bytes({254}));
        QVERIFY(link->model().gasLog(1, 1).empty());

        for (int i = 0; i < kLogCapacity; ++i)
            QVERIFY(link->model().addGasRecord(1, 1, {}));
        QVERIFY(request(*link, 14, bytes({50, 1, 1, 10, 0}) + code("")));
        QCOMPARE(answerData(*link), bytes({254}));
        // The full log is neither extended nor overwritten: the refused record leaves the size as
        // it was.
        QCOMPARE(link->model().gasLog(1, 1).size(), std::size_t(kLogCapacity));
        QVERIFY(request(*link, 4, bytes({41, 1, 1, 0x03, 0xE8})));   // record 1000
        QCOMPARE(link->AnswerLength(), std::uint8_t(21));
    }

    // The kinds combine like bits: 1 is the gas log, 2 the dose tables, and 3 both of them.
    void clearingByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("logCleared");
        QTest::addColumn<bool>("tablesCleared");
        QTest::newRow("gas log") << 1 << true << false;
        QTest::newRow("dose tables") << 2 << false << true;
        QTest::newRow("both") << 3 << true << true;
    }

    void clearingByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, logCleared);
        QFETCH(bool, tablesCleared);
        for (int i = 0; i < 4; ++i)
            QVERIFY(link->model().addGasRecord(4, 3, {}));
        // Two tables of different modes and storages are filled, because clearing has to empty all
        // of them and not just one pair.
        QVERIFY(link->model().addTableRecord(5, 2, {}));
        QVERIFY(link->model().addTableRecord(1, 3, {}));

        QVERIFY(request(*link, 1, bytes({39, kind})));
        QCOMPARE(link->AnswerCode(), std::uint8_t(39));
        QCOMPARE(answerData(*link), bytes({255}));
        QCOMPARE(link->model().gasLog(4, 3).empty(), logCleared);
        QCOMPARE(link->model().table(5, 2).empty(), tablesCleared);
        QCOMPARE(link->model().table(1, 3).empty(), tablesCleared);
        const LogHeader h = link->model().logHeader(4, 3);
        // Clearing also brings the write position back level with the read position; when the log
        // is kept, four records of 16 bytes lie between them.
        QCOMPARE(h.write - h.read, logCleared ? 0u : 4u * 16);
    }

    // Clearing the tables ends the write that command 47 had opened, so records may only follow
    // after a new 47, even though the table is empty.
    void clearingDoesNotReopenATableForWriting()
    {
        QVERIFY(request(*link, 2, bytes({47, 1, 3})));
        QVERIFY(request(*link, 1, bytes({39, 2})));
        QVERIFY(request(*link, 16, bytes({42, 1, 3}) + code("B") + bytes({1})));
        QCOMPARE(link->AnswerCode(), kRefusal);
    }

    // Each body breaks one rule: its size, the range of a mode, storage or kind, or the pairs that
    // exist. Mode 5 has a gas log in storage 1 but none in 2 or 3, although its dose table in
    // storage 2 exists. Storage 1 has no dose tables for the modes tried here.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown code") << bytes({99, 1});
        QTest::newRow("presence with a parameter") << bytes({0x04, 0});
        QTest::newRow("clock read without its byte") << bytes({22});
        QTest::newRow("key read too long") << bytes({24, 1, 1});
        QTest::newRow("keys short") << bytes({23}) + QByteArray(31, 0x11);
        QTest::newRow("identity short") << bytes({25, 1, 2, 3, 4, 5});
        QTest::newRow("memory doses of mode 0") << bytes({37, 0});
        QTest::newRow("memory doses of mode 6") << bytes({36, 6}) + QByteArray(10, 1);
        QTest::newRow("memory doses, nine") << bytes({36, 1}) + QByteArray(9, 1);
        QTest::newRow("header of pair (5,2)") << bytes({38, 5, 2});
        QTest::newRow("header of storage 4") << bytes({38, 1, 4});
        QTest::newRow("record of pair (5,3)") << bytes({41, 5, 3, 0, 0});
        QTest::newRow("record number in one byte") << bytes({41, 1, 1, 0});
        QTest::newRow("table of storage 1") << bytes({43, 1, 1, 0, 0});
        QTest::newRow("count of storage 1") << bytes({49, 1, 1});
        QTest::newRow("write start of mode 0") << bytes({47, 0, 2});
        QTest::newRow("clearing kind 0") << bytes({39, 0});
        QTest::newRow("clearing kind 4") << bytes({39, 4});
        QTest::newRow("add to pair (5,2)") << bytes({50, 5, 2, 1, 0}) + QByteArray(10, ' ');
        QTest::newRow("add, code short") << bytes({50, 1, 2, 1, 0}) + QByteArray(9, ' ');
    }

    void refusals()
    {
        QFETCH(QByteArray, body);
        // The announced length is 2 for every row, whatever the body holds, so the refusals rest
        // on the bytes that were sent.
        QVERIFY(request(*link, 2, body));
        QCOMPARE(link->AnswerCode(), kRefusal);
        QCOMPARE(link->AnswerLength(), std::uint8_t(1));
        QCOMPARE(answerData(*link), body.left(1));
    }

    void linkOperationsShapeTheRequest()
    {
        // PutBytes takes only the first count bytes; the announced length travels as given.
        QVERIFY(link->BeginRequest(12));
        link->PutByte(36);
        link->PutByte(1);
        // Twelve values with a count of ten: the two 99s at the end must not appear in the request
        // or in the stored doses.
        const std::uint8_t doses[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99, 99};
        link->PutBytes(doses, 10);
        QVERIFY(link->SendRequest(true, 36));
        QCOMPARE(link->sent().last(),
                 (corvan::frame::Request{12, bytes({36, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}));
        QCOMPARE(link->model().memoryDoses(1), (DeviceModel::MemoryDoses{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    }
};

// No widgets are used, so the tests run without a display.
QTEST_GUILESS_MAIN(DeviceTest)
#include "tst_device.moc"
