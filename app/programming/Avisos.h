// SPDX-License-Identifier: GPL-3.0-or-later
// What the programming windows tell the user, and the device error behind a failed member.
#pragma once

#include <QString>

#include <cstdint>

class CorvanComm;
class QWidget;

namespace corvan::programming {

// Reads (and so clears) the error code the last failed device member left, and gives its
// description ("Error de Comunicación." ...), or "Corvan no responde." for a failure that
// left no code. Clearing it lets the next member really talk to the device instead of failing
// at once while the error is pending.
QString errorDelEquipo(CorvanComm& corvan);
// The description of an error code the caller has read already.
QString descripcionErrorEquipo(CorvanComm& corvan, std::uint8_t codigo);

// An information box with an OK button.
void informar(QWidget* padre, const QString& titulo, const QString& texto);

// A question with the buttons Sí and No, "No" the default; true on Sí.
bool confirmar(QWidget* padre, const QString& titulo, const QString& texto);

} // namespace corvan::programming
