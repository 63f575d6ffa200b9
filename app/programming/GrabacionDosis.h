// SPDX-License-Identifier: GPL-3.0-or-later
// GrabacionDosis: writing the dose tables of one operation mode to the device, without a window.
// The plan checks every dose against the range of the mode before anything is sent, so that a
// refused row is named with its code and the range; the write then sends the memory doses
// and, except for vats, the lot and barrel tables, and says what each failure means for the
// device's table.
#pragma once

#include "LecturaDosis.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class CorvanComm;

namespace corvan::programming {

// Records of a lot or barrel table that the device holds.
inline constexpr int kRegistrosTabla = 251;

struct TablaAGrabar
{
    std::uint8_t almacenamiento = kPorLotes;
    QStringList dosis;
    QStringList ids;
    QStringList barricas;   // lots: the barrels in each; barrel tables carry none
};

struct PlanGrabacion
{
    // Why nothing may be sent, in the user's words; empty when the plan can be written.
    QString problema;
    QStringList memoria;          // the ten memory doses as they are sent
    QList<TablaAGrabar> tablas;   // lots, then barrels; none for vats
};

// The dose in the device's units, tenths of a gram or whole grams in mode 3, read from a text
// of digits with at most one "." as the device's codec reads it; none for any other text.
std::optional<int> dosisEnUnidades(const QString& texto, std::uint8_t modo);

// The allowed range of a dose in that mode, as the user reads it: "de 0.0 a 25.5 g".
QString intervaloDosis(std::uint8_t modo);

// One lot or barrel table as it is sent in that mode, or why it cannot be (a row without a dose
// or out of the mode's range, too many rows), in the user's words. No rows: the one entry that
// stands for an empty table.
QString planTabla(std::uint8_t modo, std::uint8_t almacenamiento, const QList<FilaTabla>& filas, TablaAGrabar& tabla);

// The grids as they are sent. An empty lot or barrel grid is sent as the one entry that stands
// for an empty table.
PlanGrabacion planGrabacion(std::uint8_t modo, const QStringList& memoria, const QList<FilaTabla>& lotes,
                            const QList<FilaTabla>& barricas);

struct ResultadoGrabacion
{
    bool grabada = false;   // every table was written
    QString mensaje;        // what went wrong, one line per table; empty when all went well
};

// What the user is told of a write that did not go through.
QString textoGrabacionFallida(const ResultadoGrabacion& resultado);

// Writes a plan whose problema is empty.
ResultadoGrabacion grabarDosis(CorvanComm& corvan, std::uint8_t modo, const PlanGrabacion& plan);

// Writes one checked table of operation mode modo: empty when the device took it; otherwise why
// not, and whether that table of the device is as it was (refused before anything was sent) or
// may have been left empty or incomplete. The device's pending error is read, so that the next
// table is tried.
QString escribirTabla(CorvanComm& corvan, std::uint8_t modo, const TablaAGrabar& tabla);

// How many writes of the device's dose tables this program has started (grabarDosis, and
// grabarTablasIniciales for "Inicializar" and the kept tables written back). A window that read
// the tables before the last of them may hold what the device no longer has.
std::uint64_t escriturasDeTablas();
// Counts one more; called as such a write starts to send.
void contarEscrituraDeTablas();

} // namespace corvan::programming
