// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-mkdb: writes a new cellar database: the schema, the two DatosPropietario rows and the
// sixteen Operadores rows.
//
//   corvan-mkdb [--clave-nueva-entrada] <output file>
//   corvan-mkdb [--if-missing | --reemplazar] <output file>
//   corvan-mkdb --importar [--clave-nueva-entrada] [--clave-entrada] VIEJO.mdb NUEVO.db   (see legacy/Orden.h)
//   corvan-mkdb --servidor <connection>
//   corvan-mkdb --actualizar <connection>
//   corvan-mkdb --copiar <Corvan.db> <connection>
//
// --servidor creates the cellar (schema, fixed rows, operators) in an empty PostgreSQL database;
// --actualizar brings a cellar on a server of an earlier version up to this one (a file cellar is
// updated by the program, corvan-descarga or --copiar that opens it, after a copy of it);
// --copiar copies a whole cellar file, keys kept, into an empty PostgreSQL database in one
// transaction and prints the rows of each table. A database that already has the cellar's tables
// is refused and left as it was. The file is opened with the cellar's key where it is kept
// (clave/AlmacenClave.h); the server's password comes from libpq (PGPASSWORD, ~/.pgpass or
// PGPASSFILE).
//
// A new cellar's key is one line of standard input with --clave-nueva-entrada, or asked twice
// on the terminal when standard input is one; given neither, it is the shipped key, and a line
// on standard error says so. --if-missing and --reemplazar write the shipped cellar, with the
// shipped key.
//
// A new cellar is readable by its owner only, and an existing output is never replaced: it may
// be a cellar in use. With --if-missing an existing output is left as it is and that is no
// failure. --reemplazar is for the build's pristine copy, the installed template: it replaces
// the output (only while no process has it open, under its cellar lock) and leaves it
// readable by all, as an installed data file is.
//
// The file is written under a temporary name beside the output, created exclusively and never
// through a link, checked by reopening it with the key, and only then renamed into place, so a
// failure never leaves a half-written output. The password is never printed.
#include "backup/ActualizacionBodega.h"
#include "clave/ClaveTerminal.h"
#include "db/ArchivosSeguros.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/ConsultasServidor.h"
#include "db/Schema.h"
#include "legacy/Orden.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

void removeQuietly(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// The temporary file goes with its ArchivoTemporal.
int fail(const std::filesystem::path& file, const corvan::db::DbError& e)
{
    std::fprintf(stderr, "corvan-mkdb: %s: %s\n", file.string().c_str(),
                 e.toString().toLocal8Bit().constData());
    return 1;
}

// The server's SQLSTATE for a table that is there already: the cellar's, made by an earlier run.
constexpr char kTablaExistente[] = "42P07";

int failServer(const corvan::db::Database& db)
{
    const QByteArray servidor = db.path().toLocal8Bit();
    if (db.lastError().sqlState == QLatin1String(kTablaExistente))
        std::fprintf(stderr, "corvan-mkdb: %s: %s\n", servidor.constData(),
                     QStringLiteral("la base de datos ya tiene las tablas de una bodega de Corvan: no se "
                                    "escribe sobre ella; use una base de datos vacía.")
                         .toLocal8Bit()
                         .constData());
    std::fprintf(stderr, "corvan-mkdb: %s: %s\n", servidor.constData(),
                 db.lastError().toString().toLocal8Bit().constData());
    return 1;
}

int createOnServer(const QString& connection)
{
    using namespace corvan::db;
    Database db;
    if (!db.openServer(connection, {}) || !createSchema(db))
        return failServer(db);
    Database check;
    if (!openServerCellar(check, connection, {}))
        return failServer(check);
    std::printf("corvan-mkdb: created the cellar on %s (schema version %d)\n",
                db.path().toLocal8Bit().constData(), kSchemaVersion);
    return 0;
}

// A column of a copied table and how its value travels: as an integer, a single, a text or a
// date-time text. Each SELECT lists the columns in this order; rowid is the stored order.
enum class Kind { Integer, Single, Text };
struct CopiedTable
{
    const char* name;
    const char* select;  // on the file
    const char* insert;  // on the server
    std::vector<Kind> kinds;
};

// One column's value of a row read from the file.
struct Valor
{
    bool nulo = false;
    long long entero = 0;
    float simple = 0.0f;
    QString texto;
};

constexpr std::size_t kFilasPorSentencia = 1000;

const CopiedTable kCopiedTables[] = {
    {"DatosPropietario", "SELECT ID, Propietario, Usuario FROM DatosPropietario ORDER BY ID",
     "INSERT INTO DatosPropietario (ID, Propietario, Usuario) VALUES (?1, ?2, ?3)",
     {Kind::Integer, Kind::Text, Kind::Text}},
    {"Operadores", "SELECT ID_OperadorCorvan, Nombre FROM Operadores ORDER BY ID_OperadorCorvan",
     "INSERT INTO Operadores (ID_OperadorCorvan, Nombre) VALUES (?1, ?2)", {Kind::Integer, Kind::Text}},
    {"Lotes", "SELECT ID, Lote, Tamano, Borrado FROM Lotes ORDER BY ID",
     "INSERT INTO Lotes (ID, Lote, Tamano, Borrado) VALUES (?1, ?2, ?3, ?4)",
     {Kind::Integer, Kind::Text, Kind::Integer, Kind::Integer}},
    {"Barricas", "SELECT ID, Barrica, Lote, Borrado FROM Barricas ORDER BY ID",
     "INSERT INTO Barricas (ID, Barrica, Lote, Borrado) VALUES (?1, ?2, ?3, ?4)",
     {Kind::Integer, Kind::Text, Kind::Integer, Kind::Integer}},
    {"Equipos", "SELECT ID, SerieCorvan FROM Equipos ORDER BY ID",
     "INSERT INTO Equipos (ID, SerieCorvan) VALUES (?1, ?2)", {Kind::Integer, Kind::Text}},
    {"Descargas", "SELECT ID, ID_Equipo, Fecha, OcupacionMaxima, DesfaseReloj, PC, UsuarioPC FROM Descargas ORDER BY ID",
     "INSERT INTO Descargas (ID, ID_Equipo, Fecha, OcupacionMaxima, DesfaseReloj, PC, UsuarioPC) "
     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
     {Kind::Integer, Kind::Integer, Kind::Text, Kind::Integer, Kind::Integer, Kind::Text, Kind::Text}},
    {"DetalleDosis", "SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo FROM DetalleDosis ORDER BY rowid",
     "INSERT INTO DetalleDosis (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
     {Kind::Integer, Kind::Integer, Kind::Single, Kind::Integer, Kind::Text, Kind::Integer}},
    {"DetalleLotes", "SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes ORDER BY rowid",
     "INSERT INTO DetalleLotes (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
     {Kind::Integer, Kind::Integer, Kind::Single, Kind::Integer, Kind::Text, Kind::Integer, Kind::Text}},
    {"DetalleIndividual",
     "SELECT rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual ORDER BY rowid",
     "INSERT INTO DetalleIndividual (rowid, ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador) "
     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
     {Kind::Integer, Kind::Integer, Kind::Single, Kind::Integer, Kind::Text, Kind::Integer, Kind::Text}},
    {"DescargasSinBorrar", "SELECT ID_Descarga FROM DescargasSinBorrar ORDER BY ID_Descarga",
     "INSERT INTO DescargasSinBorrar (ID_Descarga) VALUES (?1)", {Kind::Integer}},
    {"TablasGuardadas", "SELECT ID, ID_Equipo, Fecha, Motivo, Modo, Tablas FROM TablasGuardadas ORDER BY ID",
     "INSERT INTO TablasGuardadas (ID, ID_Equipo, Fecha, Motivo, Modo, Tablas) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
     {Kind::Integer, Kind::Integer, Kind::Text, Kind::Integer, Kind::Integer, Kind::Text}},
};

// Brings a cellar on a server of an earlier version up to this program's, in one transaction;
// run with the server's administrator role, as the cellar's schema is the administrator's.
int updateOnServer(const QString& connection)
{
    using namespace corvan::db;
    Database db;
    int before = 0;
    if (!db.openServer(connection, {}) || !readSchemaVersion(db, before) || !updateSchema(db) || !checkSchema(db))
        return failServer(db);
    std::printf("corvan-mkdb: %s: schema version %d -> %d\n", db.path().toLocal8Bit().constData(), before,
                kSchemaVersion);
    return 0;
}

// The rows of valores (t.kinds.size() values a row) in one INSERT: t.insert's columns, then a
// group of numbered parameters for each row.
bool insertarFilas(corvan::db::Database& to, const CopiedTable& t, const std::vector<Valor>& valores)
{
    const int columnas = int(t.kinds.size());
    const QString una = QString::fromLatin1(t.insert);
    QString texto = una.left(una.indexOf(QLatin1String(" VALUES ")) + 8);
    for (int i = 0; i < int(valores.size()); ++i) {
        texto += i % columnas == 0 ? (i == 0 ? QStringLiteral("(") : QStringLiteral("), (")) : QStringLiteral(", ");
        texto += QLatin1Char('?') + QString::number(i + 1);
    }
    texto += QLatin1Char(')');
    corvan::db::Statement write = to.prepare(texto);
    if (!write.isValid())
        return false;
    for (int i = 0; i < int(valores.size()); ++i) {
        const Valor& v = valores[size_t(i)];
        const Kind kind = t.kinds[size_t(i % columnas)];
        const bool ok = v.nulo                ? write.bindNull(i + 1)
            : kind == Kind::Integer           ? write.bindInt64(i + 1, v.entero)
            : kind == Kind::Single            ? write.bindFloat(i + 1, v.simple)
                                              : write.bindText(i + 1, v.texto);
        if (!ok)
            return false;
    }
    return write.run();
}

int copyToServer(const QString& file, const QString& connection)
{
    using namespace corvan::db;
    // The file is held as every writer holds it, and one of an earlier version is updated as
    // the program updates it, after a copy: the server's tables are of this version.
    BloqueoBodega bloqueo(file);
    Database from;
    QString problema;
    if (!bloqueo.tomar() || !corvan::backup::abrirBodegaActualizada(from, file, problema)) {
        const QString causa = !bloqueo.tomado() ? bloqueo.problema()
            : !problema.isEmpty()               ? problema
                                                : from.lastError().toString();
        std::fprintf(stderr, "corvan-mkdb: %s: %s\n", file.toLocal8Bit().constData(), causa.toLocal8Bit().constData());
        return 1;
    }
    // A large cellar's statements and its one COMMIT take far longer than the program's own.
    constexpr int kEsperaCopia = 3600;
    Database to;
    if (!to.openServer(connection, {}, kEsperaCopia))
        return failServer(to);
    Transaction tx(to);
    if (!tx.isActive() || !createTables(to))
        return failServer(to);
    std::vector<std::pair<const char*, long long>> counts;
    for (const CopiedTable& t : kCopiedTables) {
        Statement read = from.prepare(QString::fromLatin1(t.select));
        if (!read.isValid()) {
            std::fprintf(stderr, "corvan-mkdb: %s: %s\n", file.toLocal8Bit().constData(),
                         from.lastError().toString().toLocal8Bit().constData());
            return 1;
        }
        // Rows travel kFilasPorSentencia to an INSERT, so that the round trips to the server do
        // not grow row by row.
        std::vector<Valor> lote;
        long long rows = 0;
        const auto enviar = [&] {
            const bool hecho = lote.empty() || insertarFilas(to, t, lote);
            lote.clear();
            return hecho;
        };
        Step s;
        while ((s = read.step()) == Step::Row) {
            for (int c = 0; c < int(t.kinds.size()); ++c) {
                Valor v;
                v.nulo = read.isNull(c);
                if (t.kinds[size_t(c)] == Kind::Integer)
                    v.entero = read.int64Value(c);
                else if (t.kinds[size_t(c)] == Kind::Single)
                    v.simple = read.floatValue(c);
                else
                    v.texto = read.textValue(c);
                lote.push_back(std::move(v));
            }
            ++rows;
            if (lote.size() == t.kinds.size() * kFilasPorSentencia && !enviar())
                return failServer(to);
        }
        if (s != Step::Error && !enviar())
            return failServer(to);
        if (s == Step::Error) {
            std::fprintf(stderr, "corvan-mkdb: %s: %s\n", file.toLocal8Bit().constData(),
                         from.lastError().toString().toLocal8Bit().constData());
            return 1;
        }
        counts.emplace_back(t.name, rows);
    }
    if (!ajustarSecuencias(to) || !tx.commit())
        return failServer(to);
    for (const auto& [name, rows] : counts)
        std::printf("%s: %lld\n", name, rows);
    std::printf("corvan-mkdb: copied %s to %s\n", file.toLocal8Bit().constData(),
                to.path().toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace corvan::db;
    // The keyring answers through the event loop.
    QCoreApplication app(argc, argv);
    if (argc >= 2 && corvan::legacy::esOrdenImportacion({QString::fromLocal8Bit(argv[1])}))
        return corvan::legacy::ejecutarOrdenImportacion(app.arguments().mid(1));
    if (argc == 3 && std::string_view(argv[1]) == "--servidor")
        return createOnServer(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::string_view(argv[1]) == "--actualizar")
        return updateOnServer(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::string_view(argv[1]) == "--copiar")
        return copyToServer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    static constexpr char kUsage[] = "usage: corvan-mkdb [--clave-nueva-entrada] <output file>\n"
                                     "       corvan-mkdb [--if-missing | --reemplazar] <output file>\n"
                                     "       corvan-mkdb --importar [--clave-nueva-entrada] [--clave-entrada] VIEJO.mdb NUEVO.db\n"
                                     "       corvan-mkdb --servidor <connection>\n"
                                     "       corvan-mkdb --actualizar <connection>\n"
                                     "       corvan-mkdb --copiar <Corvan.db> <connection>\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool ifMissing = argc == 3 && std::string_view(argv[1]) == "--if-missing";
    const bool replace = argc == 3 && std::string_view(argv[1]) == "--reemplazar";
    const bool keyOnInput = argc == 3 && std::string_view(argv[1]) == "--clave-nueva-entrada";
    // An option it does not know is a mistake, never the name of a file to write.
    if ((argc != 2 && !ifMissing && !replace && !keyOnInput) || argv[argc - 1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[argc - 1]);
    const QString outName = QString::fromStdString(out.string());
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(out, ec));
    if (exists && ifMissing)
        return 0;
    if (exists && !replace) {
        std::fprintf(stderr, "corvan-mkdb: %s already exists; a cellar is never written over "
                             "(remove it first if it is not in use)\n", out.string().c_str());
        return 1;
    }
    if (out.has_parent_path())
        std::filesystem::create_directories(out.parent_path(), ec);

    // The file it replaces may be a cellar open in a program: only while nobody has it open.
    std::unique_ptr<BloqueoExclusivo> alone;
    if (exists) {
        alone = std::make_unique<BloqueoExclusivo>(outName);
        if (!alone->tomado()) {
            std::fprintf(stderr, "corvan-mkdb: %s: %s\n", out.string().c_str(),
                         alone->problema().toLocal8Bit().constData());
            return 1;
        }
    }

    const QString tmpName = outName + QStringLiteral(".tmp");
    // What a killed run left at the temporary name; a link there is removed, never followed.
    removeQuietly(tmpName.toStdString());
    removeQuietly(tmpName.toStdString() + "-journal");
    ArchivoTemporal tmp(tmpName, replace ? 0644 : 0600);
    if (!tmp.creado()) {
        std::fprintf(stderr, "corvan-mkdb: %s\n", tmp.problema().toLocal8Bit().constData());
        return 1;
    }
    // The shipped cellar has the shipped key; a new cellar of a user's, the one given.
    QString key = QString::fromLatin1(kDefaultKey);
    QString notice;
    if (!ifMissing && !replace) {
        QString problem;
        if (!corvan::clave::claveBodegaNueva(keyOnInput, key, notice, problem)) {
            std::fprintf(stderr, "corvan-mkdb: %s\n", problem.toLocal8Bit().constData());
            return 2;
        }
    }
    {
        Database db;
        if (!createCellar(db, tmpName, key))
            return fail(out, db.lastError());
        db.close();
    }
    {
        Database check;
        if (!openCellar(check, tmpName, key))
            return fail(out, check.lastError());
        check.close();
    }
    if (!tmp.publicar(outName, replace ? ArchivoTemporal::Reemplazo::Si : ArchivoTemporal::Reemplazo::Nunca)) {
        std::fprintf(stderr, "corvan-mkdb: %s\n", tmp.problema().toLocal8Bit().constData());
        return 1;
    }
    std::printf("corvan-mkdb: wrote %s (schema version %d)\n", out.string().c_str(), kSchemaVersion);
    if (!notice.isEmpty())
        std::fprintf(stderr, "corvan-mkdb: %s\n", notice.toLocal8Bit().constData());
    return 0;
}
