// SPDX-License-Identifier: GPL-3.0-or-later
// TablasAnteriores: a table write that can be undone, without a window. Before "Grabar Corvan"
// the tables as the window last read them from the device, and before "Inicializar" the six lot
// and barrel tables read just then, are kept in the cellar for the device's identity (its
// newest db::kTablasGuardadasPorEquipo). A kept copy is written back through the same write
// path and checks as the write it was kept for, after the tables it replaces have been kept in
// turn, so that writing one back can be undone too.
#pragma once

#include "CopiaTablas.h"
#include "LecturaDosis.h"

#include "db/ConsultasTablasGuardadas.h"
#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class CorvanComm;

namespace corvan::programming {

// The identity of the device that answers now; empty when none does.
QString identidadConectada(CorvanComm& corvan);

struct PlanGrabacion;

// The tables the dose programming window last read from the device, or wrote to it, and the
// device they are of.
struct TablasLeidas
{
    QString identidad;   // empty when the device did not answer right after the read
    std::uint8_t modo = 1;
    CopiaTablas copia;
    // A write failed on the way: what the device holds is not known, and is read before it is kept.
    bool desconocidas = false;
    // escriturasDeTablas() when they were read or written: a write elsewhere since (a kept copy
    // written back, "Inicializar") leaves them behind what the device holds.
    std::uint64_t escrituras = 0;
};

// Whether the device's tables were written elsewhere in the program since these were read or
// written: "Grabar Corvan" then must not write them back over it before they are read again.
bool superadas(const TablasLeidas& leidas);
// Why "Grabar Corvan" refuses tables that superadas says were written over.
QString textoTablasSuperadas();

// After a read that succeeded: the device's identity is asked for at once.
TablasLeidas tablasLeidas(CorvanComm& corvan, std::uint8_t modo, const LecturaDosis& lectura);

// After a write of the plan: the device now holds what was written, or, when it was not all
// written, what it holds is not known.
void trasGrabar(TablasLeidas& leidas, const PlanGrabacion& plan, bool grabada);

enum class FinResguardo {
    Guardadas,    // the copy is in the cellar: the write may go on
    SinLectura,   // the tables could not be read: the user may write without a copy
    SinEquipo,    // no device answers: nothing may be written
    OtroEquipo,   // another device than the one the tables are for: nothing may be written
    ErrorBase,    // the cellar failed: nothing is stored, nothing may be written
};

struct Resguardo
{
    FinResguardo fin = FinResguardo::Guardadas;
    QString problema;    // in the user's words, for every end but Guardadas and ErrorBase
    db::DbError error;   // ErrorBase
};

// Before "Grabar Corvan": keeps the tables as they were read (or, after a write that failed, as
// the device gives them now), once the device that answers is the one they were read from.
Resguardo guardarAntesDeGrabar(CorvanComm& corvan, db::Database& baseDatos, const TablasLeidas& leidas,
                               const QDateTime& fecha);

// Before "Inicializar": reads the six lot and barrel tables of the device that answers, and
// keeps them.
Resguardo guardarAntesDeInicializar(CorvanComm& corvan, db::Database& baseDatos, const QDateTime& fecha);

// A kept copy as the list shows it.
struct TablaAnterior
{
    QDateTime fecha;
    db::MotivoTablas motivo = db::MotivoTablas::Grabacion;
    std::uint8_t modo = 0;               // the mode of a Grabacion; 0 for an Inicializacion
    std::optional<CopiaTablas> copia;    // none when its text cannot be read
};

// The kept copies of the device of that identity, newest first.
bool leerTablasAnteriores(db::Database& baseDatos, const QString& identidad, QList<TablaAnterior>& out);

// What was kept ("Dosis antes de «Grabar Corvan»"), and the mode ("—" for an Inicializacion).
QString textoMotivo(const TablaAnterior& tabla);
QString textoModo(const TablaAnterior& tabla);

// Before a copy is written back to the device of that identity: the tables it will replace (one
// mode's, or the six lot and barrel tables) read from the device and kept.
Resguardo guardarAntesDeDevolver(CorvanComm& corvan, db::Database& baseDatos, const QString& identidad,
                                 const TablaAnterior& tabla, const QDateTime& fecha);

// Why the copy cannot be written back (not whole, or a table its checks refuse), in the user's
// words; empty when it can. Asked before anything is kept or sent.
QString problemaDevolucion(const TablaAnterior& tabla);

struct ResultadoDevolucion
{
    bool grabada = false;   // every table of the copy was written
    QString mensaje;        // what the user is told either way
};

// Writes the copy to the device: one mode's as "Grabar Corvan" writes it, the six lot and
// barrel tables as "Inicializar" writes them; nothing when problemaDevolucion refuses it.
ResultadoDevolucion devolverTablas(CorvanComm& corvan, const TablaAnterior& tabla);

} // namespace corvan::programming
