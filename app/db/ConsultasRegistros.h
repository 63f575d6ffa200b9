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

// The order a click on a grid header asks for. With no column, each filter keeps its own order
// (above); with one, the filter's rows of all three tables come in one statement sorted by that
// field (the kind: Dosis, Lotes, Barricas), empty fields last either way, ties in the order of
// the kinds and then as stored.
struct OrdenRegistros
{
    enum Columna : int { Ninguna = -1, Tipo = 0, Fecha, Operador, Dosis, Codigo };
    Columna columna = Ninguna;
    bool descendente = false;
};

// Filter by download: the downloads' applications of the mode. idsDescarga are consecutive
// downloads of the lists' order (leerDescargasListadas), as the window's two lists choose them;
// a sorted read takes every download from the first of them to the last.
bool leerRegistrosPorDescargas(Database& db, const QList<std::int64_t>& idsDescarga, int modo,
                               std::vector<Registro>& out, const OrdenRegistros& orden = {});
// Filter by application date: from midnight at the start of primerDia up to and including
// midnight at the end of ultimoDia. The order of the two days is not checked.
bool leerRegistrosPorFecha(Database& db, int modo, QDate primerDia, QDate ultimoDia,
                           std::vector<Registro>& out, const OrdenRegistros& orden = {});
// Filter by lot (TablaDetalle::Lotes) or barrel (TablaDetalle::Individual) code, compared as
// text, exactly.
bool leerRegistrosPorCodigo(Database& db, TablaDetalle tabla, int modo, const QString& codigo,
                            std::vector<Registro>& out, const OrdenRegistros& orden = {});

// A download as the browser's lists show it: its date, the device's identity and how many
// applications of the mode it brought.
struct DescargaListada
{
    std::int64_t id = 0;
    QDateTime fecha;
    QString equipo;
    std::int64_t aplicaciones = 0;
    QString pc;          // who stored it: empty before that was kept
    QString usuarioPC;
};
// Every download, by Fecha ascending (ties by ID), with its count of the mode's applications.
bool leerDescargasListadas(Database& db, int modo, QList<DescargaListada>& out);

// The first and last application date of a download, over all three tables and every mode;
// both invalid when it has none.
bool leerFechasDescarga(Database& db, std::int64_t idDescarga, QDateTime& primera, QDateTime& ultima);

// A lot (TablaDetalle::Lotes) or barrel (TablaDetalle::Individual) code that the mode's
// applications carry. id: the live lot or barrel with that code, else the newest retired one,
// else 0 (a code the cellar never registered); retirado: only retired ones have that code.
struct CodigoAplicado
{
    QString codigo;
    std::int64_t id = 0;
    bool retirado = false;
};
// By code.
bool leerCodigosAplicados(Database& db, TablaDetalle tabla, int modo, QList<CodigoAplicado>& out);

} // namespace corvan::db
