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
    // A key opens the cellar, or would but for the cellar's earlier version (db::needsUpdate): the
    // cellar is under that key either way, and is settled so, so that its update
    // (backup/ActualizacionBodega.h) then opens it with the current key.
    const bool conActual = db::openCellar(baseDatos, ruta, actual.clave);
    if (conActual || db::needsUpdate(baseDatos.lastError())) {
        if (hayPendiente && asentable)
            asentar(actual.clave, false);
        return conActual;
    }
    if (!hayPendiente || baseDatos.lastError().number != SQLITE_NOTADB)
        return false;
    const db::DbError falloActual = baseDatos.lastError();
    const bool conPendiente = db::openCellar(baseDatos, ruta, pendiente.clave);
    if (!conPendiente && !db::needsUpdate(baseDatos.lastError())) {
        // The current key's failure is the one to report: the pending key is an attempt.
        baseDatos.setError(falloActual.number, falloActual.text);
        return false;
    }
    if (asentable)
        asentar(pendiente.clave, true);
    return conPendiente;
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
