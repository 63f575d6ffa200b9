// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasProgramacion.h"

namespace corvan::db {

namespace {

// Runs the update, and the insert with the same bindings when the update changed no row.
template <typename Enlazar>
bool actualizarOInsertar(Database& db, const char* actualizar, const char* insertar, Enlazar enlazar)
{
    // enlazar runs once per statement, because bindings belong to the statement they were made on;
    // both SQL texts must therefore use the same parameter names.
    Statement upd = db.prepare(QString::fromUtf8(actualizar));
    if (!upd.isValid() || !enlazar(upd) || !upd.run())
        return false;
    // SQLite counts a matched row as changed even when the new values equal the old ones, so zero
    // means that the row is missing.
    if (db.changes() > 0)
        return true;
    Statement ins = db.prepare(QString::fromUtf8(insertar));
    return ins.isValid() && enlazar(ins) && ins.run();
}

} // namespace

bool guardarPropietario(Database& db, const QString& propietario, const QString& usuario)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    const auto enlazar = [&](Statement& st) {
        return st.bindText(":propietario", propietario) && st.bindText(":usuario", usuario);
    };
    // commit() is reached only if the update, or the insert after it, succeeded.
    return actualizarOInsertar(db, sql::kUpdatePropietarioUno, sql::kInsertPropietarioUno, enlazar)
        && tx.commit();
}

bool guardarNombresOperadores(Database& db, const QStringList& nombres)
{
    // Checked before the transaction opens, so a list that is too long writes nothing: 16 names
    // fill numbers 0 to 15, and a 17th is refused.
    if (nombres.size() > 16) {
        db.setError(SQLITE_RANGE, QStringLiteral("Corvan tiene 16 operadores"));
        return false;
    }
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    // The position in the list is the operator's number, so a name left out in the middle would
    // shift all that follow; a blank entry holds the place.
    for (int numero = 0; numero < nombres.size(); ++numero) {
        const QString& nombre = nombres.at(numero);
        const auto enlazar = [&](Statement& st) {
            return st.bindInt(":numero", numero)
                && (nombre.isEmpty() ? st.bindNull(":nombre") : st.bindText(":nombre", nombre));
        };
        // Leaving here skips commit(), so the names already written in this loop are not kept.
        if (!actualizarOInsertar(db, sql::kUpdateNombreOperador, sql::kInsertOperadorConNombre, enlazar))
            return false;
    }
    return tx.commit();
}

} // namespace corvan::db
