// SPDX-License-Identifier: GPL-3.0-or-later
// The creation of a numbered series of barrels: the limits that a series is checked against
// before anything is written, and the series itself, written in one transaction so that the
// cellar gets all of it or none of it.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QList>

#include <cstdint>
#include <functional>

namespace corvan::masterdata {

// Series numbers are 32-bit signed values; the fields take ten digits, which can exceed that.
inline constexpr std::int64_t kNumeroBarricaMaximo = 2147483647;
// A series this long takes some seconds (about a second per hundred thousand barrels on an
// office computer), so the user is asked first.
inline constexpr std::int64_t kSerieLarga = 100000;
// A longer series is refused: no cellar has that many barrels, and one typing slip would
// otherwise fill the disk for minutes.
inline constexpr std::int64_t kSerieMaxima = 1000000;
// The progress callback's step, in codes.
inline constexpr std::int64_t kPasoProgreso = 1000;

enum class FinSerie {
    Creada,     // committed: creadas holds the new barrels (possibly none)
    Cancelada,  // the callback asked to stop; nothing was written
    Fallida,    // a database error; nothing was written, error tells why
};

struct ResultadoSerie
{
    FinSerie fin = FinSerie::Fallida;
    // The barrels added, in ascending order of their numbers.
    QList<db::Barrica> creadas;
    // At least one number's code belonged to a live barrel and was left alone.
    bool algunaExistia = false;
    // On a server: the codes another PC created while this series ran (left to it), in ascending
    // order.
    QStringList otroPuesto;
    db::DbError error;
};

// hechos: how many numbers have been gone through; return false to cancel the series.
using SeguirSerie = std::function<bool(std::int64_t hechos)>;

// Creates a live barrel for every number from desde up to hasta inclusive whose code is not in
// use, in ascending order, all in one transaction. seguir is called every kPasoProgreso
// numbers. desde greater than hasta creates nothing. The limits above are the caller's to check.
// On a server, where another PC may create the same codes at the same time, the codes go in
// batches of kPasoProgreso, and a code another PC made live meanwhile is left to it and named in
// otroPuesto.
ResultadoSerie crearSerieBarricas(db::Database& db, std::int32_t desde, std::int32_t hasta,
                                  const SeguirSerie& seguir = {});

} // namespace corvan::masterdata
