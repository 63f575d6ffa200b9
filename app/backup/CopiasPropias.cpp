// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/CopiasPropias.h"

#include "clave/AperturaBodega.h"
#include "clave/Huella.h"
#include "db/Database.h"
#include "ajustes/Ajustes.h"

#include <QFileInfo>

namespace corvan::backup {

bool copiasPropias(const db::Database& baseDatos)
{
    return baseDatos.engine() == db::Engine::File;
}

Opciones opcionesDeAjustes(const db::Database& baseDatos)
{
    Opciones opciones;
    opciones.carpeta = ajustes::carpetaCopias(QFileInfo(baseDatos.path()).absolutePath());
    opciones.carpetaFuera = ajustes::carpetaCopiasFuera(QFileInfo(baseDatos.path()).absolutePath());
    opciones.clave = clave::claveActual();
    opciones.huella = opciones.clave.isEmpty() ? QString() : clave::huellaClave(opciones.clave);
    opciones.guardadas = ajustes::copiasGuardadas();
    return opciones;
}

} // namespace corvan::backup
