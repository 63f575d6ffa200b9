// SPDX-License-Identifier: GPL-3.0-or-later
// ConfiguracionGeneral: what the general configuration window does with the device, without a
// window: its clock shown and set to the PC's time, and the initialisation of its six lot and
// barrel tables, each written as the one entry that stands for an empty table.
#pragma once

#include "CopiaTablas.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class CorvanComm;

namespace corvan::programming {

struct TablaAGrabar;

// The device's clock as the window shows it ("29-mar-2009 14:05:09"), or "N/D" when it cannot
// be read.
QString textoRelojEquipo(CorvanComm& corvan);

// Sets the device's clock to horaPc and reads it back: the clock as the device reports it
// after the write, "No Comm" when the write failed, "N/D" when it cannot be read back. Every
// setting of the clock goes through here (the configuration window's "Sincronizar", the
// download summary's "Poner en hora").
QString sincronizarReloj(CorvanComm& corvan, const QDateTime& horaPc);

struct ResultadoInicializacion
{
    bool inicializado = false;   // all six tables written
    QString mensaje;             // what the user is told either way
};

// The six lot and barrel tables that "Inicializar" writes, as the device holds them, each whole:
// false, with an empty copy and problema in the user's words, when one of them was not given.
bool leerTablasIniciales(CorvanComm& corvan, CopiaTablas& copia, QString& problema);

struct ResultadoTablasIniciales
{
    QString problema;     // why nothing was sent, in the user's words; empty when all was checked
    QStringList fallos;   // one line per table the device did not take
    bool escritas() const { return problema.isEmpty() && fallos.isEmpty(); }
};

// The six tables a copy would write, each checked as "Grabar Corvan" checks it: empty when all
// can be written (tablas then holds them in "Inicializar"'s order), otherwise why not, naming the
// table, with tablas empty.
QString planTablasIniciales(const CopiaTablas& copia, QList<TablaAGrabar>& tablas);

// Writes the six lot and barrel tables that "Inicializar" writes, in its order, with the rows
// the copy holds for each pair (a pair it does not hold, or holds without rows, as the one
// entry that stands for an empty table). Every table is checked as "Grabar Corvan" checks it
// before anything is sent; a failed write does not stop the next.
ResultadoTablasIniciales grabarTablasIniciales(CorvanComm& corvan, const CopiaTablas& copia);

// The lines of the tables not written, each saying what that means for that table of the device.
QString textoTablasNoEscritas(const QStringList& fallos);

// Writes the six tables in order: full barrels, empty barrels and vats, each by lot and then
// by barrel. A failed one does not stop the next.
ResultadoInicializacion inicializarCorvan(CorvanComm& corvan);

} // namespace corvan::programming
