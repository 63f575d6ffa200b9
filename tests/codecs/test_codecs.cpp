// SPDX-License-Identifier: GPL-3.0-or-later
// Payload codecs and the identity decoders: one data-driven table
// per routine. Byte blocks are written in the tables as hexadecimal text.
#include "codecs/Codecs.h"
#include "progress/Esperar.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdint>

using namespace corvan::codecs;
using corvan::Esperar;
using corvan::EsperarTick;

namespace {

// A date-time in the library's neutral carrier.
QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    // UTC keeps the comparisons free of the machine's time zone and of daylight-saving gaps, where
    // a local time might not exist.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Callers name N, since it cannot be deduced from the byte array: toArray<7>(block) demands a
// block of exactly seven bytes.
template <std::size_t N>
std::array<std::uint8_t, N> toArray(const QByteArray& bytes)
{
    std::array<std::uint8_t, N> out{};
    // fromHex skips characters that are not hex digits, so a typo in a table yields a shorter
    // block, which is caught here. qFatal ends the whole run because QVERIFY and QCOMPARE leave
    // with a bare return, which a function that returns a value cannot use.
    if (bytes.size() != static_cast<qsizetype>(N))
        qFatal("test table: %lld bytes where %zu are needed", static_cast<long long>(bytes.size()), N);
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

template <std::size_t N>
QByteArray toBytes(const std::array<std::uint8_t, N>& block)
{
    // The length is passed explicitly, so zero bytes inside the block are copied instead of ending
    // the text.
    return QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(N));
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Filler for outputs that a failing routine must leave untouched.
constexpr std::uint8_t kUntouched = 0xEE;

// Starting value for date outputs. No successful row expects this date, so finding it afterwards
// means that the routine wrote nothing.
QDateTime sentinelDate()
{
    return dt(1977, 7, 7, 7, 7, 7);
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data runs
// before the slot of the same name without the suffix, which is then called once for each row. A
// renamed slot must keep its partner's name in step, or the rows are lost.
class TestCodecs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots. If it fails, Qt Test runs none of the test functions.
    void initTestCase();

    void getByte_data();
    void getByte();
    void bytes4ToValor_data();
    void bytes4ToValor();
    void bytes2ToValor_data();
    void bytes2ToValor();

    void fechaToRtc_data();
    void fechaToRtc();
    void rtcToFecha_data();
    void rtcToFecha();
    void clockRoundTrip_data();
    void clockRoundTrip();
    void segundosToFecha_data();
    void segundosToFecha();

    void idToBytes_data();
    void idToBytes();
    void bytesToId_data();
    void bytesToId();
    void bytesToVer_data();
    void bytesToVer();

    void bytesToClaves_data();
    void bytesToClaves();
    void clavesToBytes_data();
    void clavesToBytes();

    void dosisByteToText_data();
    void dosisByteToText();
    void dosisTextToByte_data();
    void dosisTextToByte();

    void bytesToCodigo_data();
    void bytesToCodigo();
    void bytesToCodigoLatin1Range();
    void codigoToBytes_data();
    void codigoToBytes();

    void esperar_data();
    void esperar();
    void esperarOutlastsAnEarlyTick();

    void fixedDates();
};

void TestCodecs::initTestCase()
{
    // The desktops the device was made for are Spanish, where "," is the decimal separator:
    // the codecs must not care.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // Confirms that the comma really is in force. Without it, the rows that expect a decimal point
    // would pass even for a codec that follows the default locale.
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

// ---------------------------------------------------------------- counters

void TestCodecs::getByte_data()
{
    // The columns are filled in this order by the << chain, and the type of each value must match
    // its column and the later QFETCH. That is why the literals are wrapped in quint64(...).
    QTest::addColumn<quint64>("count");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");

    // Position 0 is the least significant byte: 258 = 1 * 256 + 2, so position 1 gives 1 and
    // position 0 gives 2.
    QTest::newRow("258 position 1") << quint64(258) << 1 << 1;
    QTest::newRow("258 position 0") << quint64(258) << 0 << 2;
    QTest::newRow("258 position 2") << quint64(258) << 2 << 0;
    QTest::newRow("258 position 3") << quint64(258) << 3 << 0;
    QTest::newRow("zero") << quint64(0) << 0 << 0;
    QTest::newRow("12345678 position 0") << quint64(0x12345678) << 0 << 0x78;
    QTest::newRow("12345678 position 1") << quint64(0x12345678) << 1 << 0x56;
    QTest::newRow("12345678 position 2") << quint64(0x12345678) << 2 << 0x34;
    QTest::newRow("12345678 position 3") << quint64(0x12345678) << 3 << 0x12;
    QTest::newRow("max position 0") << quint64(0xFFFFFFFF) << 0 << 0xFF;
    QTest::newRow("max position 3") << quint64(0xFFFFFFFF) << 3 << 0xFF;
    QTest::newRow("65536 position 2") << quint64(65536) << 2 << 1;
    QTest::newRow("65536 position 1") << quint64(65536) << 1 << 0;
    // 1000 = 3 * 256 + 232, and 232 is 0xE8.
    QTest::newRow("1000 record count high") << quint64(1000) << 1 << 3;
    QTest::newRow("1000 record count low") << quint64(1000) << 0 << 0xE8;
}

void TestCodecs::getByte()
{
    QFETCH(quint64, count);
    QFETCH(int, n);
    QFETCH(int, expected);
    // Both sides become int so that the types match and a failure prints numbers instead of
    // characters.
    QCOMPARE(int(GetByte(count, static_cast<std::uint8_t>(n))), expected);
}

// The first argument is the most significant byte, so 01 02 03 04 gives 0x01020304. This is the
// reverse of the byte order that SegundosToFecha takes.
void TestCodecs::bytes4ToValor_data()
{
    QTest::addColumn<QByteArray>("abcd");
    QTest::addColumn<quint64>("expected");

    QTest::newRow("zero") << hex("00000000") << quint64(0);
    QTest::newRow("one") << hex("00000001") << quint64(1);
    QTest::newRow("most significant first") << hex("01020304") << quint64(0x01020304);
    // Guards the sign: a sum held in a signed 32-bit integer would be -1 here, and widening it to
    // 64 bits would not give 4294967295.
    QTest::newRow("max") << hex("FFFFFFFF") << quint64(4294967295u);
    QTest::newRow("2^24") << hex("01000000") << quint64(16777216);
}

void TestCodecs::bytes4ToValor()
{
    QFETCH(QByteArray, abcd);
    QFETCH(quint64, expected);
    const auto b = toArray<4>(abcd);
    QCOMPARE(quint64(Bytes4ToValor(b[0], b[1], b[2], b[3])), expected);
}

// High byte first: 03 E8 is 3 * 256 + 232 = 1000.
void TestCodecs::bytes2ToValor_data()
{
    QTest::addColumn<QByteArray>("ab");
    QTest::addColumn<int>("expected");

    QTest::newRow("zero") << hex("0000") << 0;
    QTest::newRow("258") << hex("0102") << 258;
    QTest::newRow("1000") << hex("03E8") << 1000;
    // In a signed 16-bit result FFFF would read as -1 and 8000 as -32768, so these two rows hold
    // the result to the unsigned range.
    QTest::newRow("max is positive") << hex("FFFF") << 65535;
    QTest::newRow("high byte alone") << hex("8000") << 32768;
}

void TestCodecs::bytes2ToValor()
{
    QFETCH(QByteArray, ab);
    QFETCH(int, expected);
    const auto b = toArray<2>(ab);
    QCOMPARE(int(Bytes2ToValor(b[0], b[1])), expected);
}

// ---------------------------------------------------------------- dates

void TestCodecs::fechaToRtc_data()
{
    QTest::addColumn<QDateTime>("fecha");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");

    // The block holds seconds, minutes, hours, weekday, day, month and two-digit year, with the
    // decimal digits as nibbles: 14:05:09 becomes 09 05 14. The weekday counts from Sunday = 01 to
    // Saturday = 07. The eighth byte is 13 in each successful row, whatever the date.
    QTest::newRow("Sunday 2009-03-29 14:05:09")
        << dt(2009, 3, 29, 14, 5, 9) << true << hex("0905140129030913");
    QTest::newRow("Saturday 2000-01-01 midnight")
        << dt(2000, 1, 1) << true << hex("0000000701010013");
    QTest::newRow("Thursday 2099-12-31 23:59:59")
        << dt(2099, 12, 31, 23, 59, 59) << true << hex("5959230531129913");
    QTest::newRow("Thursday leap day 2024-02-29 10:20:30")
        << dt(2024, 2, 29, 10, 20, 30) << true << hex("3020100529022413");
    // The century is dropped without an error: 2105 leaves 05, the same year byte as 2005.
    // clockRoundTrip shows what this does on reading back.
    QTest::newRow("Monday 2105-06-15 writes year 05")
        << dt(2105, 6, 15, 8, 0, 0) << true << hex("0000080215060513");
    QTest::newRow("year 1999 writes 99")
        << dt(1999, 11, 30) << true << hex("0000000330119913");
    QTest::newRow("invalid date-time fails, block untouched")
        << QDateTime() << false << QByteArray(8, char(kUntouched));
}

// Checks the return value and the whole block in each row, so a failure that had already written
// some bytes would be noticed.
void TestCodecs::fechaToRtc()
{
    QFETCH(QDateTime, fecha);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);

    std::array<std::uint8_t, 8> block;
    block.fill(kUntouched);
    QCOMPARE(FechaToRtc(fecha, block), ok);
    // Comparing as spaced hex text makes a mismatch readable byte by byte in the test log.
    QCOMPARE(toBytes(block).toHex(' '), expected.toHex(' '));
}

// Two kinds of bad input are told apart. Digits that form an impossible date or time are accepted
// and roll over into the next unit, while a nibble above 9 outside the weekday byte makes the call
// fail.
void TestCodecs::rtcToFecha_data()
{
    QTest::addColumn<QByteArray>("block"); // positions 0-6
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("Sunday 2009-03-29 14:05:09")
        << hex("09051401290309") << true << dt(2009, 3, 29, 14, 5, 9);
    // Year 00 is 2000, month 0 steps back to December 1999, and day 0 steps back again to the last
    // day of November.
    QTest::newRow("eight zero bytes step back to 1999-11-30")
        << hex("00000000000000") << true << dt(1999, 11, 30);
    QTest::newRow("day 31 in April gives 1 May")
        << hex("00000001310410") << true << dt(2010, 5, 1);
    QTest::newRow("year 05 reads as 2005")
        << hex("00000802150605") << true << dt(2005, 6, 15, 8, 0, 0);
    QTest::newRow("29 February of a leap year")
        << hex("30201005290224") << true << dt(2024, 2, 29, 10, 20, 30);
    // 2023 is not a leap year, so February has 28 days and day 30 lands two days later, on 2
    // March.
    QTest::newRow("30 February rolls into March")
        << hex("00000000300223") << true << dt(2023, 3, 2);
    QTest::newRow("month 13 rolls into January")
        << hex("00000000011309") << true << dt(2010, 1, 1);
    QTest::newRow("hour 25 rolls into the next day")
        << hex("00002500311209") << true << dt(2010, 1, 1, 1, 0, 0);
    // 59 hours are 2 days and 11 hours. 59 minutes and 99 seconds add 1 hour and 39 seconds,
    // giving 12:00:39 two days after 31 December 2099. Year 99 is read as 2099, and the result may
    // pass into 2100.
    QTest::newRow("59 hours, 59 minutes, 99 seconds roll over")
        << hex("99595900311299") << true << dt(2100, 1, 2, 12, 0, 39);
    // The weekday is neither checked nor compared with the date, so FF and AB are both accepted in
    // position 3.
    QTest::newRow("weekday byte may hold anything")
        << hex("090514FF290309") << true << dt(2009, 3, 29, 14, 5, 9);
    QTest::newRow("weekday byte with nibbles above 9")
        << hex("090514AB290309") << true << dt(2009, 3, 29, 14, 5, 9);

    const QDateTime untouched = sentinelDate();
    // The rows from here on place one bad byte at a time, so a missing check in a single field
    // shows up by name. A failing call must leave the caller's date as it was.
    QTest::newRow("seconds low nibble A fails") << hex("0A051401290309") << false << untouched;
    QTest::newRow("seconds high nibble A fails") << hex("A0051401290309") << false << untouched;
    QTest::newRow("minutes nibble above 9 fails") << hex("090F1401290309") << false << untouched;
    QTest::newRow("hours nibble above 9 fails") << hex("0905B401290309") << false << untouched;
    QTest::newRow("day low nibble above 9 fails") << hex("090514012D0309") << false << untouched;
    QTest::newRow("day high nibble above 9 fails") << hex("09051401A90309") << false << untouched;
    QTest::newRow("month low nibble above 9 fails") << hex("09051401290C09") << false << untouched;
    QTest::newRow("month high nibble above 9 fails") << hex("0905140129E009") << false << untouched;
    QTest::newRow("year nibble above 9 fails") << hex("090514012903FF") << false << untouched;
}

// The date starts as the sentinel, so success has to overwrite it and failure has to leave it
// alone. The same two comparisons cover both outcomes.
void TestCodecs::rtcToFecha()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, ok);
    QFETCH(QDateTime, expected);

    const auto bytes = toArray<7>(block);
    QDateTime fecha = sentinelDate();
    QCOMPARE(RtcToFecha(bytes, fecha), ok);
    QCOMPARE(fecha, expected);
    // QDateTime compares moments in time, so a local time for the same moment would pass the line
    // above. The time spec therefore needs its own check.
    QCOMPARE(fecha.timeSpec(), Qt::UTC);
}

// Feeds the output of FechaToRtc to RtcToFecha. Dates from 2000 to 2099 survive, while a year
// outside that range returns with the same last two digits in the 2000s.
void TestCodecs::clockRoundTrip_data()
{
    QTest::addColumn<QDateTime>("fecha");
    QTest::addColumn<QDateTime>("readBack");

    QTest::newRow("2009 comes back") << dt(2009, 3, 29, 14, 5, 9) << dt(2009, 3, 29, 14, 5, 9);
    QTest::newRow("2000-01-01 comes back") << dt(2000, 1, 1) << dt(2000, 1, 1);
    QTest::newRow("2099-12-31 comes back")
        << dt(2099, 12, 31, 23, 59, 59) << dt(2099, 12, 31, 23, 59, 59);
    QTest::newRow("2105 comes back as 2005")
        << dt(2105, 6, 15, 8, 30, 45) << dt(2005, 6, 15, 8, 30, 45);
}

void TestCodecs::clockRoundTrip()
{
    QFETCH(QDateTime, fecha);
    QFETCH(QDateTime, readBack);

    std::array<std::uint8_t, 8> block{};
    QVERIFY(FechaToRtc(fecha, block));
    QDateTime decoded;
    // The writer fills eight bytes but the reader takes seven. first<7>() leaves out the last one
    // and keeps the length in the type, so a wrong size does not compile.
    QVERIFY(RtcToFecha(std::span<const std::uint8_t, 8>(block).first<7>(), decoded));
    QCOMPARE(decoded, readBack);
}

void TestCodecs::segundosToFecha_data()
{
    QTest::addColumn<QByteArray>("block"); // least significant first
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("00 00 00 00") << hex("00000000") << dt(2000, 1, 1);
    // 4294967295 seconds are 49710 days, 6 hours, 28 minutes and 15 seconds after the start of
    // 2000. Treating the count as signed would give a date before 2000.
    QTest::newRow("FF FF FF FF") << hex("FFFFFFFF") << dt(2136, 2, 7, 6, 28, 15);
    // Least significant byte first, this is 0x01020304 = 16909060 seconds: 195 days, 16 hours, 57
    // minutes and 40 seconds. Equal or mostly zero bytes would not show a wrong order as clearly.
    QTest::newRow("04 03 02 01") << hex("04030201") << dt(2000, 7, 14, 16, 57, 40);
    QTest::newRow("one minute") << hex("3C000000") << dt(2000, 1, 1, 0, 1, 0);
    // 80 51 01 00 is 0x00015180 = 86400 seconds.
    QTest::newRow("one day") << hex("80510100") << dt(2000, 1, 2);
}

// Each of these rows must succeed. The lowest and highest 32-bit counts are among them, so neither
// end of the range is refused.
void TestCodecs::segundosToFecha()
{
    QFETCH(QByteArray, block);
    QFETCH(QDateTime, expected);

    const auto bytes = toArray<4>(block);
    QDateTime fecha = sentinelDate();
    QVERIFY(SegundosToFecha(bytes, fecha));
    QCOMPARE(fecha, expected);
    QCOMPARE(fecha.timeSpec(), Qt::UTC);
}

// ---------------------------------------------------------------- identity and version

void TestCodecs::idToBytes_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected"); // EE: never written

    // Each digit takes a whole byte holding its value, not its character code, and the fifth
    // character is skipped unread.
    QTest::newRow("1234-56") << "1234-56" << true << hex("010203040506");
    QTest::newRow("separator may be anything") << "1234x56" << true << hex("010203040506");
    QTest::newRow("0000-00") << "0000-00" << true << hex("000000000000");
    QTest::newRow("9876-54") << "9876-54" << true << hex("090807060504");
    QTest::newRow("characters after the seventh are ignored")
        << "1234-5678" << true << hex("010203040506");
    // Bytes are written as the text is read, so a failure leaves the digits before it in the
    // block. Here 1, 2 and 3 are stored before the hyphen is found where the fourth digit belongs.
    // Callers must not use the block after a false return.
    QTest::newRow("123-456 fails at the fourth character")
        << "123-456" << false << hex("010203EEEEEE");
    QTest::newRow("letter in the second place") << "1x34-56" << false << hex("01EEEEEEEEEE");
    QTest::newRow("letter after the separator") << "1234-a6" << false << hex("01020304EEEE");
    // Text that ends early fails at the first missing digit, here after five bytes have been
    // written.
    QTest::newRow("missing last character") << "1234-5" << false << hex("0102030405EE");
    QTest::newRow("missing digits after the separator") << "1234" << false << hex("01020304EEEE");
    QTest::newRow("empty") << "" << false << hex("EEEEEEEEEEEE");
    QTest::newRow("blank is not a digit") << " 234-56" << false << hex("EEEEEEEEEEEE");
    // U+0661 is the Arabic-Indic digit one. QChar::isDigit would accept it, so the codec has to
    // test for the range '0' to '9' itself.
    QTest::newRow("non-ASCII digits are not digits")
        << QString::fromUtf8("\u0661234-56") << false << hex("EEEEEEEEEEEE");
}

void TestCodecs::idToBytes()
{
    QFETCH(QString, id);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);

    std::array<std::uint8_t, 6> block;
    block.fill(kUntouched);
    QCOMPARE(IdToBytes(id, block), ok);
    QCOMPARE(toBytes(block).toHex(' '), expected.toHex(' '));
}

// Bytes outside 0 to 9 are not refused: they are shown as upper-case hex without padding. The text
// can therefore be longer than seven characters, and IdToBytes would not read such a text back to
// the same block.
void TestCodecs::bytesToId_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("expected");

    QTest::newRow("digits") << hex("010203040506") << "1234-56";
    QTest::newRow("zeros") << hex("000000000000") << "0000-00";
    QTest::newRow("byte above 9 gives its hex digits") << hex("0102030A0506") << "123A-56";
    // FF, 10, 00 and 00 give "FF", "10", "0" and "0". After the hyphen, 0B and 0C give "B" and
    // "C".
    QTest::newRow("no leading zero, upper case") << hex("FF1000000B0C") << "FF1000-BC";
}

void TestCodecs::bytesToId()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, expected);

    // Starting from other text shows that the result replaces the string and is not appended to
    // it.
    QString id = QStringLiteral("previous");
    QVERIFY(BytesToId(toArray<6>(block), id));
    QCOMPARE(id, expected);
}

// Each byte is shown by its hex digits without a leading zero, joined by a point: 0x10 appears as
// 10, not as decimal 16.
void TestCodecs::bytesToVer_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("expected");

    QTest::newRow("10 02") << hex("1002") << "10.2";
    QTest::newRow("01 05") << hex("0105") << "1.5";
    QTest::newRow("00 00") << hex("0000") << "0.0";
    QTest::newRow("FF 0A") << hex("FF0A") << "FF.A";
}

void TestCodecs::bytesToVer()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, expected);

    QString version = QStringLiteral("previous");
    QVERIFY(BytesToVer(toArray<2>(block), version));
    QCOMPARE(version, expected);
}

// ---------------------------------------------------------------- operator keys

void TestCodecs::bytesToClaves_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all zero") << QByteArray(32, '\0') << QStringList(16, QStringLiteral("0000"));

    // Four pairs, ten zero pairs and two more pairs make 32 bytes, which is why the last two keys
    // sit at indexes 14 and 15.
    QByteArray mixed = hex("3412" "0700" "0099" "0101");
    mixed += QByteArray(20, '\0');
    mixed += hex("ABCD" "9999");
    QStringList mixedKeys(16, QStringLiteral("0000"));
    mixedKeys[0] = QStringLiteral("1234"); // second byte's digits, then the first's
    mixedKeys[1] = QStringLiteral("0007"); // a byte below 0x10 keeps its leading zero
    mixedKeys[2] = QStringLiteral("9900");
    mixedKeys[3] = QStringLiteral("0101");
    mixedKeys[14] = QStringLiteral("CDAB"); // nibbles above 9 are not validated
    mixedKeys[15] = QStringLiteral("9999");
    QTest::newRow("mixed pairs") << mixed << mixedKeys;

    // Sixteen different keys reveal a pair read from the wrong place, which a block of equal keys
    // would hide.
    QByteArray sequence;
    QStringList sequenceKeys;
    for (int k = 0; k < 16; ++k) {
        const int number = 1000 + 111 * k; // 1000, 1111, ... 2665
        const QString digits = QString::number(number);
        // The last two digits go into the first byte and the first two into the second: 1222 is
        // stored as 22 12, and 2665 as 65 26.
        sequence += char(((digits[2].unicode() - '0') << 4) | (digits[3].unicode() - '0'));
        sequence += char(((digits[0].unicode() - '0') << 4) | (digits[1].unicode() - '0'));
        sequenceKeys << digits;
    }
    QTest::newRow("sixteen different keys in order") << sequence << sequenceKeys;
}

// Each of the 16 strings is filled beforehand, so a key that was skipped would still read
// "previous" in the comparison.
void TestCodecs::bytesToClaves()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, expected);

    std::array<QString, 16> keys;
    keys.fill(QStringLiteral("previous"));
    QVERIFY(BytesToClaves(toArray<32>(block), keys));
    QCOMPARE(QStringList(keys.begin(), keys.end()), expected);
}

// The keys are read from indexes 1 to 16 of the list and written as pairs 0 to 15. Conversion
// stops at the first bad key, and the pairs before it stay in the block, so a caller has to
// discard the block when the call returns false.
void TestCodecs::clavesToBytes_data()
{
    QTest::addColumn<QStringList>("clave"); // index 0 unused
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected"); // EE: never written

    const auto keys = [](const QString& fill) {
        QStringList list(17, fill);
        // This text would make the call fail if it were read as a key, so the successful rows also
        // prove that index 0 is skipped.
        list[0] = QStringLiteral("index 0 is not read");
        return list;
    };
    const auto repeated = [](const char* pair, int times) {
        return hex(pair).repeated(times);
    };
    const QByteArray unwritten(1, char(kUntouched));

    QTest::newRow("all 1234") << keys("1234") << true << repeated("3412", 16);
    QTest::newRow("all 0000") << keys("0000") << true << repeated("0000", 16);
    QTest::newRow("all 9999") << keys("9999") << true << repeated("9999", 16);

    // The starting "0" entries are overwritten at indexes 1 to 16 by the loop, so just the text at
    // index 0 remains from the helper.
    QStringList sequence = keys("0");
    QByteArray sequenceBytes;
    for (int k = 0; k < 16; ++k) {
        sequence[k + 1] = QString::number(1000 + 111 * k);
        const QString d = sequence[k + 1];
        sequenceBytes += char(((d[2].unicode() - '0') << 4) | (d[3].unicode() - '0'));
        sequenceBytes += char(((d[0].unicode() - '0') << 4) | (d[1].unicode() - '0'));
    }
    QTest::newRow("index k+1 gives pair k") << sequence << true << sequenceBytes;

    QTest::newRow("short key padded: 12 is 0012") << keys("12") << true << repeated("1200", 16);
    QTest::newRow("0 is 0000") << keys("0") << true << repeated("0000", 16);
    // The fifth digit is dropped without an error: 12345 becomes 1234, stored as 34 12.
    QTest::newRow("longer key uses its first four digits: 12345")
        << keys("12345") << true << repeated("3412", 16);
    // The text is turned into a number before its digits are taken. Cutting the text to four
    // characters would give 0001 instead of 0012.
    QTest::newRow("leading zeros of the number go: 00012 is 0012")
        << keys("00012") << true << repeated("1200", 16);

    QStringList emptyThird = keys("1234");
    emptyThird[3] = QString();
    // Index 3 is the third key, so two pairs (4 bytes) are written and 28 bytes keep the filler.
    // The failing rows below count in the same way.
    QTest::newRow("empty key fails, keys before it stay written")
        << emptyThird << false << repeated("3412", 2) + unwritten.repeated(28);

    QStringList lettersFirst = keys("1234");
    lettersFirst[1] = QStringLiteral("ab");
    QTest::newRow("ab fails at once") << lettersFirst << false << unwritten.repeated(32);

    QStringList negative = keys("1234");
    negative[16] = QStringLiteral("-12");
    // The bad key is the sixteenth, so 30 bytes are already written when the call returns false.
    QTest::newRow("negative number fails at the last key")
        << negative << false << repeated("3412", 15) + unwritten.repeated(2);

    QStringList plus = keys("1234");
    plus[5] = QStringLiteral("+12");
    // A sign is refused even when the number would be in range, so a general integer parser is not
    // enough on its own.
    QTest::newRow("signed number fails")
        << plus << false << repeated("3412", 4) + unwritten.repeated(24);

    QStringList fraction = keys("1234");
    fraction[2] = QStringLiteral("12.5");
    QTest::newRow("fraction fails") << fraction << false << repeated("3412", 1) + unwritten.repeated(30);

    QStringList blank = keys("1234");
    blank[2] = QStringLiteral(" 12");
    QTest::newRow("blank fails") << blank << false << repeated("3412", 1) + unwritten.repeated(30);

    QStringList mixedText = keys("1234");
    mixedText[2] = QStringLiteral("12a4");
    QTest::newRow("digit then letter fails")
        << mixedText << false << repeated("3412", 1) + unwritten.repeated(30);

    QStringList sixteen = keys("1234");
    sixteen.removeLast(); // indexes 0-15: index 16 missing
    // The list still has sixteen elements, but the first one does not count, so it holds fifteen
    // keys. A caller who fills the list from index 0 meets this case.
    QTest::newRow("list without index 16 fails after fifteen keys")
        << sixteen << false << repeated("3412", 15) + unwritten.repeated(2);

    QStringList ten = keys("1234").mid(0, 10);
    // Indexes 1 to 9 give nine keys, 18 bytes, and 14 bytes stay untouched. The length is met as a
    // failure on the way, not as a condition for starting.
    QTest::newRow("list of ten fails after nine keys")
        << ten << false << repeated("3412", 9) + unwritten.repeated(14);

    QTest::newRow("empty list fails") << QStringList() << false << unwritten.repeated(32);
    QTest::newRow("list of index 0 only fails")
        << QStringList{QStringLiteral("1234")} << false << unwritten.repeated(32);

    QStringList longer = keys("1234");
    longer << QStringLiteral("not read");
    QTest::newRow("elements after index 16 are not read") << longer << true << repeated("3412", 16);
}

// The filler lets one comparison check both the bytes that were written and those that were not.
void TestCodecs::clavesToBytes()
{
    QFETCH(QStringList, clave);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);

    std::array<std::uint8_t, 32> block;
    block.fill(kUntouched);
    QCOMPARE(ClavesToBytes(clave, block), ok);
    QCOMPARE(toBytes(block).toHex(' '), expected.toHex(' '));
}

// ---------------------------------------------------------------- doses

void TestCodecs::dosisByteToText_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");

    // The same byte has two readings. Mode 3 shows whole units and the other modes show tenths, so
    // 255 is "255" or "25.5".
    QTest::newRow("255 barrel") << 1 << 255 << "25.5";
    QTest::newRow("255 vat") << 3 << 255 << "255";
    // The width is fixed by padding with zeros: two digits, a point and one digit for tenths, or
    // three digits for whole units.
    QTest::newRow("0 barrel") << 1 << 0 << "00.0";
    QTest::newRow("0 vat") << 3 << 0 << "000";
    QTest::newRow("125 barrel") << 1 << 125 << "12.5";
    QTest::newRow("125 vat") << 3 << 125 << "125";
    QTest::newRow("5 barrel") << 1 << 5 << "00.5";
    QTest::newRow("5 vat") << 3 << 5 << "005";
    QTest::newRow("70 empty barrel") << 2 << 70 << "07.0";
    QTest::newRow("100 empty barrel") << 2 << 100 << "10.0";
    // Mode values that are not named elsewhere still give text instead of failing, since 3 is the
    // one value treated differently.
    QTest::newRow("mode 0 uses the barrel notation") << 0 << 42 << "04.2";
    QTest::newRow("mode 4 uses the barrel notation") << 4 << 42 << "04.2";
    QTest::newRow("mode 255 uses the barrel notation") << 255 << 42 << "04.2";
}

void TestCodecs::dosisByteToText()
{
    QFETCH(int, modo);
    QFETCH(int, value);
    QFETCH(QString, expected);

    QString text = QStringLiteral("previous");
    QVERIFY(DosisByteToText(static_cast<std::uint8_t>(modo), static_cast<std::uint8_t>(value), text));
    QCOMPARE(text, expected);
}

// The text is read as an exact decimal, scaled by ten unless the mode is 3, rounded half up, and
// then checked against 0 to 255. A refused text leaves the output byte alone.
void TestCodecs::dosisTextToByte_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("expected"); // 0xAA: untouched

    // 0xAA is 170, a number that no successful row expects, so it cannot be mistaken for a result.
    // It has to stay equal to the starting value in dosisTextToByte.
    constexpr int untouched = 0xAA;
    // Barrel notation (every mode but 3): tenths of a gram.
    QTest::newRow("barrel 12.5") << 1 << "12.5" << true << 125;
    QTest::newRow("barrel 7") << 1 << "7" << true << 70;
    QTest::newRow("barrel 12.34 rounds down") << 1 << "12.34" << true << 123;
    // 12.35 is 123.5 tenths, which rounds up to 124, while 12.34 is 123.4 and gives 123.
    QTest::newRow("barrel 12.35 rounds half up") << 1 << "12.35" << true << 124;
    QTest::newRow("barrel 0.05 is a half, not 0.0499...") << 1 << "0.05" << true << 1;
    // 0.15 has no exact binary form and the nearest double lies slightly below it, so rounding has
    // to work on the decimal digits to reach 2 dependably.
    QTest::newRow("barrel 0.15 is a half") << 1 << "0.15" << true << 2;
    QTest::newRow("barrel 1.45 is a half") << 1 << "1.45" << true << 15;
    QTest::newRow("barrel 0.049 rounds down") << 1 << "0.049" << true << 0;
    QTest::newRow("barrel 0.0999 rounds up") << 1 << "0.0999" << true << 1;
    // Closer to the half than a double can tell: a binary float would round these up.
    QTest::newRow("barrel just below a half rounds down")
        << 1 << "0.04999999999999999999" << true << 0;
    QTest::newRow("barrel 2.0499999999999999999 rounds down")
        << 1 << "2.0499999999999999999" << true << 20;
    QTest::newRow("barrel 00.0") << 1 << "00.0" << true << 0;
    QTest::newRow("barrel 0") << 1 << "0" << true << 0;
    QTest::newRow("barrel 25.5 is the top") << 1 << "25.5" << true << 255;
    // The limit applies after rounding: 25.54 is 255.4 tenths and becomes 255, while 25.55 is
    // 255.5, becomes 256 and no longer fits in a byte.
    QTest::newRow("barrel 25.54 rounds to the top") << 1 << "25.54" << true << 255;
    QTest::newRow("barrel 25.55 rounds above the top") << 1 << "25.55" << false << untouched;
    QTest::newRow("barrel 25.6 fails") << 1 << "25.6" << false << untouched;
    QTest::newRow("barrel 100 fails") << 1 << "100" << false << untouched;
    QTest::newRow("barrel leading zeros") << 1 << "0012.5" << true << 125;
    // One side of the point may be empty, but not both: ".5" and "5." are read, while the lone
    // point further down fails.
    QTest::newRow("barrel .5") << 1 << ".5" << true << 5;
    QTest::newRow("barrel 5.") << 1 << "5." << true << 50;
    QTest::newRow("empty barrel mode 2 12.5") << 2 << "12.5" << true << 125;
    QTest::newRow("empty barrel mode 2 25.6 fails") << 2 << "25.6" << false << untouched;
    QTest::newRow("mode 0 is barrel") << 0 << "1.2" << true << 12;

    // Vat notation (mode 3): whole grams.
    QTest::newRow("vat 12") << 3 << "12" << true << 12;
    QTest::newRow("vat 000") << 3 << "000" << true << 0;
    QTest::newRow("vat 255") << 3 << "255" << true << 255;
    QTest::newRow("vat 256 fails") << 3 << "256" << false << untouched;
    QTest::newRow("vat 12.5 rounds half up") << 3 << "12.5" << true << 13;
    QTest::newRow("vat 12.49 rounds down") << 3 << "12.49" << true << 12;
    QTest::newRow("vat just below a half rounds down")
        << 3 << "12.4999999999999999999" << true << 12;
    QTest::newRow("vat 0.5 rounds up") << 3 << "0.5" << true << 1;
    QTest::newRow("vat 254.5 rounds to the top") << 3 << "254.5" << true << 255;
    // 255.5 rounds to 256, so it is refused although 254.5 still rounds to 255.
    QTest::newRow("vat 255.5 rounds above the top") << 3 << "255.5" << false << untouched;
    QTest::newRow("vat 1000 fails") << 3 << "1000" << false << untouched;

    // Not a decimal number.
    QTest::newRow("empty barrel fails") << 1 << "" << false << untouched;
    QTest::newRow("empty vat fails") << 3 << "" << false << untouched;
    QTest::newRow("lone point fails") << 1 << "." << false << untouched;
    QTest::newRow("letters fail") << 1 << "abc" << false << untouched;
    // initTestCase has made the comma the default decimal separator, so this row fails for a
    // parser that follows the locale.
    QTest::newRow("decimal comma fails even in a Spanish locale") << 1 << "12,5" << false << untouched;
    QTest::newRow("two points fail") << 1 << "1.2.3" << false << untouched;
    QTest::newRow("minus sign fails") << 1 << "-1" << false << untouched;
    // The value would be in range, so it is the sign itself that is refused.
    QTest::newRow("minus zero fails") << 3 << "-0" << false << untouched;
    QTest::newRow("plus sign fails") << 1 << "+1" << false << untouched;
    QTest::newRow("leading blank fails") << 1 << " 12" << false << untouched;
    QTest::newRow("trailing blank fails") << 3 << "12 " << false << untouched;
    QTest::newRow("exponent fails") << 3 << "1e2" << false << untouched;
    // This has 23 digits, more than a 64-bit integer holds. An accumulator that wrapped round
    // might land between 0 and 255 and be accepted.
    QTest::newRow("huge number fails without overflow")
        << 3 << "99999999999999999999999" << false << untouched;
    // The row above must not be met by limiting the length of the text, because leading zeros add
    // length without adding value.
    QTest::newRow("huge number with leading zeros still reads")
        << 3 << "0000000000000000000000012" << true << 12;
}

void TestCodecs::dosisTextToByte()
{
    QFETCH(int, modo);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, expected);

    std::uint8_t value = 0xAA;
    QCOMPARE(DosisTextToByte(static_cast<std::uint8_t>(modo), text, value), ok);
    QCOMPARE(int(value), expected);
}

// ---------------------------------------------------------------- lot and barrel codes

void TestCodecs::bytesToCodigo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("barrel number") << QByteArray("0000000005") << "0000000005";
    QTest::newRow("lot code") << QByteArray("000LOTE12A") << "000LOTE12A";
    // The length is given because these are raw bytes, not UTF-8. The blank after \xC9 also ends
    // the escape, which would otherwise take in any hex digit that followed.
    QTest::newRow("e acute is Latin-1")
        << QByteArray("CAF\xC9 caf\xE9 ", 10) << QString::fromUtf8("CAFÉ café ");
    QTest::newRow("euro sign is 0x80")
        << QByteArray("\x80 100     ", 10) << QString::fromUtf8("€ 100     ");
    QTest::newRow("ASCII apostrophe") << QByteArray("D'ORO     ") << "D'ORO     ";
    QTest::newRow("typographic apostrophe is 0x92")
        << QByteArray("D\x92ORO     ", 10) << QString::fromUtf8("D\u2019ORO     ");
    // The five bytes the code page leaves undefined show as "?".
    QTest::newRow("0x80-0x8F")
        << hex("808182838485868788898A8B8C8D8E8F").left(10)
        << QString::fromUtf8("€?‚ƒ„…†‡ˆ‰");
    // 8D, 8F and 90 have no character in Windows-1252, so three of these ten positions read as
    // "?".
    QTest::newRow("0x8A-0x93") << hex("8A8B8C8D8E8F90919293")
                               << QString::fromUtf8("Š‹Œ?Ž??‘’“");
    QTest::newRow("0x94-0x9D") << hex("9495969798999A9B9C9D")
                               << QString::fromUtf8("”•–—˜™š›œ?");
    QTest::newRow("0x9E-0x9F then Latin-1") << hex("9E9FA0A1BFC0D1F1FDFF")
                                            << QString::fromUtf8("žŸ\u00A0¡¿ÀÑñýÿ");
    // The block begins with NUL, so the expected text needs its length of 10. Without it the
    // string would end before the first character.
    QTest::newRow("control bytes and NUL are kept")
        << hex("00010A0D1F7F41424344") << QString::fromUtf8("\u0000\u0001\n\r\u001F\u007FABCD", 10);
}

void TestCodecs::bytesToCodigo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString code = BytesToCodigo(toArray<10>(bytes));
    // One byte gives one character, so the length stays 10 even with NUL or undefined bytes in the
    // block.
    QCOMPARE(code.size(), 10);
    QCOMPARE(code, expected);
}

void TestCodecs::bytesToCodigoLatin1Range()
{
    // Outside 0x80-0x9F every byte is its Latin-1 character; every defined byte written back
    // gives the same byte; the five undefined positions of 0x80-0x9F read as "?".
    for (int byte = 0; byte < 256; ++byte) {
        // Filling the ten positions with the same byte tests the mapping in each position at once.
        std::array<std::uint8_t, 10> bytes;
        bytes.fill(static_cast<std::uint8_t>(byte));
        const QString code = BytesToCodigo(bytes);
        const bool undefined =
            byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if (undefined) {
            // These bytes skip the write-back check because "?" encodes as 0x3F, so the original
            // byte cannot be recovered.
            QCOMPARE(code, QString(10, u'?'));
            continue;
        }
        // In 0x80-0x9F the defined bytes stand for characters above U+00FF, such as 0x80 for
        // U+20AC. A result at or below U+00FF would mean that the byte had been passed through as
        // Latin-1.
        if (byte < 0x80 || byte > 0x9F)
            QCOMPARE(code, QString(10, QChar(char16_t(byte))));
        else
            QVERIFY2(code.at(0).unicode() > 0xFF, qPrintable(QString::number(byte, 16)));
        // The comparison is between optionals, so a refused code fails the test here without being
        // dereferenced.
        QCOMPARE(CodigoToBytes(code), std::optional(bytes));
    }
}

void TestCodecs::codigoToBytes_data()
{
    QTest::addColumn<QString>("code");
    // An empty array stands for a refusal. It cannot be confused with a result, because a
    // successful call gives ten bytes even for an empty code.
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("ten characters") << "0000000005" << QByteArray("0000000005");
    QTest::newRow("shorter code padded with blanks") << "ABC" << QByteArray("ABC       ");
    QTest::newRow("empty code is ten blanks") << "" << QByteArray("          ");
    // Longer text is cut without an error, so two codes that differ after the tenth character give
    // the same bytes.
    QTest::newRow("only the first ten characters") << "ABCDEFGHIJKLMN" << QByteArray("ABCDEFGHIJ");
    QTest::newRow("e acute is its Latin-1 byte")
        << QString::fromUtf8("café") << QByteArray("caf\xE9      ", 10);
    QTest::newRow("upper-case accents")
        << QString::fromUtf8("BARRICA-ÉÑ") << QByteArray("BARRICA-\xC9\xD1", 10);
    QTest::newRow("euro sign is 0x80") << QString::fromUtf8("€ 100") << QByteArray("\x80 100     ", 10);
    QTest::newRow("ASCII apostrophe") << "D'ORO" << QByteArray("D'ORO     ");
    QTest::newRow("typographic apostrophe is 0x92")
        << QString::fromUtf8("D\u2019ORO") << QByteArray("D\x92ORO     ", 10);
    QTest::newRow("Œ and Ÿ") << QString::fromUtf8("ŒŸ") << QByteArray("\x8C\x9F        ", 10);
    // Characters Windows-1252 lacks are refused: nothing to send.
    QTest::newRow("a character outside the code page") << QString::fromUtf8("LOTE\u0100") << QByteArray();
    // Reading turns the undefined byte 0x81 into "?", but writing U+0081 is refused and not
    // replaced, so a code is not changed silently on its way out.
    QTest::newRow("a C1 control at an undefined position") << QString::fromUtf8("A\u0081") << QByteArray();
    QTest::newRow("another C1 control") << QString::fromUtf8("A\u0080") << QByteArray();
    // QString stores this character as two surrogate units, and neither has a place in the code
    // page.
    QTest::newRow("a character beyond the BMP")
        << QString::fromUtf8("\U0001F347ABCDEFGHIJ") << QByteArray();
    // The character that cannot be encoded is the eleventh, past the cut, so it does not cause a
    // refusal.
    QTest::newRow("only the first ten characters count")
        << QString::fromUtf8("ABCDEFGHIJ\u0100") << QByteArray("ABCDEFGHIJ");
}

void TestCodecs::codigoToBytes()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, expected);

    const auto bytes = CodigoToBytes(code);
    if (expected.isEmpty()) {
        QVERIFY(!bytes);
        return;
    }
    // This has to come before the dereference below, which is undefined for an empty optional.
    QVERIFY(bytes);
    QCOMPARE(toBytes(*bytes).toHex(' '), expected.toHex(' '));
}

// ---------------------------------------------------------------- Esperar

void TestCodecs::esperar_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("singleShot");

    // A repeating timer goes on firing unless it is stopped, so this row and the next check that
    // Esperar leaves either kind inactive.
    QTest::newRow("500 ms on a repeating timer") << 500 << false;
    QTest::newRow("500 ms on a single-shot timer") << 500 << true;
    QTest::newRow("50 ms") << 50 << false;
    QTest::newRow("0 ms") << 0 << false;
}

// Esperar starts the timer and blocks its caller while events are still handled. The timeout
// reports back through EsperarTick, which takes no argument, so the caller has to make that
// connection before the pause.
void TestCodecs::esperar()
{
    QFETCH(int, milliseconds);
    QFETCH(bool, singleShot);

    QTimer timer;
    timer.setSingleShot(singleShot);
    connect(&timer, &QTimer::timeout, this, [] { EsperarTick(); });

    // Events of the same thread run during the pause.
    bool eventRan = false;
    // The event is due at 100 ms of a 500 ms pause, which leaves a wide margin. The 50 ms and 0 ms
    // rows skip it because there would be too little time to rely on.
    if (milliseconds >= 100)
        QTimer::singleShot(milliseconds / 5, this, [&eventRan] { eventRan = true; });

    QElapsedTimer clock;
    clock.start();
    // The pause is passed as a signed 16-bit number, so a row in this table cannot ask for more
    // than 32767 ms.
    Esperar(static_cast<std::int16_t>(milliseconds), timer);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!timer.isActive());
    // Esperar sets the interval itself and leaves it on the timer; the test never sets one.
    QCOMPARE(timer.interval(), milliseconds);
    // Never shorter than asked, whatever the timer's slack; the upper bound only guards
    // against a hang.
    QVERIFY2(elapsed >= milliseconds, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < milliseconds + 1000, qPrintable(QString::number(elapsed)));
    if (milliseconds >= 100)
        QVERIFY(eventRan);

    // The flag was cleared: a second pause on the same timer waits again.
    clock.restart();
    // If the first tick were still recorded, this pause could end at once and the elapsed time
    // would fall short.
    Esperar(static_cast<std::int16_t>(milliseconds), timer);
    QVERIFY(!timer.isActive());
    QVERIFY2(clock.elapsed() >= milliseconds, qPrintable(QString::number(clock.elapsed())));
}

// A tick that comes before the pause is over (a coarse timer firing early) does not end it.
void TestCodecs::esperarOutlastsAnEarlyTick()
{
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [] { EsperarTick(); });
    // A false tick at 100 ms of a 400 ms pause. If any tick ended the wait, the clock below would
    // show about 100 ms.
    QTimer::singleShot(100, this, [] { EsperarTick(); });
    QElapsedTimer clock;
    clock.start();
    Esperar(400, timer);
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!timer.isActive());
}

// ---------------------------------------------------------------- fixed dates

void TestCodecs::fixedDates()
{
    // Fixes the exact values, since code that stores or compares these dates depends on them. A
    // shift of one day would fail here.
    QCOMPARE(zeroDateTime(), dt(1899, 12, 30));
    QCOMPARE(zeroDateTime().timeSpec(), Qt::UTC);
    // The same moment that SegundosToFecha gives for a count of zero.
    QCOMPARE(deviceEpoch(), dt(2000, 1, 1));
    QCOMPARE(deviceEpoch().timeSpec(), Qt::UTC);
}

// Creates a QCoreApplication without needing a display. The application object has to exist
// because the Esperar tests rely on timers and event handling.
QTEST_GUILESS_MAIN(TestCodecs)
#include "test_codecs.moc"
