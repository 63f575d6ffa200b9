// SPDX-License-Identifier: GPL-3.0-or-later
// CopiaTablas: the device's dose tables as the cellar keeps them before the program writes
// over them (TablasGuardadas.Tablas), and the one text form they are kept in.
//
// The text is a JSON object {"formato": 1, "tablas": [...]}, one element per table:
//   {"modo": 1-3, "almacenamiento": 1, "dosis": [ten dose texts]}            the memory doses
//   {"modo": 1-3, "almacenamiento": 2, "filas": [[código, barricas, dosis]]} a lot table
//   {"modo": 1-3, "almacenamiento": 3, "filas": [[código, dosis]]}           a barrel table
// Every value is the text the device gave (dose texts in its notation), so that writing a copy
// back sends what was read. A table with no rows is the empty table. Operator keys and the
// cellar's own keys of lots and barrels are never part of it.
#pragma once

#include "LecturaDosis.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace corvan::programming {

struct TablaCopiada
{
    std::uint8_t modo = 1;
    std::uint8_t almacenamiento = kPorMemoria;
    QStringList dosis;         // the memory doses; empty for a lot or barrel table
    QList<FilaTabla> filas;    // a lot or barrel table's rows, their id always 0

    bool operator==(const TablaCopiada&) const = default;
};

struct CopiaTablas
{
    QList<TablaCopiada> tablas;

    // The table of that pair, if the copy holds it.
    const TablaCopiada* tabla(std::uint8_t modo, std::uint8_t almacenamiento) const;

    bool operator==(const CopiaTablas&) const = default;
};

// The tables of one mode as a read gave them: the memory doses and, except for vats, the lot
// and barrel tables.
CopiaTablas copiaDeLectura(std::uint8_t modo, const LecturaDosis& lectura);

QString textoCopia(const CopiaTablas& copia);

// None for a text that is not a copy in this form (another format, a table of an unknown pair,
// a row of the wrong shape).
std::optional<CopiaTablas> copiaDeTexto(const QString& texto);

} // namespace corvan::programming
