// SPDX-License-Identifier: GPL-3.0-or-later
// The dose cells of the programming grids as they are typed and confirmed, and the texts the
// window sends and shows. Pure functions, no window and no device.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>

namespace corvan::programming {

// Vats are dosed in whole grams; every other operation mode in tenths of a gram.
inline constexpr std::uint8_t kModoCuba = 3;

// The number a dose text starts with: its leading digits with at most one "." among them,
// whatever the locale; an empty or non-numeric text reads as 0.
double numeroDosis(const QString& texto);

// The text of a dose cell after one key: backspace ('\b') removes the last character, a digit
// is appended, "." is appended when the text has none yet and puntoAdmitido holds; any other
// key leaves the text as it is. There is no length limit.
QString dosisTrasTecla(const QString& texto, QChar tecla, bool puntoAdmitido);

// The text a typed dose cell takes when it is confirmed: "000" in mode 3 (three digits at
// least, rounded to whole grams), "00.0" otherwise (two integer digits at least, one decimal,
// rounded), always with ".".
QString dosisConfirmada(const QString& texto, std::uint8_t modo);

// A memory dose as it is sent: the cell read as a number, in plain decimal text ("0" when empty).
QString dosisMemoriaAEnviar(const QString& texto);

// A dose read from the device as it is shown in the memory grid: its shortest decimal text
// (12.5, 25, 0.5, 0; 005 in the vat notation shows 5).
QString dosisMemoriaLeida(const QString& textoEquipo);

} // namespace corvan::programming
