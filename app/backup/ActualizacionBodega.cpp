// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/ActualizacionBodega.h"

#include "backup/Copias.h"
#include "backup/CopiasPropias.h"
#include "clave/AperturaBodega.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/Schema.h"

namespace corvan::backup {

bool abrirBodegaActualizada(db::Database& baseDatos, const QString& ruta, QString& problema)
{
    problema.clear();
    if (clave::abrirBodega(baseDatos, ruta))
        return true;
    // The key opened it: only its version stands in the way.
    if (!db::needsUpdate(baseDatos.lastError()) || !baseDatos.open(ruta, clave::claveActual()))
        return false;
    const db::BloqueoExclusivo solo(ruta);
    if (!solo.tomado()) {
        problema = QStringLiteral("La base de datos es de una versión anterior y hay que actualizarla, pero está "
                                  "en uso. ")
            + solo.problema();
        baseDatos.close();
        return false;
    }
    const ResultadoCopia copia = hacerCopia(baseDatos, Motivo::Importacion,
                                            QStringLiteral("Actualización de la base de datos"),
                                            opcionesDeAjustes(baseDatos));
    if (!copia.hecha) {
        problema = QStringLiteral("La base de datos es de una versión anterior y no se ha podido hacer la copia de "
                                  "seguridad antes de actualizarla: %1 No se ha cambiado nada.")
                       .arg(copia.problema);
        baseDatos.close();
        return false;
    }
    if (!db::updateSchema(baseDatos) || !db::checkSchema(baseDatos)) {
        problema = QStringLiteral("No se ha podido actualizar la base de datos, que sigue como estaba (hay una copia "
                                  "de antes en las copias de seguridad): %1")
                       .arg(baseDatos.lastError().toString());
        baseDatos.close();
        return false;
    }
    return true;
}

} // namespace corvan::backup
