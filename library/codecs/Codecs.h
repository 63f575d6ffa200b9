// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversions between the device's byte forms and the texts and date-times of the library's
// interface. Pure functions: no port, no library state. A routine that fails returns false
// at once; what it wrote before the failure stays written, the rest of its output untouched.
//
// Date-times are wall-clock values carried in QDateTime with Qt::UTC as a neutral carrier;
// no routine converts time zones.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <cstdint>
#include <span>


namespace corvan::codecs {

// 1899-12-30 00:00:00, the library's "no date".
QDateTime zeroDateTime();
// 2000-01-01 00:00:00, the origin of the device's clock arithmetic and seconds counters.
QDateTime deviceEpoch();

// Byte n (0 = least significant) of a count below 2^32.
std::uint8_t GetByte(std::uint64_t count, std::uint8_t n);
// a is the most significant byte.
std::uint64_t Bytes4ToValor(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
std::int32_t Bytes2ToValor(std::uint8_t a, std::uint8_t b);

// Clock block: seconds, minutes, hours, weekday (1 = Sunday), day, month, year - 2000 (BCD
// except the weekday), then the control byte 0x13.
bool FechaToRtc(const QDateTime& fecha, std::span<std::uint8_t, 8> block);
// Reads positions 0-6; fields out of range roll over in calendar arithmetic.
bool RtcToFecha(std::span<const std::uint8_t, 7> block, QDateTime& fecha);
// Four bytes, least significant first: seconds since 2000-01-01 00:00:00.
bool SegundosToFecha(std::span<const std::uint8_t, 4> block, QDateTime& fecha);

// "1234-56" <-> six digit bytes; the separator is never read.
bool IdToBytes(const QString& id, std::span<std::uint8_t, 6> block);
bool BytesToId(std::span<const std::uint8_t, 6> block, QString& id);
// Firmware version: major "." minor, each byte in upper-case hexadecimal without leading zero.
bool BytesToVer(std::span<const std::uint8_t, 2> block, QString& version);

// Sixteen four-digit keys, two BCD bytes each (byte 2k: digits 3-4, byte 2k+1: digits 1-2).
bool BytesToClaves(std::span<const std::uint8_t, 32> block, std::array<QString, 16>& keys);
// clave is indexed 1 to 16 (element 0 present and unused); a missing index fails.
bool ClavesToBytes(const QStringList& clave, std::span<std::uint8_t, 32> block);

// Dose texts: "DDD" whole grams in operation mode 3, "DD.D" tenths of a gram otherwise;
// "." is the decimal separator whatever the locale.
bool DosisByteToText(std::uint8_t modo_operacion, std::uint8_t value, QString& text);
bool DosisTextToByte(std::uint8_t modo_operacion, const QString& text, std::uint8_t& value);

// Lot and barrel codes: ten single-byte characters on the device, Windows-1252 both ways. A
// byte the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) reads as "?".
QString BytesToCodigo(std::span<const std::uint8_t, 10> bytes);
// The Windows-1252 bytes of the first ten characters; a shorter code is padded with blanks.
// Nothing when one of them is not in the code page: such a code cannot reach the device.
std::optional<std::array<std::uint8_t, 10>> CodigoToBytes(const QString& code);

} // namespace corvan::codecs
