// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/DeviceText.h"

#include <QRegularExpression>

namespace corvan::sim {

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page leaves the byte undefined.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

Code blankCode()
{
    Code code;
    code.fill(' ');
    return code;
}

std::optional<std::uint8_t> toWindows1252(char32_t c)
{
    // In these two ranges the code page agrees with Unicode, so the character's number is the
    // byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return std::uint8_t(c);
    for (int i = 0; i < 32; ++i) {
        // The index gives the byte: U+20AC stands at index 0 and becomes 0x80, U+2018 at index 17
        // and becomes 0x91.
        if (kHighControls[i] != 0 && kHighControls[i] == c)
            return std::uint8_t(0x80 + i);
    }
    return std::nullopt;
}

char32_t fromWindows1252(std::uint8_t byte)
{
    if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0)
        return kHighControls[byte - 0x80];
    return byte;   // the undefined bytes read as the C1 control of the same number
}

std::optional<Code> codeFromText(const QString& text)
{
    // Counted in whole characters rather than UTF-16 units, so a character outside the basic plane
    // counts once here and is then refused by toWindows1252.
    const QList<uint> chars = text.toUcs4();
    if (chars.size() > kCodeSize)
        return std::nullopt;
    // Starting from blanks does the padding: "AB12" is followed by six of them, and an empty text
    // gives the blank code.
    Code code = blankCode();
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const auto byte = toWindows1252(char32_t(chars[i]));
        if (!byte)
            return std::nullopt;
        code[i] = *byte;
    }
    return code;
}

QString codeToText(const Code& code)
{
    QString text;
    for (std::uint8_t byte : code) {
        const char32_t c = fromWindows1252(byte);
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

std::optional<std::uint8_t> doseFromText(int mode, const QString& text)
{
    static const QRegularExpression grams(QStringLiteral("^\\d{1,3}$"));
    static const QRegularExpression tenths(QStringLiteral("^(\\d{1,2})(?:\\.(\\d))?$"));
    int value = 0;
    if (mode == 3) {
        if (!grams.match(text).hasMatch())
            return std::nullopt;
        value = text.toInt();
    } else {
        const auto m = tenths.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        // "12.5" gives 12 * 10 + 5 = 125, and "7" without a decimal gives 70.
        value = m.captured(1).toInt() * 10 + (m.captured(2).isEmpty() ? 0 : m.captured(2).toInt());
    }
    // Both patterns let through values too large for a byte, such as "300" in mode 3 or "25.6",
    // which is 256.
    if (value > 255)
        return std::nullopt;
    return std::uint8_t(value);
}

QString doseToText(int mode, std::uint8_t dose)
{
    if (mode == 3)
        return QStringLiteral("%1").arg(dose, 3, 10, QLatin1Char('0'));
    // Byte 125 gives "12.5" and byte 7 gives "00.7"; the largest, 255, gives "25.5", so
    // doseFromText can read the result back.
    return QStringLiteral("%1.%2").arg(dose / 10, 2, 10, QLatin1Char('0')).arg(dose % 10);
}

} // namespace corvan::sim
