// SPDX-License-Identifier: LGPL-2.1-or-later
// Payload codecs: the device's byte forms of dates, counters, doses, identities and keys.
//
// Every routine with a Boolean result writes its output only as far as it got: the date and
// text routines decode into locals and assign at the very end; IdToBytes and ClavesToBytes
// write byte by byte (key by key), so what was written before a failure stays written.
#include "codecs/Codecs.h"

#include <QChar>
#include <QDate>
#include <QTime>

#include <optional>

namespace corvan::codecs {

namespace {

std::uint8_t toBcd(int value)
{
    return static_cast<std::uint8_t>(value + 6 * (value / 10));
}

// Two decimal digits, tens in the high nibble; a nibble above 9 is not BCD.
std::optional<int> fromBcd(std::uint8_t byte)
{
    const int tens = byte >> 4;
    const int units = byte & 0x0F;
    if (tens > 9 || units > 9)
        return std::nullopt;
    return tens * 10 + units;
}

// Only the ASCII digits count as decimal digits: the device's forms are made of them, and a
// Unicode digit of another script has no place in an identity, a key or a dose.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitValue(QChar c)
{
    return c.unicode() - u'0';
}

// Upper-case hexadecimal without leading zeros (0 for zero), as the device's identity and
// version bytes are shown.
QString hexDigits(std::uint8_t byte)
{
    return QString::number(byte, 16).toUpper();
}

// The hexadecimal text padded on the left with a zero to two characters.
QString twoHexDigits(std::uint8_t byte)
{
    return hexDigits(byte).rightJustified(2, u'0');
}

// A key "formatted as a whole number with at least four digits" (format "0000").
// A number here is one or more ASCII digits and nothing else: no sign, blank, decimal point or
// grouping. That is the only form a four-digit key takes; a negative number would fail anyway
// (its formatted text starts with "-"), and anything else is "not a number". The value is
// formatted, not the text: leading zeros beyond four digits go ("00012" gives "0012"), and a
// number of more than four digits keeps all of them so that its first four are used.
std::optional<QString> formatKey(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    for (QChar c : key) {
        if (!isAsciiDigit(c))
            return std::nullopt;
    }
    qsizetype firstSignificant = 0;
    while (firstSignificant < key.size() - 1 && key.at(firstSignificant) == u'0')
        ++firstSignificant;
    return key.mid(firstSignificant).rightJustified(4, u'0');
}

// Windows-1252 for 0x80-0x9F; 0 at the five positions the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,      // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,           // 88-8F
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,      // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,      // 98-9F
};

// An undefined byte read from the device shows as "?".
QChar cp1252ToChar(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t c = kCp1252High[byte - 0x80];
        return c ? QChar(c) : QChar(u'?');
    }
    return QChar(static_cast<char16_t>(byte)); // Latin-1 everywhere else
}

// The Windows-1252 byte of a character; nothing for one the code page lacks.
std::optional<std::uint8_t> charToCp1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<std::uint8_t>(u);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == u)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QDateTime zeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0), Qt::UTC);
}

QDateTime deviceEpoch()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::UTC);
}

std::uint8_t GetByte(std::uint64_t count, std::uint8_t n)
{
    // The device's own arithmetic: for i = 2 down to n, count mod 256^(i+1); then count div 256^n.
    for (int i = 2; i >= static_cast<int>(n); --i)
        count %= std::uint64_t{1} << (8 * (i + 1));
    if (n >= 8) // beyond any 64-bit count; the precondition is n <= 3
        return 0;
    // For n = 3 a count below 2^32 leaves a value within 0-255 (precondition).
    return static_cast<std::uint8_t>(count >> (8 * n));
}

std::uint64_t Bytes4ToValor(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return std::uint64_t{a} * 16777216u + std::uint64_t{b} * 65536u + std::uint64_t{c} * 256u
           + std::uint64_t{d};
}

std::int32_t Bytes2ToValor(std::uint8_t a, std::uint8_t b)
{
    return std::int32_t{a} * 256 + std::int32_t{b};
}

bool FechaToRtc(const QDateTime& fecha, std::span<std::uint8_t, 8> block)
{
    // A clock block needs a date; an invalid QDateTime has none to write.
    if (!fecha.isValid())
        return false;
    // The wall-clock fields as carried, never converted to another zone.
    const QDate date = fecha.date();
    const QTime time = fecha.time();
    const int weekday = date.dayOfWeek() % 7 + 1; // Qt: 1 = Monday ... 7 = Sunday
    const int yearInCentury = ((date.year() % 100) + 100) % 100;

    block[0] = toBcd(time.second());
    block[1] = toBcd(time.minute());
    block[2] = toBcd(time.hour());
    block[3] = static_cast<std::uint8_t>(weekday);
    block[4] = toBcd(date.day());
    block[5] = toBcd(date.month());
    block[6] = toBcd(yearInCentury);
    block[7] = 0x13;
    return true;
}

bool RtcToFecha(std::span<const std::uint8_t, 7> block, QDateTime& fecha)
{
    const auto seconds = fromBcd(block[0]);
    const auto minutes = fromBcd(block[1]);
    const auto hours = fromBcd(block[2]);
    // block[3], the day of the week, is not used.
    const auto day = fromBcd(block[4]);
    const auto month = fromBcd(block[5]);
    const auto year = fromBcd(block[6]);
    if (!seconds || !minutes || !hours || !day || !month || !year)
        return false;

    // Calendar arithmetic in this order, so that out-of-range fields roll over and a month or
    // day of 0 steps back one unit (eight zero bytes give 1999-11-30 00:00:00).
    fecha = deviceEpoch()
                .addYears(*year)
                .addMonths(*month - 1)
                .addDays(*day - 1)
                .addSecs(std::int64_t{*hours} * 3600)
                .addSecs(std::int64_t{*minutes} * 60)
                .addSecs(*seconds);
    return true;
}

bool SegundosToFecha(std::span<const std::uint8_t, 4> block, QDateTime& fecha)
{
    const std::uint64_t seconds = Bytes4ToValor(block[3], block[2], block[1], block[0]);
    fecha = deviceEpoch().addSecs(static_cast<qint64>(seconds));
    return true;
}

bool IdToBytes(const QString& id, std::span<std::uint8_t, 6> block)
{
    // Characters 1-4 and 6-7 (counting from 1); character 5, the separator, is never read.
    constexpr qsizetype kCharacter[6] = {0, 1, 2, 3, 5, 6};
    for (std::size_t k = 0; k < block.size(); ++k) {
        const qsizetype at = kCharacter[k];
        if (at >= id.size() || !isAsciiDigit(id.at(at)))
            return false;
        block[k] = static_cast<std::uint8_t>(digitValue(id.at(at)));
    }
    return true;
}

bool BytesToId(std::span<const std::uint8_t, 6> block, QString& id)
{
    id = hexDigits(block[0]) + hexDigits(block[1]) + hexDigits(block[2]) + hexDigits(block[3])
         + u'-' + hexDigits(block[4]) + hexDigits(block[5]);
    return true;
}

bool BytesToVer(std::span<const std::uint8_t, 2> block, QString& version)
{
    version = hexDigits(block[0]) + u'.' + hexDigits(block[1]);
    return true;
}

bool BytesToClaves(std::span<const std::uint8_t, 32> block, std::array<QString, 16>& keys)
{
    // Nibbles above 9 are not validated: the key then holds the hexadecimal digits.
    for (std::size_t k = 0; k < keys.size(); ++k)
        keys[k] = twoHexDigits(block[2 * k + 1]) + twoHexDigits(block[2 * k]);
    return true;
}

bool ClavesToBytes(const QStringList& clave, std::span<std::uint8_t, 32> block)
{
    for (std::size_t k = 0; k < 16; ++k) {
        const qsizetype index = static_cast<qsizetype>(k) + 1; // the list is indexed 1 to 16
        if (index >= clave.size())
            return false;
        const auto formatted = formatKey(clave.at(index));
        if (!formatted)
            return false;
        const QString& d = *formatted; // at least four digits, all of them ASCII digits
        block[2 * k] = static_cast<std::uint8_t>(digitValue(d.at(2)) * 16 + digitValue(d.at(3)));
        block[2 * k + 1] =
            static_cast<std::uint8_t>(digitValue(d.at(0)) * 16 + digitValue(d.at(1)));
    }
    return true;
}

bool DosisByteToText(std::uint8_t modo_operacion, std::uint8_t value, QString& text)
{
    const int h = value / 100;
    const int t = (value - 100 * h) / 10;
    const int u = value - 100 * h - 10 * t;
    const QChar hundreds(u'0' + h);
    const QChar tens(u'0' + t);
    const QChar units(u'0' + u);
    if (modo_operacion == 3)
        text = QString() + hundreds + tens + units;
    else
        text = QString() + hundreds + tens + u'.' + units;
    return true;
}

bool DosisTextToByte(std::uint8_t modo_operacion, const QString& text, std::uint8_t& value)
{
    // "A decimal number" is read strictly, whatever the locale: ASCII digits with at most one
    // "." among them and at least one digit ("12", "12.5", "12.", ".5"). No sign (a dose is
    // never negative, and a "-0.01" that rounds to zero is not a dose), no blanks, no
    // exponent, no group separator, no "," decimal comma.
    // The rounding is done on the decimal digits themselves, so 0.05 is exactly a half and
    // gives 1 in tenths; for these non-negative numbers half away from zero is half up.
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    for (const QString* part : {&whole, &fraction}) {
        for (QChar c : *part) {
            if (!isAsciiDigit(c))
                return false; // a second "." lands here too
        }
    }

    // The whole part's value, saturated: anything above 999 is out of range in both notations.
    std::int64_t wholeValue = 0;
    for (QChar c : whole) {
        wholeValue = wholeValue * 10 + digitValue(c);
        if (wholeValue > 999)
            return false;
    }
    const auto fractionDigit = [&fraction](qsizetype i) {
        return i < fraction.size() ? digitValue(fraction.at(i)) : 0;
    };

    std::int64_t result = 0;
    if (modo_operacion == 3) // whole grams, format "000"
        result = wholeValue + (fractionDigit(0) >= 5 ? 1 : 0);
    else // tenths of a gram, format "00.0" times 10
        result = wholeValue * 10 + fractionDigit(0) + (fractionDigit(1) >= 5 ? 1 : 0);

    if (result < 0 || result > 255)
        return false;
    value = static_cast<std::uint8_t>(result);
    return true;
}

QString BytesToCodigo(std::span<const std::uint8_t, 10> bytes)
{
    QString code;
    code.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t byte : bytes)
        code.append(cp1252ToChar(byte));
    return code;
}

std::optional<std::array<std::uint8_t, 10>> CodigoToBytes(const QString& code)
{
    std::array<std::uint8_t, 10> bytes;
    bytes.fill(static_cast<std::uint8_t>(' '));
    for (qsizetype i = 0; i < code.size() && i < static_cast<qsizetype>(bytes.size()); ++i) {
        const auto byte = charToCp1252(code.at(i));
        if (!byte)
            return std::nullopt;
        bytes[static_cast<std::size_t>(i)] = *byte;
    }
    return bytes;
}

} // namespace corvan::codecs
