// SPDX-License-Identifier: LGPL-2.1-or-later
// Esperar: the progress window's pause, the one wait of the transfers (the gas log clearing's
// steps). A wait, not a codec: it lets window events run.
#pragma once

#include <cstdint>

class QTimer;

namespace corvan {

// Pauses for the given milliseconds on the pause timer, letting window events run, until the
// timer's tick calls EsperarTick; never less than the milliseconds asked for, however early
// a tick comes. The waiting flag is the routine's only state.
void Esperar(std::int16_t milliseconds, QTimer& timer);
void EsperarTick();

} // namespace corvan
