// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar's lot and barrel codes and the numbers typed for them, as the master-data windows
// form and read them. Pure functions, no window and no database.
#pragma once

#include "shell/Manejo.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace corvan::masterdata {

// Every code the program creates has this many characters.
inline constexpr int kLargoCodigo = shell::kCaracteresCodigo;
// A lot's size takes at most three digits, in the creation field and in the grid.
inline constexpr int kLargoTamano = 3;

// The typed lot code left-padded with "0" to ten characters ("L7" -> "00000000L7"); a code of
// ten characters or more is kept as it is.
QString codigoLote(const QString& tecleado);

// The series number in decimal, left-padded with zeros to ten digits (5 -> "0000000005").
QString codigoBarrica(std::int64_t numero);

// The number that a text starts with: optional blanks, an optional sign, then the leading
// digits; a text with no leading digits reads as 0 (so an emptied size cell stores 0).
std::int64_t numeroInicial(const QString& texto);

// A number read from a field as a lot size (a 16-bit value in the cellar).
std::int16_t comoTamano(std::int64_t numero);

// The key typed into a grid cell: backspace is '\b', anything else the character.
inline constexpr QChar kTeclaRetroceso = QChar(u'\b');

// The text of a size cell after a key typed into it: backspace removes the last character; a
// digit is appended while the text is shorter than three characters; any other key, or a digit
// typed into a full cell, leaves the text as it was.
QString tamanoTrasTecla(const QString& texto, QChar tecla);

} // namespace corvan::masterdata
