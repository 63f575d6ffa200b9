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

// A dose cell as it is typed into.
struct CeldaDosis
{
    QString texto;
    // Typed into since the cursor entered it (the text shows light blue). A cell just entered
    // is not: the first key typed replaces its value, as in a spreadsheet.
    bool tecleada = false;
    // In whole grams a decimal separator was refused, and the digits after it are refused
    // too, so that "12.5" never reads 125.
    bool decimalRehusado = false;

    bool operator==(const CeldaDosis&) const = default;
};

enum class AvisoTecla { Ninguno, GramosEnteros };

// One key typed into a dose cell. A digit replaces the value of a cell just entered and is
// appended to one being typed; "," and "." both stand for the decimal point, which is
// appended once when decimalAdmitido holds and refused, with the answer GramosEnteros, when it
// does not. Backspace ('\b') starts typing on the value and removes its last character; any
// other key leaves the cell as it is. There is no length limit.
AvisoTecla teclearDosis(CeldaDosis& celda, QChar tecla, bool decimalAdmitido);

// F2: typing goes on from the cell's value instead of replacing it.
void editarDosis(CeldaDosis& celda);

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
