// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar's tables in an old Jet 4 file: which tables and fields a cellar file must have,
// their rows as read (projected on those fields, in that order), the check of those rows against
// the rules of our schema, and the form in which the reading process hands them to the program.
#pragma once

#include "legacy/LectorJet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvan::legacy {

// What a field must hold; the reader's types that fit it.
enum class Clase {
    Entero,   // Byte, Entero16, Entero32
    Real,     // Simple, Doble
    Fecha,    // FechaHora
    Texto,    // Texto, Memo
    Booleano, // Booleano, or any integer (non-zero is true)
    Libre,    // any of the above (Barricas.Lote, only a sort key)
};

struct CampoBodega
{
    const char* nombre;
    Clase clase;
};

struct TablaBodega
{
    const char* nombre;
    QList<CampoBodega> campos;
};

// The nine tables and their fields, in import order (a table's links point to earlier ones).
const QList<TablaBodega>& tablasBodega();

// One table's rows: values in the order of its fields in tablasBodega(); a null value is an
// invalid QVariant, an out-of-range date an invalid QDateTime.
struct FilasTabla
{
    QString tabla;
    QList<Fila> filas;
};

using ContenidoAntiguo = QList<FilasTabla>; // in the order of tablasBodega()

// Reads the nine tables from an open reader. When a table or field is missing, or a field's
// type does not fit, the error names every one of them ("Falta la tabla Lotes; el campo
// Descargas.Fecha es de un tipo que no corresponde"), and the result is empty.
std::optional<ContenidoAntiguo> leerBodega(LectorJet& lector, QString& error);

// The rows that break a rule of our schema, each as "Tabla (ID 7): rule", in table order.
QStringList incumplimientos(const ContenidoAntiguo& contenido);
// The text of a refusal for those: up to twenty of them, the total, and what the user can do.
QString textoIncumplimientos(const QStringList& lista);

// The contents as bytes (CBOR) and back; empty when the bytes are not such contents.
QByteArray serializar(const ContenidoAntiguo& contenido);
std::optional<ContenidoAntiguo> deserializar(const QByteArray& bytes);

} // namespace corvan::legacy
