// SPDX-License-Identifier: GPL-3.0-or-later
// The payload codecs with any bytes and any text: every decoding either fails or gives a value
// that encodes back to bytes that decode to the same value.
#include "FuzzInput.h"

#include "codecs/Codecs.h"

#include <algorithm>
#include <cstdlib>

using namespace corvan;
using namespace corvan::codecs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testing::FuzzInput in(data, size);
    const auto id = in.block<6>();
    QString text;
    // Bytes above 9 are kept as their hexadecimal digits, which no identity written has.
    const bool digits = std::all_of(id.begin(), id.end(), [](std::uint8_t b) { return b <= 9; });
    if (BytesToId(id, text) && digits) {
        std::array<std::uint8_t, 6> back{};
        if (!IdToBytes(text, back) || back != id)
            std::abort();
    }
    (void)BytesToVer(in.block<2>(), text);

    const auto rtc = in.block<7>();
    QDateTime when;
    // Out-of-range fields roll over, possibly out of the clock's century; within it, the
    // date encodes back to itself.
    if (RtcToFecha(rtc, when) && when.date().year() >= 2000 && when.date().year() <= 2099) {
        std::array<std::uint8_t, 8> back{};
        QDateTime again;
        if (!FechaToRtc(when, back)
            || !RtcToFecha(std::span<const std::uint8_t, 7>(back.data(), 7), again) || again != when)
            std::abort();
    }
    (void)SegundosToFecha(in.block<4>(), when);

    const auto keys = in.block<32>();
    std::array<QString, 16> keyTexts;
    const bool bcd = std::all_of(keys.begin(), keys.end(),
                                 [](std::uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; });
    if (BytesToClaves(keys, keyTexts) && bcd) {
        // The list is indexed 1 to 16.
        QStringList list{QString()};
        list += QStringList(keyTexts.begin(), keyTexts.end());
        std::array<std::uint8_t, 32> back{};
        if (!ClavesToBytes(list, back) || back != keys)
            std::abort();
    }

    const std::uint8_t mode = in.byte() % 7;
    const std::uint8_t dose = in.byte();
    if (DosisByteToText(mode, dose, text)) {
        std::uint8_t back = 0;
        if (!DosisTextToByte(mode, text, back) || back != dose)
            std::abort();
    }

    const auto code = in.block<10>();
    const QString codeText = BytesToCodigo(code);
    if (codeText.size() != 10)
        std::abort();
    if (const auto back = CodigoToBytes(codeText); back && BytesToCodigo(*back) != codeText)
        std::abort();

    // Whatever text is left, through every text encoder.
    const QString any = QString::fromUtf8(in.rest());
    std::uint8_t byte = 0;
    (void)DosisTextToByte(mode, any, byte);
    (void)CodigoToBytes(any);
    std::array<std::uint8_t, 6> idBlock{};
    (void)IdToBytes(any, idBlock);
    std::array<std::uint8_t, 32> keyBlock{};
    (void)ClavesToBytes(any.split(u','), keyBlock);
    return 0;
}
