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
    std::int64_t version = 0;
    if (!contar(baseDatos, "PRAGMA main.user_version", version))
        return false;

    // The cellar's own connection may not create files (it never creates a cellar), so the
    // copy's file is made first, empty, and attached as it is.
    {
        Database nueva;
        if (!nueva.create(ruta, clave)) {
            baseDatos.setError(nueva.lastError().number, nueva.lastError().text);
            return false;
        }
    }
    Statement adjuntar = baseDatos.prepare(QStringLiteral("ATTACH DATABASE ?1 AS copia KEY ?2"));
    if (!adjuntar.isValid() || !adjuntar.bindText(1, ruta) || !adjuntar.bindText(2, clave)
        || !adjuntar.run())
        return false;

    Statement exportar = baseDatos.prepare(QStringLiteral("SELECT sqlcipher_export('copia')"));
    bool hecho = exportar.isValid() && exportar.step() == Step::Row;
    exportar = Statement();
    // The version is a number read from the cellar itself: PRAGMA takes no bound value.
    hecho = hecho && baseDatos.exec(QStringLiteral("PRAGMA copia.user_version = %1").arg(version));

    // Detached whatever happened, keeping the error that stopped the copy.
    const DbError error = baseDatos.lastError();
    const bool separada = baseDatos.exec(QStringLiteral("DETACH DATABASE copia"));
    if (!hecho)
        baseDatos.setError(error.number, error.text);
    return hecho && separada;
}

bool comprobarIntegridad(Database& baseDatos)
{
    Statement comprobar = baseDatos.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!comprobar.isValid() || comprobar.step() != Step::Row)
        return false;
    const QString resultado = comprobar.textValue(0);
    if (resultado == QLatin1String("ok"))
        return true;
    baseDatos.setError(SQLITE_CORRUPT, resultado);
    return false;
}

} // namespace corvan::db
