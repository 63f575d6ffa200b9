// SPDX-License-Identifier: GPL-3.0-or-later
// Where the cellar file's key is kept, and the key itself: in exactly one place, which the
// setting BaseDatos/ClaveEn names.
//
//   ajustes  the settings file (readable by its owner only): BaseDatos/Clave, and while a
//            change of key is under way BaseDatos/ClavePendiente. The default.
//   llavero  the desktop's keyring (clave/Llavero.h); the settings file then holds neither.
//
// Two slots: the current key, which opens the cellar, and a pending one, written just before
// the cellar is re-keyed to it and cleared once the change is done. A change stopped at any
// point leaves a cellar that one of the two opens (clave/AperturaBodega.h finds which).
//
// A key read here is handed to the engine, compared or derived into a fingerprint, and
// forgotten: never logged, shown, traced, nor passed in a process's arguments or environment.
#pragma once

#include <QString>

namespace corvan::clave {

inline constexpr char kClaveEn[] = "BaseDatos/ClaveEn";
inline constexpr char kClavePendiente[] = "BaseDatos/ClavePendiente";

enum class Lugar { Ajustes, Llavero };
// "ajustes", "llavero": the values of BaseDatos/ClaveEn.
QString nombreLugar(Lugar lugar);
// BaseDatos/ClaveEn; unset or any other value: Ajustes.
Lugar lugarClave();

enum class Ranura { Actual, Pendiente };

struct Lectura
{
    // False when the place could not be read (an unreachable or locked keyring, a keyring that
    // holds no current key): problema says why, in a sentence for the user.
    bool leida = false;
    // The current key in the settings file defaults to the shipped one; an empty pending key
    // means no change is under way.
    QString clave;
    QString problema;
};

Lectura leerClave(Ranura ranura);
// False with problema when the place could not be written.
bool guardarClave(Ranura ranura, const QString& clave, QString& problema);
bool borrarClave(Ranura ranura, QString& problema);

// Moves the keys to the other place: written there first, then BaseDatos/ClaveEn, then removed
// from where they were, so that a failure at any step leaves them readable from the place the
// setting names. Nothing happens when they are there already.
bool moverClaves(Lugar destino, QString& problema);

// Whether the current key is the shipped one (false when it cannot be read).
bool usaClaveDeFabrica();

inline constexpr int kLongitudMinima = 8;

// Why a new key, typed twice, cannot be used (shorter than kLongitudMinima, the two differ);
// empty when it can.
QString problemaClaveNueva(const QString& nueva, const QString& repetida);

// Compares two keys in a time that does not depend on where they differ.
bool mismaClave(const QString& una, const QString& otra);

} // namespace corvan::clave
