// SPDX-License-Identifier: GPL-3.0-or-later
// ClavesOperadores: the device's sixteen operators without a window: the typing rules of their
// names and keys, the keys read from the device, and the names stored in the cellar with the
// keys written to the device. The keys are secrets: nothing here logs them.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class CorvanComm;

namespace corvan::db {
class Database;
}

namespace corvan::programming {

inline constexpr int kOperadores = 16;
inline constexpr int kLargoNombre = 50;
inline constexpr int kLargoClave = 4;

// "Op. " and the operator's number, 0 to 15.
QString etiquetaOperador(int operador);

// The name cell after one key: backspace removes the last character; letters (accented ones
// and "ñ" among them), digits and a space are appended while the text is shorter than 50
// characters, a space only after a character that is not one.
QString nombreTrasTecla(const QString& texto, QChar tecla);
// The key cell after one key: backspace removes the last character; a digit is appended while
// the text is shorter than four characters.
QString claveTrasTecla(const QString& texto, QChar tecla);

struct LecturaClaves
{
    bool leidas = false;
    QStringList claves;   // operators 0 to 15
    QString problema;     // why not, in the user's words
};

LecturaClaves leerClaves(CorvanComm& corvan);

struct GrabacionOperadores
{
    bool nombresGuardados = false;
    QStringList nombres;        // as stored: without surrounding blanks
    bool clavesGrabadas = false;
    QStringList claves;         // as the device reports them after the write
    QString mensaje;            // one line for the names, one for the keys
};

// Stores the sixteen names in the cellar, then writes the keys to the device: only all sixteen
// with four digits each, and none when the device has given none.
GrabacionOperadores grabarOperadores(CorvanComm& corvan, db::Database& baseDatos, const QStringList& nombres,
                                     const QStringList& claves);

} // namespace corvan::programming
