// SPDX-License-Identifier: GPL-3.0-or-later
// The records browser's reads: the applications of one operation mode found by a filter, in
// the filter's order, into compact rows that a grid of a million rows can hold. The statements
// are those of Consultas.h; here each is prepared once per filter run and stepped straight into
// the rows, with no intermediate list.
//
// Order of every filter: all DetalleDosis rows, then all DetalleLotes rows, then all
// DetalleIndividual rows. Within a kind: by download (in the order of the IDs given) and within
// one download in the order stored; or by Fecha (ties in the order stored); or in the order stored.
//
// Every function returns false on failure, with the engine's number and text in
// Database::lastError(), and then leaves 'out' exactly as it was.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace corvan::db {

// One application as the records browser shows it. A field that the cellar holds as NULL (an
// older or hand-edited file) is marked in 'nulos' and shows as an empty cell.
struct Registro
{
    enum Nulo : std::uint8_t { SinDosis = 1, SinOperador = 2, SinFecha = 4, SinCodigo = 8 };

    QString codigo;             // Lote or Identificador; empty for DetalleDosis
    QDateTime fecha;            // the device's clock time, in the neutral Qt::UTC carrier
    float dosis = 0.0f;         // grams
    std::uint8_t idOp = 0;
    TablaDetalle tabla = TablaDetalle::Dosis;
    std::uint8_t nulos = 0;

    bool esNulo(Nulo campo) const { return nulos & campo; }
};

// Filter by download: the downloads' applications of the mode.
bool leerRegistrosPorDescargas(Database& db, const QList<std::int64_t>& idsDescarga, int modo,
                               std::vector<Registro>& out);
// Filter by application date: from midnight at the start of primerDia up to and including
// midnight at the end of ultimoDia. The order of the two days is not checked.
bool leerRegistrosPorFecha(Database& db, int modo, QDate primerDia, QDate ultimoDia,
                           std::vector<Registro>& out);
// Filter by lot (TablaDetalle::Lotes) or barrel (TablaDetalle::Individual) code, compared as
// text, exactly.
bool leerRegistrosPorCodigo(Database& db, TablaDetalle tabla, int modo, const QString& codigo,
                            std::vector<Registro>& out);

} // namespace corvan::db
