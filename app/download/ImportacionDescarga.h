// SPDX-License-Identifier: GPL-3.0-or-later
// The database side of a download: the device found (or registered) in Equipos, the download's
// Descargas row, and one row of DetalleDosis, DetalleLotes or DetalleIndividual per application,
// all in one transaction. Either the whole download is stored or none of it is: a failed
// statement, or a crash before the commit, leaves the cellar as it was, so the device's log
// (which is cleared only after the commit) still holds every record.
#pragma once

#include "download/RegistrosDescarga.h"

#include "db/Consultas.h"
#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvan::download {

// The first device with that identity (the identity travels as a bound parameter). Nothing in
// idEquipo when the device has never been downloaded. False on a database failure.
bool buscarEquipo(db::Database& baseDatos, const QString& identidad, std::optional<std::int64_t>& idEquipo);

// An application record as the row it becomes.
db::Aplicacion filaAplicacion(const RegistroAplicacion& registro, std::int64_t idDescarga);

struct DescargaGuardada
{
    std::int64_t idEquipo = 0;
    std::int64_t idDescarga = 0;
    bool equipoRegistrado = false;   // the device's Equipos row was added by this download
    int filas = 0;                   // application rows stored
};

// What the download found on the device, stored with its row (see VigilanciaEquipo.h); the row
// also records this PC and its user. Nothing: not known.
struct HallazgosDescarga
{
    std::optional<std::int32_t> ocupacionMaxima;
    std::optional<std::int64_t> desfaseReloj;
};

// Called as application rows are stored, with the count so far (for progress): after each row
// on the file, after each batch of rows on a server (see db::insertarAplicaciones).
using TrasFila = std::function<void(int filas)>;

// Stores one download in one transaction: the device's Equipos row when it has none yet, the
// Descargas row for it dated now, with hallazgos, this PC's name and its user's login, then every record in the list's order, and the download's
// mark in DescargasSinBorrar (until the device's log is cleared, deleteDescargasSinBorrar).
// olvidarSinBorrar: the device's log turned out not to hold the marked downloads any more, so
// their marks go in the same transaction. Any interaction with the user (the new device's
// notice) belongs before this call: nothing waits while the transaction is open. False on
// failure: everything is rolled back, db.lastError() tells why.
bool guardarDescarga(db::Database& baseDatos, const QString& identidad,
                     const QList<RegistroAplicacion>& registros, DescargaGuardada& guardada,
                     const TrasFila& trasFila = {}, bool olvidarSinBorrar = false,
                     const HallazgosDescarga& hallazgos = {});

} // namespace corvan::download
