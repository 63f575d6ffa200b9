// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that turns the error a failed device member left into the sentence the user
// reads, for every window and tool of the program.
#pragma once

#include <QString>

#include <cstdint>

class CorvanComm;

namespace corvan::shell {

// Codes of the device library's error model.
inline constexpr std::uint8_t kErrorEquipoNinguno = 0;
inline constexpr std::uint8_t kErrorEquipoArgumentos = 1;   // refused before anything was sent

struct ErrorEquipo
{
    std::uint8_t codigo = kErrorEquipoNinguno;
    // The library's description ("Error de Comunicación." ...), or, for a failure that left
    // no code (no request could start, or the answer was of another command), a sentence of
    // our own. Always one sentence ending in ".".
    QString texto;
};

// Reads, and so clears, the error the last failed member left. Clearing it lets the next
// member really talk to the device instead of failing at once while the error is pending.
ErrorEquipo leerErrorEquipo(CorvanComm& corvan);

// Only the sentence of leerErrorEquipo.
QString textoErrorEquipo(CorvanComm& corvan);

} // namespace corvan::shell
