// SPDX-License-Identifier: GPL-3.0-or-later
// ProcesoDescarga: the download itself, without a window, for the download window and for
// corvan-descarga alike. The device keeps recording while it is connected, and its clearing
// erases the whole log; so whatever may wait (the question about a new device, the copy of the
// cellar) comes before the log is read, and between the fetch and the clearing only the store
// runs, then a look at what the device recorded meanwhile:
//  1. the device detected, its clock read (a clock that cannot be read stops nothing), its
//     identity looked up, a new one announced (equipoNuevo), the copy made (copiaPrevia), the
//     device detected again (another identity stops the download);
//  2. the log fetched, its pairs' counts kept, every record read in full, the download stored
//     as one transaction with those counts' highest and the clock's drift;
//  3. the device asked for what it recorded since (CORVAN_DOWNLOAD_REG_GAS_NEW): what it holds
//     is stored as one more download, and the device asked again, at most three times;
//  4. only when a look finds nothing new, the log cleared.
// Every download stays marked (DescargasSinBorrar) until its device's log is cleared: a later
// download of a log that begins with the marked downloads' records stores only what follows them,
// so a download stored but not cleared is never stored twice.
// A step that fails before anything is stored ends the download with nothing of it stored and
// nothing cleared; one that fails after a store clears nothing and says what is stored. Every
// failure says why in the words the user reads.
#pragma once

#include "download/ImportacionDescarga.h"
#include "download/RegistrosDescarga.h"
#include "download/VigilanciaEquipo.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class CorvanComm;

namespace corvan::db {
class Database;
}

namespace corvan::download {

enum class FinDescarga {
    Guardada,               // stored; borrado says whether the device confirmed the clearing
    ErrorDescarga,          // the log could not be fetched
    SinRespuesta,           // the device stopped answering after the fetch
    NoGuardada,             // a record could not be read, or the database refused the download
    ResultadoDesconocido,   // a server lost while it confirmed: it may hold the download
    CopiaNoHecha,           // the copy before the import failed (its caller has said why)
    Vacia,                  // the log was empty and the caller keeps no empty download
    OtroEquipo,             // another device answered right before the fetch
};

// How many times, after the download is stored, the device is asked for what it recorded
// meanwhile and that stored; a device still recording after that is not cleared.
inline constexpr int kRondasNuevos = 3;

// The sentence that tells the user the device keeps its log.
QString textoRegistrosEnEquipo();

struct PasosDescarga
{
    // The copy before the import. True to go on; false stops the download (the step has told
    // the user why). Empty: no copy.
    std::function<bool()> copiaPrevia;
    // Before the log is read, when the device has no Equipos row yet: the user may take their
    // time over it.
    std::function<void()> equipoNuevo;
    // Removes the copy copiaPrevia made, when the log turns out empty and is not stored (so that
    // empty scheduled runs do not push real copies out). Empty: the copy stays.
    std::function<void()> quitarCopia;
    // False: a log with no record is neither stored nor cleared.
    bool guardarVacia = true;
    TrasFila trasFila;
    // The PC's clock that the device's is held against. Empty: db::ahora().
    std::function<QDateTime()> horaPc;
};

struct ResultadoDescarga
{
    FinDescarga fin = FinDescarga::ErrorDescarga;
    // What the user is told when the download was not stored; when it was, and the device was
    // not cleared (it went on recording, a later look or store failed, or it did not confirm
    // the clearing), what the user is told about that. Empty otherwise.
    QString mensaje;
    QString identidad;
    // Every record stored, of every round, and the device's counts at the last look.
    RegistrosLeidos leidos;
    DescargaGuardada guardada;            // the first download row
    QList<DescargaGuardada> masRondas;    // one more row per look that found new records
    // A note that does not change the outcome (a log stored whole that an earlier uncleared
    // download should have begun); empty otherwise.
    QString aviso;
    bool borrado = false;                 // the device confirmed the clearing of its log
    // The device's log as the fetch found it, and after each later look; empty before the fetch.
    Ocupacion ocupacion;
    // The device's clock minus the PC's, in seconds; nothing when it was not read.
    std::optional<std::int64_t> desfaseReloj;

    // The application rows stored, of every round.
    int filasGuardadas() const;
    // The download rows stored, the first round's and then each later one's; empty when the
    // log only repeated what an earlier download, not cleared after, had stored.
    QList<std::int64_t> descargasGuardadas() const;
};

ResultadoDescarga descargar(CorvanComm& corvan, db::Database& baseDatos, const PasosDescarga& pasos);

} // namespace corvan::download
