// SPDX-License-Identifier: GPL-3.0-or-later
// A small writer of Jet 4 database files, for the tests of the legacy reader: enough of the
// format for a reader to find the catalogue, the tables, their columns and their rows (no
// indexes, no memo pages, no free-space bookkeeping beyond what readers look at). Tables span
// as many data pages as their rows need.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace corvan::testing {

enum class TipoJet : std::uint8_t {
    Booleano = 0x01,
    Byte = 0x02,
    Entero16 = 0x03,
    Entero32 = 0x04,
    Simple = 0x06,
    Doble = 0x07,
    FechaHora = 0x08,
    Texto = 0x0a,
    Ole = 0x0b,
    Memo = 0x0c, // kept in the row (inline), never on pages of its own
};

struct ColumnaJet
{
    QString nombre;
    TipoJet tipo = TipoJet::Entero32;
    int caracteres = 50; // texts only: the declared width
};

struct TablaJet
{
    QString nombre;
    QList<ColumnaJet> columnas;
    // Values by column: an invalid QVariant is null; a Boolean is a bool; integers any integer;
    // Simple a float; FechaHora a QDateTime (or a double, taken as the raw day count); Texto a
    // QString (written as plain UTF-16LE, or in the compressed form where textosComprimidos).
    QList<QList<QVariant>> filas;
};

struct ArchivoJet
{
    QList<TablaJet> tablas;
    QString clave;                  // the database password; empty: none
    double fechaCreacion = 44000.4; // the creation date, which also masks the password
    bool textosComprimidos = false; // write texts of Latin-1 characters in the compressed form
    std::uint32_t claveBaseDatos = 0; // non-zero marks the pages as encrypted (they are not)
};

// The whole file.
QByteArray escribirJet4(const ArchivoJet& archivo);

} // namespace corvan::testing
