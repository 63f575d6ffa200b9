// SPDX-License-Identifier: GPL-3.0-or-later
// LecturaDosis: the device's dose tables of one operation mode as the programming window shows
// them, read without a window. The ten memory doses and, except for vats, the lot and barrel
// tables, each row matched to the cellar's live lot or barrel of its code. The read is whole or
// nothing: a table the device did not give in full is never shown, so it can never be written
// back cut short.
#pragma once

#include "db/Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class CorvanComm;

namespace corvan::programming {

// Storage modes, as the device members take them.
inline constexpr std::uint8_t kPorMemoria = 1;
inline constexpr std::uint8_t kPorLotes = 2;
inline constexpr std::uint8_t kPorBarricas = 3;
inline constexpr int kMemorias = 10;

// What "Inicializar" writes into a lot or barrel table: its one entry, which stands for an empty
// table. The grid shows such a table empty, and an empty grid is written as this entry.
inline const QString kCodigoTablaVacia = QStringLiteral("0000000000");
inline const QString kDosisTablaVacia = QStringLiteral("0.0");
inline const QString kBarricasTablaVacia = QStringLiteral("0");

// One row of the lot or barrel grid.
struct FilaTabla
{
    QString codigo;
    QString barricas;        // lots: the barrels in the lot; empty for barrels
    QString dosis;           // as the device gives it, or as typed
    std::int64_t id = 0;     // the cellar's live lot or barrel of that code; 0 when it has none

    bool operator==(const FilaTabla&) const = default;
};

struct LecturaDosis
{
    bool leida = false;      // every table of the mode came in whole
    QString problema;        // why not, in the user's words
    QStringList memoria;     // the ten memory doses as the grid shows them
    QList<FilaTabla> lotes;
    QList<FilaTabla> barricas;
    // The cellar failed while the rows were matched: the rows after it carry no ID.
    std::optional<db::DbError> errorBase;
};

// The operation mode's name as the window's caption gives it.
QString nombreModo(std::uint8_t modo);

// Whether a table the device gave is the one entry that stands for an empty table.
bool esTablaVacia(const QList<FilaTabla>& filas);

// One lot or barrel table as the device holds it, whole, its rows not matched to the cellar (id
// 0); the table that stands for an empty one reads as no rows. False, with problema in the
// user's words, when the device did not give it.
bool leerTablaEquipo(CorvanComm& corvan, std::uint8_t modo, std::uint8_t almacenamiento, QList<FilaTabla>& filas,
                     QString& problema);

// A mode's memory doses and tables as the device holds them, the rows not matched to the
// cellar (no ID): what is kept of the device before a write.
LecturaDosis leerDosisEquipo(CorvanComm& corvan, std::uint8_t modo);
// The same, each row then matched to the cellar's live lot or barrel of its code.
LecturaDosis leerDosis(CorvanComm& corvan, db::Database& baseDatos, std::uint8_t modo);

} // namespace corvan::programming
