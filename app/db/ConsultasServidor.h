// SPDX-License-Identifier: GPL-3.0-or-later
// The statements that only a cellar on a server needs, where several PCs write at once. On the
// file each function does nothing: BEGIN IMMEDIATE already makes one writer wait for the other.
#pragma once

#include "db/Consultas.h"
#include "db/Database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

namespace corvan::db {

namespace sql {

// Holds a lock on a device identity until the transaction ends, so that two PCs that see the
// same new device at once register it once: the second waits, then finds the first one's row.
// (No unique index: a cellar may already hold duplicate identities, and the first one is used.)
inline constexpr char kBloquearIdentidadServidor[] =
    "SELECT pg_advisory_xact_lock(1129270862, hashtext(:serie))";
// Many application rows of the three tables in one statement: each table's columns travel as
// arrays (the parameter's name ends in the table's: :descargasDosis, :codigosLotes...), their
// elements in the order of the rows, which the rows keep (rowid); a table without rows gets
// empty arrays.
inline constexpr char kInsertDetallesServidor[] =
    "WITH dosis AS (INSERT INTO DetalleDosis (ID_Descarga, Dosis, ID_Op, Fecha, Modo) "
    "SELECT d, x, o, f, m FROM unnest(:descargasDosis::bigint[], :dosisDosis::real[], :opsDosis::integer[], "
    ":fechasDosis::timestamp[], :modosDosis::integer[]) WITH ORDINALITY AS filas(d, x, o, f, m, n) ORDER BY n), "
    "lotes AS (INSERT INTO DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) "
    "SELECT d, x, o, f, m, c FROM unnest(:descargasLotes::bigint[], :dosisLotes::real[], :opsLotes::integer[], "
    ":fechasLotes::timestamp[], :modosLotes::integer[], :codigosLotes::text[]) "
    "WITH ORDINALITY AS filas(d, x, o, f, m, c, n) ORDER BY n) "
    "INSERT INTO DetalleIndividual (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) "
    "SELECT d, x, o, f, m, c FROM unnest(:descargasIndividual::bigint[], :dosisIndividual::real[], "
    ":opsIndividual::integer[], :fechasIndividual::timestamp[], :modosIndividual::integer[], "
    ":codigosIndividual::text[]) WITH ORDINALITY AS filas(d, x, o, f, m, c, n) ORDER BY n";

// A device's row on a server: the insert returns its key, so that it needs no round trip of its
// own (see kInsertDescargaServidor too).
inline constexpr char kInsertEquipoServidor[] =
    "INSERT INTO Equipos (SerieCorvan) VALUES (:serie) RETURNING ID";

// A batch of a barrel series: the codes of the batch live now, then a live barrel for every other
// code of the batch, in its order. A code another PC made live in between (its insert waits for
// the other PC's transaction) is left to it, instead of failing the whole series.
inline constexpr char kSelectBarricasVivasServidor[] =
    "SELECT Barrica FROM Barricas WHERE Borrado = 0 AND Barrica = ANY (:codigos::text[])";
inline constexpr char kInsertBarricasServidor[] =
    "INSERT INTO Barricas (Barrica) "
    "SELECT c FROM unnest(:codigos::text[]) WITH ORDINALITY AS serie(c, n) WHERE c <> ALL (:vivas::text[]) "
    "ORDER BY n ON CONFLICT (Barrica) WHERE Borrado = 0 DO NOTHING RETURNING ID, Barrica";

// After a connection lost while COMMIT was on its way: was the download stored?
inline constexpr char kSelectDescargaPorIdentificador[] =
    "SELECT ID FROM Descargas WHERE Identificador = :identificador";

// After rows were written with their keys (a copied or imported cellar): each key sequence set
// past the highest key its table holds, so that the next row drawn gets a new key.
inline constexpr char kAjustarSecuenciasServidor[] =
    "SELECT setval(pg_get_serial_sequence('lotes', 'id'), coalesce((SELECT max(ID) FROM Lotes), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('barricas', 'id'), coalesce((SELECT max(ID) FROM Barricas), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('equipos', 'id'), coalesce((SELECT max(ID) FROM Equipos), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('descargas', 'id'), coalesce((SELECT max(ID) FROM Descargas), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('tablasguardadas', 'id'), "
    "coalesce((SELECT max(ID) FROM TablasGuardadas), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detalledosis', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleDosis), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detallelotes', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleLotes), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detalleindividual', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleIndividual), 0) + 1, false)";

} // namespace sql

// The server's text form of an array of texts: every element quoted, its quotes and backslashes
// escaped, so that any text (a code, a date-time with its blank) is one element.
QString textoArrayServidor(const QStringList& elementos);

// On a server, inside the caller's transaction: a live barrel for every code of codigos that no
// live barrel has, in their order, in two statements. creadas receives the new barrels in that
// order, vivas the codes that were live already, otroPuesto the codes another PC made live while
// this ran (left to it). False on a database error.
bool altaBarricasServidor(Database& db, const QStringList& codigos, QList<Barrica>& creadas, QStringList& vivas,
                          QStringList& otroPuesto);

// Inside a transaction, before the device look-up of an import.
bool bloquearIdentidad(Database& db, const QString& serieCorvan);
// kInsertEquipoServidor (insertEquipo on a server).
bool insertEquipoServidor(Database& db, const QString& serieCorvan, std::int64_t& id);
// On a server, inside the transaction that wrote rows with their keys; on the file nothing (its
// AUTOINCREMENT follows the highest key by itself).
bool ajustarSecuencias(Database& db);
// The download's row: on the file kInsertDescarga, on a server kInsertDescargaServidor with the
// PC's identifier of this download.
bool insertDescarga(Database& db, std::int64_t idEquipo, const QDateTime& fecha, const QUuid& identificador,
                    std::int64_t& id, const DatosDescarga& datos = {});

// After a COMMIT that failed. On the file, or a server that answered, nothing to do: false (the
// transaction was not stored). On a server that was lost: connects again and looks the download
// up by its identifier; true when it is there (the download was stored; idDescarga is its key),
// false when it is not (nothing was stored, and lastError() keeps the COMMIT's error), and false
// with lastError().sqlState == kResultadoDesconocido when the server cannot be asked, or when the
// COMMIT's answer did not come in time (the server may carry it out later).
bool descargaConfirmada(Database& db, const QUuid& identificador, std::int64_t& idDescarga);

} // namespace corvan::db
