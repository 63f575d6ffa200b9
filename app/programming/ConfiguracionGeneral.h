// SPDX-License-Identifier: GPL-3.0-or-later
// ConfiguracionGeneral: what the general configuration window does with the device, without a
// window: its clock shown and set to the PC's time, and the initialisation of its six lot and
// barrel tables, each written as the one entry that stands for an empty table.
#pragma once

#include <QDateTime>
#include <QString>

class CorvanComm;

namespace corvan::programming {

// The PC's local wall clock in the neutral carrier the library takes (no zone conversion): the
// time "Sincronizar" sends.
QDateTime horaDelPc();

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

// Writes the six tables in order: full barrels, empty barrels and vats, each by lot and then
// by barrel. A failed one does not stop the next.
ResultadoInicializacion inicializarCorvan(CorvanComm& corvan);

} // namespace corvan::programming
