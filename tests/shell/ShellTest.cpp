// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellTest.h"

#include "db/Consultas.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "exchange/LinkSettings.h"

namespace corvan::testing {

namespace {

// Builds and alters cellar files for the shell's tests and writes their settings. Each database
// helper works on the file through a connection of its own, so a test makes the cellar first, then
// rewrites rows, and then opens it for the code under test. A database failure ends the run with
// qFatal, because checks on a half-made cellar would prove nothing. The rewriting helpers open
// with db::kDefaultKey, so they need a cellar made with that key.
void abrir(db::Database& baseDatos, const QString& ruta)
{
    if (!db::openCellar(baseDatos, ruta, QString::fromLatin1(db::kDefaultKey)))
        qFatal("cannot open the test cellar: %s", qPrintable(baseDatos.lastError().toString()));
}

} // namespace

QString nuevaBodega(const QTemporaryDir& dir, const QString& clave)
{
    const QString ruta = dir.filePath(QString::fromLatin1(db::kDatabaseFileName));
    db::Database baseDatos;
    if (!db::createCellar(baseDatos, ruta, clave))
        qFatal("cannot create the test cellar: %s", qPrintable(baseDatos.lastError().toString()));
    return ruta;
}

void escribirPropietario(const QString& ruta, const QString& propietario, const QString& usuario)
{
    db::Database baseDatos;
    abrir(baseDatos, ruta);
    if (!db::updatePropietario(baseDatos, {propietario, usuario}))
        qFatal("cannot write the owner: %s", qPrintable(baseDatos.lastError().toString()));
}

void escribirVersionBaseDatos(const QString& ruta, const QString& version)
{
    db::Database baseDatos;
    abrir(baseDatos, ruta);
    // The program never rewrites the version row; only a test fixture does.
    db::Statement sentencia =
        baseDatos.prepare(QStringLiteral("UPDATE DatosPropietario SET Usuario = :v WHERE ID = 0"));
    // An UPDATE that matches no row still runs without error, so changes() must be exactly 1 to
    // prove that row 0 was there.
    if (!sentencia.bindText(":v", version) || !sentencia.run() || baseDatos.changes() != 1)
        qFatal("cannot write the version: %s", qPrintable(baseDatos.lastError().toString()));
}

void ajustar(const char* clave, const QString& valor)
{
    auto ajustes = corvan::settings::corvanSettings();
    ajustes->setValue(QLatin1String(clave), valor);
    // sync() writes the value out now, so a settings object created next reads it.
    ajustes->sync();
}

void olvidarAjustes()
{
    auto ajustes = corvan::settings::corvanSettings();
    ajustes->clear();
    ajustes->sync();
}

} // namespace corvan::testing
