// SPDX-License-Identifier: GPL-3.0-or-later
// The statements the program issues on the cellar database, each
// written once, named for what it does, with every value from outside as a bound parameter;
// and one typed function per statement for the windows to call.
//
// Where no order is given ("in the order returned"), the statements fix one: creation
// order (ID, or rowid for the application tables, which have no key field); where it sorts by a
// field that may tie (Fecha, Barricas.Lote), creation order breaks the tie.
//
// Every function returns false on failure and leaves the engine's number and text in
// Database::lastError(). A look-up that finds nothing returns true with an empty optional.
#pragma once

#include "db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvan::db {

namespace sql {

// DatosPropietario (About window, general configuration)
inline constexpr char kSelectPropietario[] =
    "SELECT ID, Propietario, Usuario FROM DatosPropietario WHERE ID = 1";
inline constexpr char kSelectVersionBaseDatos[] =
    "SELECT ID, Propietario, Usuario FROM DatosPropietario WHERE ID = 0";
inline constexpr char kUpdatePropietario[] =
    "UPDATE DatosPropietario SET Propietario = :propietario, Usuario = :usuario WHERE ID = 1";

// Operadores (operators window)
inline constexpr char kSelectOperadores[] =
    "SELECT ID_OperadorCorvan, Nombre FROM Operadores ORDER BY ID_OperadorCorvan";
inline constexpr char kSelectOperador[] =
    "SELECT ID_OperadorCorvan, Nombre FROM Operadores WHERE ID_OperadorCorvan = :numero";

// Lotes (dose programming, lots window, records browser)
inline constexpr char kSelectLotesVivos[] =
    "SELECT ID, Lote, Tamano, Borrado FROM Lotes WHERE Borrado = 0 ORDER BY ID";
inline constexpr char kSelectLotesVivosPorCodigo[] =
    "SELECT ID, Lote, Tamano, Borrado FROM Lotes WHERE Borrado = 0 ORDER BY Lote, ID";
inline constexpr char kSelectLote[] =
    "SELECT ID, Lote, Tamano, Borrado FROM Lotes WHERE ID = :id";
inline constexpr char kSelectLoteVivoPorCodigo[] =
    "SELECT ID, Lote, Tamano, Borrado FROM Lotes WHERE Borrado = 0 AND Lote = :lote ORDER BY ID";
inline constexpr char kInsertLote[] =
    "INSERT INTO Lotes (Lote, Tamano) VALUES (:lote, :tamano)";
inline constexpr char kUpdateTamanoLote[] =
    "UPDATE Lotes SET Tamano = :tamano WHERE ID = :id";
inline constexpr char kRetireLote[] =
    "UPDATE Lotes SET Borrado = 1 WHERE ID = :id";

// Barricas (dose programming, barrels window, records browser)
inline constexpr char kSelectBarricasVivas[] =
    "SELECT ID, Barrica, Borrado FROM Barricas WHERE Borrado = 0 ORDER BY ID";
inline constexpr char kSelectBarricasVivasPorLote[] =
    "SELECT ID, Barrica, Borrado FROM Barricas WHERE Borrado = 0 ORDER BY Lote, ID";
inline constexpr char kSelectBarrica[] =
    "SELECT ID, Barrica, Borrado FROM Barricas WHERE ID = :id";
inline constexpr char kSelectBarricaVivaPorCodigo[] =
    "SELECT ID, Barrica, Borrado FROM Barricas WHERE Borrado = 0 AND Barrica = :barrica ORDER BY ID";
inline constexpr char kInsertBarrica[] =
    "INSERT INTO Barricas (Barrica) VALUES (:barrica)";
inline constexpr char kRetireBarrica[] =
    "UPDATE Barricas SET Borrado = 1 WHERE ID = :id";

// Equipos (record import)
inline constexpr char kSelectEquipoPorSerie[] =
    "SELECT ID, SerieCorvan FROM Equipos WHERE SerieCorvan = :serie ORDER BY ID";
inline constexpr char kInsertEquipo[] =
    "INSERT INTO Equipos (SerieCorvan) VALUES (:serie)";

// Descargas (record import, records browser)
inline constexpr char kInsertDescarga[] =
    "INSERT INTO Descargas (ID_Equipo, Fecha, OcupacionMaxima, DesfaseReloj, PC, UsuarioPC) "
    "VALUES (:equipo, :fecha, :ocupacion, :desfase, :pc, :usuario)";
// The same on a server, with the identifier the PC gives the download (see ConsultasServidor.h);
// it returns the new row's key.
inline constexpr char kInsertDescargaServidor[] =
    "INSERT INTO Descargas (ID_Equipo, Fecha, Identificador, OcupacionMaxima, DesfaseReloj, PC, UsuarioPC) "
    "VALUES (:equipo, :fecha, :identificador, :ocupacion, :desfase, :pc, :usuario)"
    " RETURNING ID";
// The fullest pair's count at the newest download stored (no row: no download yet).
inline constexpr char kSelectOcupacionUltimaDescarga[] =
    "SELECT OcupacionMaxima FROM Descargas ORDER BY ID DESC LIMIT 1";
inline constexpr char kSelectDescargasPorFecha[] =
    "SELECT ID, ID_Equipo, Fecha FROM Descargas ORDER BY Fecha ASC, ID ASC";

// DescargasSinBorrar (record import): the downloads of a device stored since its log was last
// cleared, whose records the device may still hold at the start of its log.
inline constexpr char kInsertDescargaSinBorrar[] =
    "INSERT INTO DescargasSinBorrar (ID_Descarga) VALUES (:descarga)";
inline constexpr char kSelectDescargasSinBorrar[] =
    "SELECT s.ID_Descarga FROM DescargasSinBorrar s JOIN Descargas d ON d.ID = s.ID_Descarga "
    "WHERE d.ID_Equipo = :equipo ORDER BY s.ID_Descarga";
inline constexpr char kDeleteDescargasSinBorrar[] =
    "DELETE FROM DescargasSinBorrar WHERE ID_Descarga IN (SELECT ID FROM Descargas WHERE ID_Equipo = :equipo)";

// DetalleDosis, DetalleLotes, DetalleIndividual (record import, records browser). Columns 0-4 are ID_Descarga,
// Dosis, ID_Op, Fecha, Modo in every select; column 5 is the code where the table has one.
inline constexpr char kInsertDetalleDosis[] =
    "INSERT INTO DetalleDosis (ID_Descarga, Dosis, ID_Op, Fecha, Modo) "
    "VALUES (:descarga, :dosis, :op, :fecha, :modo)";
inline constexpr char kInsertDetalleLotes[] =
    "INSERT INTO DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) "
    "VALUES (:descarga, :dosis, :op, :fecha, :modo, :codigo)";
inline constexpr char kInsertDetalleIndividual[] =
    "INSERT INTO DetalleIndividual (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) "
    "VALUES (:descarga, :dosis, :op, :fecha, :modo, :codigo)";

inline constexpr char kSelectDetalleDosisPorDescarga[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo FROM DetalleDosis "
    "WHERE ID_Descarga = :descarga AND Modo = :modo ORDER BY rowid";
inline constexpr char kSelectDetalleLotesPorDescarga[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes "
    "WHERE ID_Descarga = :descarga AND Modo = :modo ORDER BY rowid";
inline constexpr char kSelectDetalleIndividualPorDescarga[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual "
    "WHERE ID_Descarga = :descarga AND Modo = :modo ORDER BY rowid";

// :desde and :hasta are both inclusive.
inline constexpr char kSelectDetalleDosisPorFecha[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo FROM DetalleDosis "
    "WHERE Modo = :modo AND Fecha >= :desde AND Fecha <= :hasta ORDER BY Fecha, rowid";
inline constexpr char kSelectDetalleLotesPorFecha[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes "
    "WHERE Modo = :modo AND Fecha >= :desde AND Fecha <= :hasta ORDER BY Fecha, rowid";
inline constexpr char kSelectDetalleIndividualPorFecha[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual "
    "WHERE Modo = :modo AND Fecha >= :desde AND Fecha <= :hasta ORDER BY Fecha, rowid";

inline constexpr char kSelectDetalleLotesPorLote[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes "
    "WHERE Modo = :modo AND Lote = :codigo ORDER BY rowid";
inline constexpr char kSelectDetalleIndividualPorBarrica[] =
    "SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual "
    "WHERE Modo = :modo AND Identificador = :codigo ORDER BY rowid";

} // namespace sql

// Rows ------------------------------------------------------------------------------------------

struct Propietario
{
    QString propietario;
    QString usuario;
};

struct Operador
{
    int numero = 0;  // 0 to 15
    QString nombre;  // a null Nombre reads as empty text
};

struct Lote
{
    std::int64_t id = 0;
    QString codigo;
    std::int16_t tamano = 0;
    bool borrado = false;
};

struct Barrica
{
    std::int64_t id = 0;
    QString codigo;
    bool borrado = false;
};

struct Equipo
{
    std::int64_t id = 0;
    QString serieCorvan;
};

struct Descarga
{
    std::int64_t id = 0;
    std::int64_t idEquipo = 0;
    QDateTime fecha;
};

// What a download found on the device and who stored it; an empty value is stored as NULL, as
// in the downloads stored before these were kept.
struct DatosDescarga
{
    std::optional<std::int32_t> ocupacionMaxima;   // the record count of the device's fullest pair
    std::optional<std::int64_t> desfaseReloj;      // device clock minus PC clock, seconds; none: not read
    QString pc;                                    // the PC's host name
    QString usuarioPC;                             // the operating-system login that stored it
};

// The application table, chosen by the storage mode in which the device recorded it.
enum class TablaDetalle { Dosis, Lotes, Individual };

// Storage mode 1 -> Dosis, 2 -> Lotes, 3 -> Individual; anything else -> none.
std::optional<TablaDetalle> tablaParaModoAlmacenamiento(int modoAlmacenamiento);
// "DetalleDosis", "DetalleLotes", "DetalleIndividual".
QString nombreTabla(TablaDetalle tabla);

struct Aplicacion
{
    TablaDetalle tabla = TablaDetalle::Dosis;
    std::int64_t idDescarga = 0;
    float dosis = 0.0f;       // grams
    std::uint8_t idOp = 0;    // the device's operator number
    QDateTime fecha;          // the device's clock time
    std::uint8_t modo = 1;    // operation mode 1 to 3
    QString codigo;           // DetalleLotes.Lote or DetalleIndividual.Identificador; empty for Dosis
};

// Owner data --------------------------------------------------------------------------------------

bool readPropietario(Database& db, std::optional<Propietario>& out);          // row 1
bool readVersionBaseDatos(Database& db, std::optional<QString>& out);        // row 0, Usuario
// Rewrites both fields of row 1; fails with SQLITE_NOTFOUND if the row is missing.
bool updatePropietario(Database& db, const Propietario& value);

// Operators -------------------------------------------------------------------------------------

bool readOperadores(Database& db, QList<Operador>& out);                    // by number
bool readOperador(Database& db, int numero, std::optional<Operador>& out);

// Lots ----------------------------------------------------------------------------------------------

bool readLotesVivos(Database& db, QList<Lote>& out);                        // creation order
bool readLotesVivosPorCodigo(Database& db, QList<Lote>& out);               // by code
bool readLote(Database& db, std::int64_t id, std::optional<Lote>& out);
// The live lot with that code (duplicate test before adding).
bool findLoteVivo(Database& db, const QString& codigo, std::optional<Lote>& out);
// A second live lot with the same code fails with SQLITE_CONSTRAINT (unique index).
bool insertLote(Database& db, const QString& codigo, std::int16_t tamano, std::int64_t& id);
bool updateTamanoLote(Database& db, std::int64_t id, std::int16_t tamano);
bool retireLote(Database& db, std::int64_t id);

// Barrels -----------------------------------------------------------------------------------------

bool readBarricasVivas(Database& db, QList<Barrica>& out);                  // creation order
bool readBarricasVivasPorLote(Database& db, QList<Barrica>& out);           // by Barricas.Lote
bool readBarrica(Database& db, std::int64_t id, std::optional<Barrica>& out);
bool findBarricaViva(Database& db, const QString& codigo, std::optional<Barrica>& out);
bool insertBarrica(Database& db, const QString& codigo, std::int64_t& id);
bool retireBarrica(Database& db, std::int64_t id);

// Devices and downloads ---------------------------------------------------------------------------

// The first (lowest ID) device with that identity.
bool findEquipo(Database& db, const QString& serieCorvan, std::optional<Equipo>& out);
bool insertEquipo(Database& db, const QString& serieCorvan, std::int64_t& id);
bool insertDescarga(Database& db, std::int64_t idEquipo, const QDateTime& fecha, std::int64_t& id,
                    const DatosDescarga& datos = {});
// Binds datos to the named parameters both engines' inserts of a download share.
bool bindDatosDescarga(Statement& st, const DatosDescarga& datos);
// The OcupacionMaxima of the newest download; nothing when there is none, or it has none.
bool readOcupacionUltimaDescarga(Database& db, std::optional<std::int32_t>& out);
bool readDescargas(Database& db, QList<Descarga>& out);                     // by Fecha ascending
// A download stored while its device's log is not cleared yet; every download is, until then.
bool insertDescargaSinBorrar(Database& db, std::int64_t idDescarga);
// The device's downloads stored since its log was last cleared, in the order stored.
bool readDescargasSinBorrar(Database& db, std::int64_t idEquipo, QList<std::int64_t>& out);
// The device's log was cleared (or no longer holds them): its downloads are no longer marked.
bool deleteDescargasSinBorrar(Database& db, std::int64_t idEquipo);

// Applications ------------------------------------------------------------------------------------

// Into the table of a.tabla.
bool insertAplicacion(Database& db, const Aplicacion& a);
// Filter by download: the rows of one download and mode, in the order they were stored.
bool readAplicacionesPorDescarga(Database& db, TablaDetalle tabla, std::int64_t idDescarga, int modo,
                                 QList<Aplicacion>& out);
// Filter by application date: from midnight at the start of primerDia up to and including
// midnight at the end of ultimoDia, by Fecha ascending.
bool readAplicacionesPorFecha(Database& db, TablaDetalle tabla, int modo, QDate primerDia,
                              QDate ultimoDia, QList<Aplicacion>& out);
// Filter by lot (TablaDetalle::Lotes) or barrel (TablaDetalle::Individual) code.
bool readAplicacionesPorCodigo(Database& db, TablaDetalle tabla, int modo, const QString& codigo,
                               QList<Aplicacion>& out);

} // namespace corvan::db
