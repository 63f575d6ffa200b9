// SPDX-License-Identifier: GPL-3.0-or-later
#include "clave/AperturaBodega.h"

#include "clave/AlmacenClave.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/Schema.h"

namespace corvan::clave {

namespace {

// A failed settling leaves both keys stored: the next opening tries them again.
void asentar(const QString& abrio, bool conPendiente)
{
    QString problema;
    if (conPendiente && !guardarClave(Ranura::Actual, abrio, problema))
        return;
    borrarClave(Ranura::Pendiente, problema);
}

} // namespace

bool abrirBodega(db::Database& baseDatos, const QString& ruta)
{
    const Lectura actual = leerClave(Ranura::Actual);
    if (!actual.leida) {
        baseDatos.close();
        baseDatos.setError(SQLITE_AUTH, actual.problema);
        return false;
    }
    const Lectura pendiente = leerClave(Ranura::Pendiente);
    const bool hayPendiente = pendiente.leida && !pendiente.clave.isEmpty();
    const bool asentable = db::bloqueadaPorEsteProceso(ruta);
    if (db::openCellar(baseDatos, ruta, actual.clave)) {
        if (hayPendiente && asentable)
            asentar(actual.clave, false);
        return true;
    }
    if (!hayPendiente || baseDatos.lastError().number != SQLITE_NOTADB)
        return false;
    const db::DbError conActual = baseDatos.lastError();
    if (!db::openCellar(baseDatos, ruta, pendiente.clave)) {
        // The current key's failure is the one to report: the pending key is an attempt.
        baseDatos.setError(conActual.number, conActual.text);
        return false;
    }
    if (asentable)
        asentar(pendiente.clave, true);
    return true;
}

QString avisoClaveDeFabrica(const db::Database& baseDatos)
{
    if (baseDatos.engine() != db::Engine::File || !usaClaveDeFabrica())
        return {};
    return QStringLiteral("La base de datos usa la clave de fábrica: cualquiera que tenga una copia puede leerla");
}

QString claveActual(QString* problema)
{
    const Lectura actual = leerClave(Ranura::Actual);
    if (!actual.leida && problema)
        *problema = actual.problema;
    return actual.leida ? actual.clave : QString();
}

} // namespace corvan::clave
