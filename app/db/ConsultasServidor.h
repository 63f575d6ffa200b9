// The statements that only a cellar on a server needs, where several PCs write at once. On the
// file each function does nothing: BEGIN IMMEDIATE already makes one writer wait for the other,
// and the PC's clock is the only clock.
#pragma once

#include "db/Database.h"

#include <QDateTime>
#include <QString>

namespace corvan::db {

namespace sql {

// Holds a lock on a device identity until the transaction ends, so that two PCs that see the
// same new device at once register it once: the second waits, then finds the first one's row.
// (No unique index: a cellar may already hold duplicate identities, and the first one is used.)
inline constexpr char kBloquearIdentidadServidor[] =
    "SELECT pg_advisory_xact_lock(1129270862, hashtext(:serie))";
// The server's wall clock, to the second, without a zone: one clock for every PC.
inline constexpr char kRelojServidor[] = "SELECT LOCALTIMESTAMP(0)";

// After rows were written with their keys (a copied or imported cellar): each key sequence set
// past the highest key its table holds, so that the next row drawn gets a new key.
inline constexpr char kAjustarSecuenciasServidor[] =
    "SELECT setval(pg_get_serial_sequence('lotes', 'id'), coalesce((SELECT max(ID) FROM Lotes), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('barricas', 'id'), coalesce((SELECT max(ID) FROM Barricas), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('equipos', 'id'), coalesce((SELECT max(ID) FROM Equipos), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('descargas', 'id'), coalesce((SELECT max(ID) FROM Descargas), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detalledosis', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleDosis), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detallelotes', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleLotes), 0) + 1, false);"
    "SELECT setval(pg_get_serial_sequence('detalleindividual', 'rowid'), "
    "coalesce((SELECT max(rowid) FROM DetalleIndividual), 0) + 1, false)";

} // namespace sql

// Inside a transaction, before the device look-up of an import.
bool bloquearIdentidad(Database& db, const QString& serieCorvan);
// On a server, inside the transaction that wrote rows with their keys; on the file nothing (its
// AUTOINCREMENT follows the highest key by itself).
bool ajustarSecuencias(Database& db);
// On a server, replaces fecha with the server's clock; on the file leaves it as it is.
bool relojServidor(Database& db, QDateTime& fecha);

} // namespace corvan::db
