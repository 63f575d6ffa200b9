// SPDX-License-Identifier: GPL-3.0-or-later
// ProcesoDescarga: the download itself, without a window, for the download window and for
// corvan-descarga alike. The device's gas log is fetched, the device detected again for its
// identity, every record read in full, a copy of the cellar made, the download stored as one
// transaction, and only then the device's log cleared. Each step that fails ends the download
// with nothing of it stored and nothing cleared, and says why in the words the user reads.
#pragma once

#include "download/ImportacionDescarga.h"
#include "download/RegistrosDescarga.h"

#include <QString>

#include <functional>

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
};

// The sentence that tells the user the device keeps its log.
QString textoRegistrosEnEquipo();

struct PasosDescarga
{
    // The copy before the import. True to go on; false stops the download (the step has told
    // the user why). Empty: no copy.
    std::function<bool()> copiaPrevia;
    // Before the transaction opens, when the device has no Equipos row yet.
    std::function<void()> equipoNuevo;
    // False: a log with no record is neither stored nor cleared.
    bool guardarVacia = true;
    TrasFila trasFila;
};

struct ResultadoDescarga
{
    FinDescarga fin = FinDescarga::ErrorDescarga;
    // What the user is told when the download was not stored; when it was, and the device did
    // not confirm its clearing, what the user is told about that. Empty otherwise.
    QString mensaje;
    QString identidad;
    RegistrosLeidos leidos;
    DescargaGuardada guardada;
    bool borrado = false;   // the device confirmed the clearing of its log
};

ResultadoDescarga descargar(CorvanComm& corvan, db::Database& baseDatos, const PasosDescarga& pasos);

} // namespace corvan::download
