// SPDX-License-Identifier: GPL-3.0-or-later
// The device's byte forms of the values a scenario writes as text: lot and barrel codes
// (ten Windows-1252 characters) and dose bytes. The simulator keeps these conversions of its
// own rather than borrowing the host's, so that a test through the simulator checks the host's
// codecs against an independent reading of docs/protocol.md.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace corvan::sim {

constexpr int kCodeSize = 10;
using Code = std::array<std::uint8_t, kCodeSize>;

// Ten blanks: what the device holds where there is no code.
Code blankCode();

// A code of at most ten characters, each of them in Windows-1252, padded with blanks.
std::optional<Code> codeFromText(const QString& text);
// Trailing blanks are kept: they are part of the device's code.
QString codeToText(const Code& code);

// Windows-1252 for one character; nothing for a character the code page does not have.
std::optional<std::uint8_t> toWindows1252(char32_t c);
char32_t fromWindows1252(std::uint8_t byte);

// Dose texts as the program shows them: tenths of a gram "12.5" in operation modes other than
// 3, whole grams "125" in mode 3. A dose whose byte would exceed 255 has no device form.
std::optional<std::uint8_t> doseFromText(int mode, const QString& text);
QString doseToText(int mode, std::uint8_t dose);

} // namespace corvan::sim
