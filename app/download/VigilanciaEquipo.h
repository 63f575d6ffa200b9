// SPDX-License-Identifier: GPL-3.0-or-later
// What a download notices about the device besides its records: a log that fills up and a clock
// that drifts. Both are told in the download's summary (the window's, corvan-descarga's) and
// stored with the download row (OcupacionMaxima, DesfaseReloj), so that the main window's status
// bar and a register reader see them later.
//
// A pair's log is measured against what one download reads, kRegistrosPorPar (1001) records:
// 801 or more (80 %) is told, 951 or more (95 %) gets a box as well. Every one of the device's
// thirteen pairs counts, those of the modes the cellar does not keep too: they fill the same log.
// The clock is read before the fetch; a drift over kDesfaseTolerado seconds either way is told.
#pragma once

#include "download/RegistrosDescarga.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class CorvanComm;

namespace corvan::download {

inline constexpr std::int32_t kOcupacionAviso = 801;   // 80 %
inline constexpr std::int32_t kOcupacionCaja = 951;    // 95 %

// A count as a whole percentage of kRegistrosPorPar, rounded down (800 is 79 %, 801 is 80 %), so
// that the figure shown reaches 80 and 95 exactly where the thresholds are.
int porcentajeOcupacion(std::int32_t registros);

struct OcupacionPar
{
    std::uint8_t op = 1;
    std::uint8_t alm = 1;
    std::int32_t registros = 0;
};

// The thirteen pairs' counts as the headers of a download gave them, in the device's order;
// empty when no header was read.
struct Ocupacion
{
    QList<OcupacionPar> pares;

    std::int32_t maxima() const;                  // the fullest pair's count (0 with none)
    QList<OcupacionPar> llenos() const;           // the pairs at kOcupacionAviso or more
    bool pideCaja() const { return maxima() >= kOcupacionCaja; }
};

// After CORVAN_DOWNLOAD_REG_GAS: the counts of the thirteen pairs.
Ocupacion leerOcupacion(const CorvanComm& corvan);
// The thirteen pairs with no record, for a summary that did not reach the fetch.
Ocupacion ocupacionVacia();
// After a look at what the device recorded meanwhile: the nine pairs the cellar keeps take
// their new counts.
void actualizarOcupacion(Ocupacion& ocupacion, const TotalesPorPar& totales);

// "El registro de Corvan estaba al N %: descárguelo más a menudo", naming the pairs at 80 % or
// more with their counts; empty when none is.
QString textoOcupacion(const Ocupacion& ocupacion);
// The box after a download with a pair at 95 % or more.
QString textoCajaOcupacion(const Ocupacion& ocupacion);
// The main window's notice from the stored count of the newest download; empty below 80 % or
// for a download that stored none.
QString textoAvisoOcupacion(std::optional<std::int32_t> maxima);

// The largest drift that is not told, in seconds either way.
inline constexpr std::int64_t kDesfaseTolerado = 120;

// Reads the device's clock and gives the device's time minus horaPc in seconds, positive when
// the device is ahead; nothing when the clock cannot be read (its error is cleared, so that the
// download goes on).
std::optional<std::int64_t> leerDesfase(CorvanComm& corvan, const QDateTime& horaPc);

// Over kDesfaseTolerado either way (false for a clock that was not read).
bool desfaseExcesivo(std::optional<std::int64_t> desfase);
// "El reloj de Corvan va N minutos adelantado" (or "atrasado"), in whole minutes; a sentence
// saying "no se ha podido leer el reloj" when it could not be read; empty within the tolerance.
QString textoDesfase(std::optional<std::int64_t> desfase);

} // namespace corvan::download
