// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasCopias.h"

namespace corvan::db {

namespace {

bool contar(Database& baseDatos, const char* sql, std::int64_t& cuenta)
{
    Statement consulta = baseDatos.prepare(QString::fromLatin1(sql));
    if (!consulta.isValid() || consulta.step() != Step::Row)
        return false;
    cuenta = consulta.int64Value(0);
    return true;
}

} // namespace

bool contarContenido(Database& baseDatos, ContenidoCopia& contenido)
{
    return contar(baseDatos, "SELECT count(*) FROM Descargas", contenido.descargas)
        && contar(baseDatos,
                  "SELECT (SELECT count(*) FROM DetalleDosis) + (SELECT count(*) FROM DetalleLotes)"
                  " + (SELECT count(*) FROM DetalleIndividual)",
                  contenido.aplicaciones);
}

bool exportarCopia(Database& baseDatos, const QString& ruta, const QString& clave)
{
    // The engine's online backup: the cellar's pages, read as one snapshot, written into the
    // new file encrypted with clave; the schema version travels in the first page.
    Database nueva;
    if (!nueva.create(ruta, clave)) {
        baseDatos.setError(nueva.lastError().number, nueva.lastError().text);
        return false;
    }
    return baseDatos.backupTo(nueva);
}

namespace {

bool comprobar(Database& baseDatos, const char* pragma)
{
    Statement comprobar = baseDatos.prepare(QString::fromLatin1(pragma));
    if (!comprobar.isValid() || comprobar.step() != Step::Row)
        return false;
    const QString resultado = comprobar.textValue(0);
    if (resultado == QLatin1String("ok"))
        return true;
    baseDatos.setError(SQLITE_CORRUPT, resultado);
    return false;
}

} // namespace

bool comprobarIntegridad(Database& baseDatos)
{
    return comprobar(baseDatos, "PRAGMA integrity_check");
}

bool comprobarPaginas(Database& baseDatos)
{
    return comprobar(baseDatos, "PRAGMA quick_check");
}

} // namespace corvan::db
