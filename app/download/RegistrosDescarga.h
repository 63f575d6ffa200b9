// SPDX-License-Identifier: GPL-3.0-or-later
// The records of a download, read in full from the library (its typed records, GET_REG_GAS)
// into a plain list before anything is written: the cellar keeps operation modes 1 to 3 in storage modes 1 to 3 (nine of the
// device's thirteen pairs). A record whose text cannot be converted, or a count beyond what
// the library holds, stops the reading, so that a download is stored whole or not at all.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class CorvanComm;

namespace corvan::download {

// Operation modes (1 full barrel, 2 empty barrel, 3 vat) and storage modes (1 by dose, 2 by
// lot, 3 by barrel) that the cellar keeps.
inline constexpr int kModosGuardados = 3;
// The library holds record numbers 0 to 1000 of each pair.
inline constexpr std::int32_t kRegistrosPorPar = 1001;

// The titles of the summary's rows and columns, which also name a pair in messages:
// "Barrica Llena", "Barrica Vacia", "Cuba" (and the modes the cellar does not keep, "Continua"
// and "Purga"); "Dosis", "Lotes", "Barricas".
QString textoModoOperacion(int op);
QString textoModoAlmacenamiento(int alm);
// A pair in messages: "Barrica Llena / Lotes".
QString nombrePar(int op, int alm);

// One application as the device recorded it.
struct RegistroAplicacion
{
    std::uint8_t op = 1;         // operation mode 1 to 3
    std::uint8_t alm = 1;        // storage mode 1 to 3
    float dosis = 0.0f;          // grams
    std::uint8_t operador = 0;   // the device's operator number
    QDateTime reloj;             // the device's clock, wall-clock fields in a Qt::UTC carrier
    QString codigo;              // lot or barrel code, unchanged; empty in storage mode 1

    bool operator==(const RegistroAplicacion&) const = default;
};

// A count for each of the nine pairs, [op - 1][alm - 1].
using TotalesPorPar = std::array<std::array<std::int32_t, kModosGuardados>, kModosGuardados>;

struct RegistrosLeidos
{
    // The count the library reported for each pair.
    TotalesPorPar totales{};
    // Storage mode 1, 2, 3 in turn; within each, operation mode 1, 2, 3; record number ascending.
    QList<RegistroAplicacion> registros;

    std::int32_t total(int op, int alm) const { return totales[std::size_t(op - 1)][std::size_t(alm - 1)]; }
};

// Reads every record of the nine pairs from what CORVAN_DOWNLOAD_REG_GAS left in the library.
// False when a count or a record cannot be read; problema then says which, in Spanish, and
// leidos is left empty.
bool leerRegistros(const CorvanComm& corvan, RegistrosLeidos& leidos, QString& problema);
// The same, of each pair only the records from number desde on: what CORVAN_DOWNLOAD_REG_GAS_NEW
// fetched beyond an earlier read. leidos.totales are the whole counts.
bool leerRegistrosDesde(const CorvanComm& corvan, const TotalesPorPar& desde, RegistrosLeidos& leidos,
                        QString& problema);

} // namespace corvan::download
