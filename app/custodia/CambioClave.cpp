// SPDX-License-Identifier: GPL-3.0-or-later
#include "custodia/CambioClave.h"

#include "clave/AlmacenClave.h"
#include "clave/Huella.h"
#include "db/BloqueoBodega.h"
#include "db/ConsultasCopias.h"
#include "db/Schema.h"

namespace corvan::custodia {

namespace {

ResultadoCambio fallo(const QString& problema, const db::DbError& error = {})
{
    ResultadoCambio r;
    r.problema = problema;
    r.error = error;
    return r;
}

const QString kSigueIgual = QStringLiteral("La base de datos sigue con su clave de antes.");

bool abreConClave(const QString& ruta, const QString& clave, db::DbError& error)
{
    db::Database comprobacion;
    if (db::openCellar(comprobacion, ruta, clave) && db::comprobarPaginas(comprobacion))
        return true;
    error = comprobacion.lastError();
    return false;
}

} // namespace

ResultadoCambio cambiarClave(db::Database& bodega, const QString& actual, const QString& nueva,
                             backup::Opciones copias, const TrasPaso& trasPaso)
{
    const auto hecho = [&trasPaso](Paso paso) {
        if (trasPaso)
            trasPaso(paso);
    };
    if (bodega.engine() != db::Engine::File)
        return fallo(QStringLiteral("La base de datos está en un servidor: la protegen los usuarios del "
                                    "servidor y su conexión cifrada, no una clave de Corvan."));
    const QString mal = clave::problemaClaveNueva(nueva, nueva);
    if (!mal.isEmpty())
        return fallo(mal);
    const clave::Lectura guardada = clave::leerClave(clave::Ranura::Actual);
    if (!guardada.leida)
        return fallo(guardada.problema);
    if (!clave::mismaClave(actual, guardada.clave))
        return fallo(QStringLiteral("La clave actual no es la de la base de datos. ") + kSigueIgual);
    if (clave::mismaClave(nueva, guardada.clave))
        return fallo(QStringLiteral("La clave nueva es la misma que la actual."));

    const QString ruta = bodega.path();
    const db::BloqueoExclusivo solo(ruta);
    if (!solo.tomado())
        return fallo(QStringLiteral("La base de datos está en uso. ") + solo.problema() + QLatin1Char(' ') + kSigueIgual);

    copias.clave = actual;
    copias.huella = clave::huellaClave(actual);
    const backup::ResultadoCopia copia =
        backup::hacerCopia(bodega, backup::Motivo::CambioClave, QStringLiteral("Cambiar la clave"), copias);
    if (!copia.hecha)
        return fallo(QStringLiteral("No se ha podido hacer la copia de seguridad antes del cambio: ") + copia.problema
                         + QLatin1Char(' ') + kSigueIgual,
                     copia.error);
    hecho(Paso::Copia);

    QString problema;
    if (!clave::guardarClave(clave::Ranura::Pendiente, nueva, problema))
        return fallo(problema + QLatin1Char(' ') + kSigueIgual);
    hecho(Paso::Pendiente);

    if (!bodega.rekey(nueva)) {
        const db::DbError error = bodega.lastError();
        clave::borrarClave(clave::Ranura::Pendiente, problema);
        return fallo(QStringLiteral("No se ha podido cambiar la clave de la base de datos. ") + kSigueIgual, error);
    }
    hecho(Paso::Recifrado);

    db::DbError error;
    if (!abreConClave(ruta, nueva, error)) {
        // The old key back on the cellar; the pending one stays until that is done, so that
        // the cellar opens with one of them whatever happens here.
        if (!bodega.rekey(actual))
            return fallo(QStringLiteral("La base de datos no se ha podido comprobar con la clave nueva, ni "
                                        "volver a la anterior: sigue con la clave nueva, que Corvan "
                                        "encontrará al abrirla."),
                         error);
        clave::borrarClave(clave::Ranura::Pendiente, problema);
        return fallo(QStringLiteral("La base de datos no se ha podido comprobar con la clave nueva. ") + kSigueIgual,
                     error);
    }
    hecho(Paso::Comprobacion);

    ResultadoCambio r;
    r.hecho = true;
    r.aviso = copia.avisoFuera;
    if (!clave::guardarClave(clave::Ranura::Actual, nueva, problema) || !clave::borrarClave(clave::Ranura::Pendiente, problema))
        r.aviso = problema + QStringLiteral(" La base de datos ya tiene la clave nueva, y Corvan la "
                                            "encontrará al abrirla.");
    hecho(Paso::Actual);
    return r;
}

} // namespace corvan::custodia
