// SPDX-License-Identifier: GPL-3.0-or-later
// The reads of the sulphiting register report and of the list of what is due: every application
// of a period with its download, device and operator's current name, streamed row by row in the
// report's order; and each live barrel's and lot's latest application.
//
// Report order: by operation mode; within a mode the single-dose applications, then those of
// lots, then those of barrels; within each, by code (byte order of its UTF-8 text on both
// engines), then by application date, then by the order stored. The period is half-open: from
// midnight at the start of its first day up to, not including, midnight at the end of its last,
// so that the reports of two months that follow each other never list one application twice.
//
// Every function returns false on failure with the engine's number and text in
// Database::lastError(); nothing here writes.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvan::db {

// One application as the report lists it.
struct FilaInforme
{
    int modo = 1;                   // operation mode 1 to 3
    TablaDetalle tabla = TablaDetalle::Dosis;
    QString codigo;                 // Lote or Identificador; empty for DetalleDosis
    bool codigoVivo = false;        // a live lot or barrel has this code (lots and barrels only)
    std::int64_t orden = 0;         // the row's rowid, the order stored
    QDateTime fecha;                // the device's clock time
    float dosis = 0.0f;             // grams
    int idOp = 0;
    QString nombreOperador;         // Operadores.Nombre now; empty when none is set
    QString equipo;                 // the device identity of the row's download
    QDateTime fechaDescarga;
    std::int64_t idDescarga = 0;
    QString pc;                     // who stored the download (empty before they were kept)
    QString usuarioPC;
};

struct PeriodoInforme
{
    QDate primerDia;
    QDate ultimoDia;                // included
    // Only downloads up to this key are read, so that reading a period twice (once to count
    // the pages, once to draw them) sees the same rows while other PCs download.
    std::int64_t ultimaDescarga = 0;
};

// The highest download key now (0 for a cellar without downloads).
bool leerUltimaDescarga(Database& db, std::int64_t& out);

// Calls porFila for each application of the mode in the period, in the report's order; a false
// from porFila stops the read (and the function returns true).
bool leerFilasInforme(Database& db, int modo, const PeriodoInforme& periodo,
                      const std::function<bool(const FilaInforme&)>& porFila);

// A live barrel or lot with its latest application: for a barrel, of any mode; for a lot, of
// mode 1 or 3 (a lot's mode-2 applications do not tell how full it is).
struct UltimaAplicacion
{
    TablaDetalle tabla = TablaDetalle::Individual;   // Individual (barrel) or Lotes
    QString codigo;
    struct Aplicacion
    {
        QDateTime fecha;
        float dosis = 0.0f;
        int modo = 1;
        QString equipo;
    };
    std::optional<Aplicacion> ultima;                // none: never treated
};

// Every live barrel, then every live lot, each in creation order.
bool leerUltimasAplicaciones(Database& db, std::vector<UltimaAplicacion>& out);

// From now on the connection refuses every write (file: PRAGMA query_only; server: read-only
// transactions), for a tool that only reads.
bool soloLectura(Database& db);

} // namespace corvan::db
