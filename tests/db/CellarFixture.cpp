// SPDX-License-Identifier: GPL-3.0-or-later
#include "CellarFixture.h"

#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace corvan::testing {

using namespace corvan::db;

// Lets one test body run on either database engine. testEngine() picks the engine from the
// environment, and the helpers that create, open or describe a cellar branch on that choice. The
// text newCellar() returns, a file path or a connection string, is what openTestCellar() takes
// later. A malformed date or a server that never started ends the program; other failures are
// returned to the caller.
QString defaultKey()
{
    return QString::fromLatin1(kDefaultKey);
}

QDateTime dt(const char* text)
{
    const QDateTime value = parseDateTime(QString::fromLatin1(text));
    if (!value.isValid())
        qFatal("test fixture: malformed date-time %s", text);
    return value;
}

Engine testEngine()
{
    // Only the exact value "servidor" selects the server; an unset variable or any other text
    // means the file engine.
    return qgetenv("CORVAN_MOTOR") == "servidor" ? Engine::Server : Engine::File;
}

TestServer& testServer()
{
    static TestServer server;
    // A test may stop it and start it again later; only a server that never started is fatal.
    static const bool started = server.isRunning();
    if (!started)
        qFatal("test server: %s", qPrintable(server.error()));
    return server;
}

QString newCellar(const QTemporaryDir& dir, Database& db, const QString& name)
{
    if (testEngine() == Engine::Server) {
        const QString connection = testServer().newCellar();
        if (connection.isEmpty()) {
            // Callers look for the reason in db.lastError(), but this failure happened inside the
            // server object, so it is copied over.
            db.setError(SQLITE_CANTOPEN, testServer().error());
            return {};
        }
        return db.openServer(connection, {}) ? connection : QString();
    }
    const QString path = QDir(dir.path()).filePath(name);
    return createCellar(db, path, defaultKey()) ? path : QString();
}

bool openTestCellar(Database& db, const QString& pathOrConnection)
{
    return testEngine() == Engine::Server ? openServerCellar(db, pathOrConnection, {})
                                          : openCellar(db, pathOrConnection, defaultKey());
}

QString sqlTypeOf(const char* column)
{
    return QString::fromLatin1(testEngine() == Engine::Server ? "pg_typeof(%1)::text" : "typeof(%1)")
        .arg(QString::fromLatin1(column));
}

QString typeName(const char* fileType, const char* serverType)
{
    return QString::fromLatin1(testEngine() == Engine::Server ? serverType : fileType);
}

QString copyShipped(const QString& shippedPath, const QTemporaryDir& dir, const QString& name)
{
    const QString path = QDir(dir.path()).filePath(name);
    // QFile::copy() refuses to overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(path);
    if (!QFile::copy(shippedPath, path))
        return {};
    // The copy takes over the permissions of its source; if that is read-only, the database could
    // not be written without this.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int countRows(Database& db, const QString& table)
{
    Statement st = db.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    if (!st.isValid() || st.step() != Step::Row)
        return -1;
    return st.intValue(0);
}

QString scalar(Database& db, const QString& sqlText)
{
    Statement st = db.prepare(sqlText);
    if (!st.isValid() || st.step() != Step::Row)
        return {};
    return st.textValue(0);
}

QStringList everyRow(Database& db)
{
    QStringList filas;
    for (const QString& tabla : tableNames()) {
        Statement s = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(tabla));
        while (s.step() == Step::Row) {
            QStringList campos{tabla};
            for (int c = 0; c < s.columnCount(); ++c)
                campos << s.textValue(c);
            filas << campos.join(QLatin1Char('|'));
        }
    }
    return filas;
}

bool bajarAVersion(Database& db, int version)
{
    const bool server = db.engine() == Engine::Server;
    QStringList pasos;
    if (version < 3) {
        pasos << QStringLiteral("DROP TABLE TablasGuardadas");
        if (server) {
            for (const char* campo : {"OcupacionMaxima", "DesfaseReloj", "PC", "UsuarioPC"})
                pasos << QStringLiteral("ALTER TABLE Descargas DROP COLUMN %1").arg(QString::fromLatin1(campo));
        } else {
            // The file's engine cannot drop a column: the table is made again in its older form,
            // with its rows.
            pasos << QStringLiteral("PRAGMA foreign_keys = OFF")
                  << QStringLiteral("CREATE TABLE DescargasAntes (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "ID_Equipo INTEGER NOT NULL REFERENCES Equipos (ID), Fecha TEXT NOT NULL)")
                  << QStringLiteral("INSERT INTO DescargasAntes (ID, ID_Equipo, Fecha) SELECT ID, ID_Equipo, Fecha "
                                    "FROM Descargas")
                  << QStringLiteral("DROP TABLE Descargas")
                  << QStringLiteral("ALTER TABLE DescargasAntes RENAME TO Descargas")
                  << QStringLiteral("CREATE INDEX Descargas_Fecha ON Descargas (Fecha)")
                  << QStringLiteral("PRAGMA foreign_keys = ON");
        }
    }
    if (version < 2)
        pasos << QStringLiteral("DROP TABLE DescargasSinBorrar");
    pasos << QStringLiteral("UPDATE DatosPropietario SET Usuario = '%1' WHERE ID = 0").arg(version);
    if (!server)
        pasos << QStringLiteral("PRAGMA user_version = %1").arg(version);
    for (const QString& paso : pasos) {
        if (!db.exec(paso)) {
            qWarning("%s: %s", qPrintable(paso), qPrintable(db.lastError().toString()));
            return false;
        }
    }
    return true;
}

std::int64_t addDownload(Database& db, const QString& serie, const QDateTime& fecha)
{
    std::optional<Equipo> eq;
    std::int64_t idEquipo = 0;
    // A serie that is not stored still counts as success and leaves eq empty; false means the
    // query itself failed. A second download of the same serie therefore reuses the device row.
    if (!findEquipo(db, serie, eq))
        return 0;
    if (eq)
        idEquipo = eq->id;
    else if (!insertEquipo(db, serie, idEquipo))
        return 0;
    std::int64_t id = 0;
    return insertDescarga(db, idEquipo, fecha, id) ? id : 0;
}

Aplicacion aplicacion(TablaDetalle tabla, std::int64_t idDescarga, float dosis, int op,
                      const char* fecha, int modo, const QString& codigo)
{
    Aplicacion a;
    a.tabla = tabla;
    a.idDescarga = idDescarga;
    a.dosis = dosis;
    // The cast keeps the low eight bits, so op and modo must lie in 0 to 255; 256 would be stored
    // as 0.
    a.idOp = std::uint8_t(op);
    a.fecha = dt(fecha);
    a.modo = std::uint8_t(modo);
    a.codigo = codigo;
    return a;
}

} // namespace corvan::testing
