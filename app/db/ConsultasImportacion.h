// SPDX-License-Identifier: GPL-3.0-or-later
// The statements of the import of an old cellar file (app/legacy): the rows go in with the keys
// they had, so that every link between them stays valid, and only into a cellar that has no
// device, download, lot or barrel yet.
#pragma once

#include "db/Database.h"

#include <QString>
#include <QVariant>

#include <cstdint>

namespace corvan::db {

namespace sql {

inline constexpr char kCuentaContenidoBodega[] =
    "SELECT (SELECT count(*) FROM Equipos), (SELECT count(*) FROM Descargas), "
    "(SELECT count(*) FROM Lotes), (SELECT count(*) FROM Barricas), "
    "(SELECT count(*) FROM DetalleDosis) + (SELECT count(*) FROM DetalleLotes) "
    "+ (SELECT count(*) FROM DetalleIndividual)";
inline constexpr char kImportPropietario[] =
    "UPDATE DatosPropietario SET Propietario = :propietario, Usuario = :usuario WHERE ID = 1";
inline constexpr char kImportOperador[] =
    "UPDATE Operadores SET Nombre = :nombre WHERE ID_OperadorCorvan = :numero";
inline constexpr char kImportLote[] =
    "INSERT INTO Lotes (ID, Lote, Tamano, Borrado) VALUES (:id, :lote, :tamano, :borrado)";
inline constexpr char kImportBarrica[] =
    "INSERT INTO Barricas (ID, Barrica, Lote, Borrado) VALUES (:id, :barrica, :lote, :borrado)";
inline constexpr char kImportEquipo[] =
    "INSERT INTO Equipos (ID, SerieCorvan) VALUES (:id, :serie)";
inline constexpr char kImportDescarga[] =
    "INSERT INTO Descargas (ID, ID_Equipo, Fecha) VALUES (:id, :equipo, :fecha)";

} // namespace sql

struct ContenidoBodega
{
    std::int64_t equipos = 0;
    std::int64_t descargas = 0;
    std::int64_t lotes = 0;
    std::int64_t barricas = 0;
    std::int64_t aplicaciones = 0;

    bool vacia() const { return equipos + descargas + lotes + barricas + aplicaciones == 0; }
};

bool readContenidoBodega(Database& db, ContenidoBodega& out);

// Each prepared once and run again for every row of the old file. A null QVariant (or a null
// QString) binds NULL; values that the schema refuses fail with SQLITE_CONSTRAINT.
class InsercionImportacion
{
public:
    explicit InsercionImportacion(Database& db);

    bool propietario(const QString& propietario, const QString& usuario);
    // False with SQLITE_NOTFOUND when no operator row has that number.
    bool operador(int numero, const QString& nombre);
    bool lote(std::int64_t id, const QString& lote, int tamano, bool borrado);
    // lote: the old file's value as it was (an integer, a text or null): only a sort key.
    bool barrica(std::int64_t id, const QString& barrica, const QVariant& lote, bool borrado);
    bool equipo(std::int64_t id, const QString& serie);
    bool descarga(std::int64_t id, std::int64_t idEquipo, const QDateTime& fecha);

private:
    Statement& preparada(Statement& st, const char* texto);
    bool texto(Statement& st, const char* nombre, const QString& valor);
    bool correr(Statement& st);

    Database& m_db;
    Statement m_propietario, m_operador, m_lote, m_barrica, m_equipo, m_descarga;
};

} // namespace corvan::db
