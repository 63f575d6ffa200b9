#include "db/Schema.h"

#include <array>
#include <utility>

namespace corvan::db {

namespace {

// Date-times are "yyyy-MM-dd HH:mm:ss" text: fixed width, most significant field first, so that
// text order is date-time order. The check keeps any other form out.
#define CORVAN_FECHA_CHECK(col)                                                               \
    "CHECK (" col " GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]')"

// Autonumbers (ID) never reuse a key (AUTOINCREMENT), as keys of the cellar always have been.
// Booleans are 0/1 integers. Links to Equipos and Descargas are declared foreign keys; the
// connection turns their enforcement on. DetalleLotes.Lote and DetalleIndividual.Identificador
// are plain copies of the device's codes, deliberately not keys of Lotes or Barricas.
const char kCreateTables[] =
    "CREATE TABLE DatosPropietario ("
    "  ID          INTEGER PRIMARY KEY CHECK (ID IN (0, 1)),"
    "  Propietario TEXT,"
    "  Usuario     TEXT"
    ");"
    "CREATE TABLE Operadores ("
    "  ID_OperadorCorvan INTEGER PRIMARY KEY CHECK (ID_OperadorCorvan BETWEEN 0 AND 15),"
    "  Nombre            TEXT"
    ");"
    "CREATE TABLE Lotes ("
    "  ID      INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  Lote    TEXT    NOT NULL,"
    "  Tamano  INTEGER NOT NULL DEFAULT 0 CHECK (Tamano BETWEEN -32768 AND 32767),"
    "  Borrado INTEGER NOT NULL DEFAULT 0 CHECK (Borrado IN (0, 1))"
    ");"
    // Lote: the barrel's lot link, used only as the sort key of barrel lists; never written.
    "CREATE TABLE Barricas ("
    "  ID      INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  Barrica TEXT    NOT NULL,"
    "  Lote    INTEGER DEFAULT NULL,"
    "  Borrado INTEGER NOT NULL DEFAULT 0 CHECK (Borrado IN (0, 1))"
    ");"
    "CREATE TABLE Equipos ("
    "  ID          INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  SerieCorvan TEXT NOT NULL"
    ");"
    "CREATE TABLE Descargas ("
    "  ID        INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  ID_Equipo INTEGER NOT NULL REFERENCES Equipos (ID),"
    "  Fecha     TEXT    NOT NULL " CORVAN_FECHA_CHECK("Fecha")
    ");"
    "CREATE TABLE DetalleDosis ("
    "  ID_Descarga INTEGER NOT NULL REFERENCES Descargas (ID),"
    "  Dosis       REAL    NOT NULL,"
    "  ID_Op       INTEGER NOT NULL CHECK (ID_Op BETWEEN 0 AND 255),"
    "  Fecha       TEXT    NOT NULL " CORVAN_FECHA_CHECK("Fecha") ","
    "  Modo        INTEGER NOT NULL CHECK (Modo IN (1, 2, 3))"
    ");"
    "CREATE TABLE DetalleLotes ("
    "  ID_Descarga INTEGER NOT NULL REFERENCES Descargas (ID),"
    "  Dosis       REAL    NOT NULL,"
    "  ID_Op       INTEGER NOT NULL CHECK (ID_Op BETWEEN 0 AND 255),"
    "  Fecha       TEXT    NOT NULL " CORVAN_FECHA_CHECK("Fecha") ","
    "  Modo        INTEGER NOT NULL CHECK (Modo IN (1, 2, 3)),"
    "  Lote        TEXT    NOT NULL"
    ");"
    "CREATE TABLE DetalleIndividual ("
    "  ID_Descarga   INTEGER NOT NULL REFERENCES Descargas (ID),"
    "  Dosis         REAL    NOT NULL,"
    "  ID_Op         INTEGER NOT NULL CHECK (ID_Op BETWEEN 0 AND 255),"
    "  Fecha         TEXT    NOT NULL " CORVAN_FECHA_CHECK("Fecha") ","
    "  Modo          INTEGER NOT NULL CHECK (Modo IN (1, 2, 3)),"
    "  Identificador TEXT    NOT NULL"
    ");";

#undef CORVAN_FECHA_CHECK

const char kCreateIndexes[] =
    // A code is unique among the live rows; a retired code may be created again.
    "CREATE UNIQUE INDEX Lotes_LoteVivo ON Lotes (Lote) WHERE Borrado = 0;"
    "CREATE UNIQUE INDEX Barricas_BarricaViva ON Barricas (Barrica) WHERE Borrado = 0;"
    // The import's device look-up and the records browser's download list.
    "CREATE INDEX Equipos_SerieCorvan ON Equipos (SerieCorvan);"
    "CREATE INDEX Descargas_Fecha ON Descargas (Fecha);"
    // Records browser, filter by download: ID_Descarga = ? AND Modo = ?
    "CREATE INDEX DetalleDosis_Descarga ON DetalleDosis (ID_Descarga, Modo);"
    "CREATE INDEX DetalleLotes_Descarga ON DetalleLotes (ID_Descarga, Modo);"
    "CREATE INDEX DetalleIndividual_Descarga ON DetalleIndividual (ID_Descarga, Modo);"
    // Filter by application date: Modo = ? AND Fecha BETWEEN ... ORDER BY Fecha
    "CREATE INDEX DetalleDosis_Fecha ON DetalleDosis (Modo, Fecha);"
    "CREATE INDEX DetalleLotes_Fecha ON DetalleLotes (Modo, Fecha);"
    "CREATE INDEX DetalleIndividual_Fecha ON DetalleIndividual (Modo, Fecha);"
    // Filter by lot or barrel: Modo = ? AND code = ?
    "CREATE INDEX DetalleLotes_Lote ON DetalleLotes (Modo, Lote);"
    "CREATE INDEX DetalleIndividual_Identificador ON DetalleIndividual (Modo, Identificador);";

const char kInsertDatosPropietario[] =
    "INSERT INTO DatosPropietario (ID, Propietario, Usuario) VALUES (:id, :propietario, :usuario)";
const char kInsertOperador[] =
    "INSERT INTO Operadores (ID_OperadorCorvan, Nombre) VALUES (:numero, NULL)";

// The fields of the cellar's tables, table by table (what checkSchema requires).
const std::array<std::pair<const char*, std::array<const char*, 6>>, 9> kTables = {{
    {"DatosPropietario", {"ID", "Propietario", "Usuario"}},
    {"Operadores", {"ID_OperadorCorvan", "Nombre"}},
    {"Lotes", {"ID", "Lote", "Tamano", "Borrado"}},
    {"Barricas", {"ID", "Barrica", "Lote", "Borrado"}},
    {"Equipos", {"ID", "SerieCorvan"}},
    {"Descargas", {"ID", "ID_Equipo", "Fecha"}},
    {"DetalleDosis", {"ID_Descarga", "Dosis", "ID_Op", "Fecha", "Modo"}},
    {"DetalleLotes", {"ID_Descarga", "Dosis", "ID_Op", "Fecha", "Modo", "Lote"}},
    {"DetalleIndividual", {"ID_Descarga", "Dosis", "ID_Op", "Fecha", "Modo", "Identificador"}},
}};

bool insertFixedRows(Database& db)
{
    Statement owner = db.prepare(QString::fromLatin1(kInsertDatosPropietario));
    if (!owner.isValid())
        return false;
    // Row 0: only the database version, in Usuario.
    if (!owner.bindInt(":id", 0) || !owner.bindNull(":propietario")
        || !owner.bindText(":usuario", schemaVersionText()) || !owner.run())
        return false;
    owner.reset();
    // Row 1: the owner and user, which a new cellar then edits.
    if (!owner.bindInt(":id", 1) || !owner.bindText(":propietario", QString::fromUtf8(kNewCellarOwner))
        || !owner.bindText(":usuario", QString::fromUtf8(kNewCellarUser)) || !owner.run())
        return false;

    Statement op = db.prepare(QString::fromLatin1(kInsertOperador));
    if (!op.isValid())
        return false;
    for (int n = 0; n <= 15; ++n) {
        op.reset();
        if (!op.bindInt(":numero", n) || !op.run())
            return false;
    }
    return true;
}

} // namespace

QString schemaVersionText()
{
    return QString::number(kSchemaVersion);
}

QStringList tableNames()
{
    QStringList names;
    for (const auto& t : kTables)
        names << QString::fromLatin1(t.first);
    return names;
}

bool createSchema(Database& db)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    if (!db.exec(QString::fromLatin1(kCreateTables)) || !db.exec(QString::fromLatin1(kCreateIndexes))
        || !insertFixedRows(db))
        return false;
    // A constant of the program, not a value from outside.
    if (!db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
        return false;
    return tx.commit();
}

bool createCellar(Database& db, const QString& path, const QString& key)
{
    if (!db.create(path, key))
        return false;
    if (!createSchema(db)) {
        db.close(); // lastError() keeps the cause
        return false;
    }
    return true;
}

bool checkSchema(Database& db)
{
    for (const auto& [table, fields] : kTables) {
        // The table names are the program's constants, not values from outside.
        Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QString::fromLatin1(table)));
        if (!info.isValid())
            return false;
        QStringList present;
        Step s;
        while ((s = info.step()) == Step::Row)
            present << info.textValue(1);
        if (s == Step::Error)
            return false;
        if (present.isEmpty()) {
            db.setError(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(QString::fromLatin1(table)));
            return false;
        }
        for (const char* field : fields) {
            if (field && !present.contains(QString::fromLatin1(field), Qt::CaseInsensitive)) {
                db.setError(SQLITE_ERROR, QStringLiteral("no such column: %1.%2")
                                              .arg(QString::fromLatin1(table), QString::fromLatin1(field)));
                return false;
            }
        }
    }

    Statement version = db.prepare(QStringLiteral("PRAGMA user_version"));
    if (!version.isValid() || version.step() != Step::Row)
        return false;
    const int found = version.intValue(0);
    if (found != kSchemaVersion) {
        db.setError(SQLITE_ERROR, found > kSchemaVersion
                                      ? QStringLiteral("database version %1 is newer than this program supports (%2)")
                                            .arg(found).arg(kSchemaVersion)
                                      : QStringLiteral("unknown database version %1 (expected %2)")
                                            .arg(found).arg(kSchemaVersion));
        return false;
    }
    return true;
}

bool openCellar(Database& db, const QString& path, const QString& key)
{
    if (!db.open(path, key))
        return false;
    if (!checkSchema(db)) {
        db.close(); // lastError() keeps the cause
        return false;
    }
    return true;
}

} // namespace corvan::db
