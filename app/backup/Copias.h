// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar's backups: encrypted copies of the open cellar made with the engine's own online
// copy, each checked before it counts, kept in one folder (by default copias/ beside the
// database) and pruned to the newest few of each kind; and the restore of one of them.
//
// A copy is <folder>/Corvan-yyyyMMdd-HHmmss[-n]-<kind>.db with, beside it, <same name>.ini
// holding its date, kind and the counts of downloads and applications it holds, recorded when
// it was made so that listing the copies never decrypts one. A copy is written under a
// temporary name, checked (opened with the key as a cellar, then PRAGMA quick_check, db/ConsultasCopias.h) and
// only then renamed into place; only then are older copies of its kind removed. A copy that
// fails leaves no file behind and removes nothing.
#pragma once

#include "db/ConsultasCopias.h"
#include "db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace corvan::backup {

enum class Motivo {
    Importacion,    // before a download's import, a barrel series or another many-rows action
    Diaria,         // the first start of the day
    Restauracion,   // the cellar as it was just before a restore replaced it
    CambioClave,    // the cellar under its old key, just before a change of key
};

// "importacion", "diaria", "restauracion", "clave": the kind's part of a copy's name.
QString nombreMotivo(Motivo motivo);
// What the copies window shows for a kind.
QString textoMotivo(Motivo motivo);

struct Copia
{
    QString ruta;
    QDateTime fecha;   // wall clock, Qt::UTC carrier
    Motivo motivo = Motivo::Importacion;
    db::ContenidoCopia contenido;
    QString accion;    // what the copy was made before ("Descarga", "Serie de barricas"...)
    // The fingerprint of the key the copy was made with (clave/Huella.h); empty for a copy
    // made before fingerprints were recorded: its key is unknown.
    QString huella;
};

// Checks a copy file: the key opens it as a cellar and the engine finds it sound.
using Comprobacion = std::function<bool(const QString& ruta, const QString& clave, db::DbError& error)>;
bool comprobarCopia(const QString& ruta, const QString& clave, db::DbError& error);

struct Opciones
{
    QString carpeta;           // ends in "/"
    // A second folder, off this PC's disk (ends in "/"; empty: none): each copy is also
    // written there and checked in the same way; a failure there only warns.
    QString carpetaFuera;
    QString clave;             // the cellar's key, which the copy keeps
    QString huella;            // its fingerprint, recorded beside the copy
    int guardadas = 30;        // copies of each kind kept
    QDateTime ahora;           // names and dates the copy; invalid: the PC's wall clock
    Comprobacion comprobar;    // empty: comprobarCopia
    // false: the older copies of its kind stay until podarCopias, for a copy that may yet be
    // removed (quitarCopia) and must not have pushed a real one out meanwhile.
    bool podar = true;
};

struct ResultadoCopia
{
    bool hecha = false;
    Copia copia;
    // When not hecha: what went wrong, in a sentence for the user, and the engine's error
    // when there was one.
    QString problema;
    db::DbError error;
    // When hecha but the copy could not also be written to carpetaFuera: why, for a warning.
    QString avisoFuera;
    QString rutaFuera;   // the copy in carpetaFuera, when it was written there
};

// Removes a copy just made (and its copy off this PC) that turned out not to be needed: one
// made before a download whose log was empty.
void quitarCopia(const ResultadoCopia& hecha);

// Prunes the older copies of the kind of a copy made with podar false, in both folders, as
// hacerCopia would have: once that copy is known to be kept.
void podarCopias(const ResultadoCopia& hecha, const Opciones& opciones);

// Makes a checked copy of the open cellar and prunes the older copies of its kind.
ResultadoCopia hacerCopia(db::Database& baseDatos, Motivo motivo, const QString& accion,
                          const Opciones& opciones);

// Every complete copy in the folder, newest first.
QList<Copia> listarCopias(const QString& carpeta);

// The newest complete copy in the folder, if any.
std::optional<Copia> copiaMasNueva(const QString& carpeta);

// Whether the folder holds a daily copy dated on that day.
bool hayCopiaDiaria(const QString& carpeta, const QDate& dia);

// Puts the copy in place of the open cellar: first a Restauracion copy of the cellar as it is,
// then the copy's file checked under a temporary name beside the cellar and renamed over it,
// then the cellar reopened at its path. False with problema (and error) when anything failed:
// before the rename the cellar stays as it was and open.
// claveCopia: the key the copy was made with, when it is not the cellar's (a copy from before a
// change of key; empty: opciones.clave). The restored cellar is re-keyed to opciones.clave after
// its check, and checked again, before it takes the cellar's place.
bool restaurarCopia(db::Database& baseDatos, const Copia& copia, const Opciones& opciones,
                    QString& problema, db::DbError& error, const QString& claveCopia = {});

// Re-encrypts a copy in place from clave to nueva (the engine's own journaled re-key, so that
// a failure leaves it under its old key), checks it under the new one and records nueva's
// fingerprint beside it. False with error when the copy does not open with clave or fails.
bool recifrarCopia(const Copia& copia, const QString& clave, const QString& nueva,
                   const QString& huellaNueva, db::DbError& error);

// Removes a copy and its record.
void borrarCopia(const Copia& copia);

} // namespace corvan::backup
