#include "db/ConsultasProgramacion.h"

namespace corvan::db {

bool guardarPropietario(Database& db, const QString& propietario, const QString& usuario)
{
    Statement st = db.prepare(QString::fromUtf8(sql::kGuardarPropietario));
    return st.isValid() && st.bindText(":propietario", propietario) && st.bindText(":usuario", usuario)
        && st.run();
}

bool guardarNombresOperadores(Database& db, const QStringList& nombres)
{
    if (nombres.size() > 16) {
        db.setError(SQLITE_RANGE, QStringLiteral("Corvan tiene 16 operadores"));
        return false;
    }
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    Statement st = db.prepare(QString::fromUtf8(sql::kGuardarOperador));
    if (!st.isValid())
        return false;
    for (int numero = 0; numero < nombres.size(); ++numero) {
        st.reset();
        const QString& nombre = nombres.at(numero);
        const bool enlazado = st.bindInt(":numero", numero)
            && (nombre.isEmpty() ? st.bindNull(":nombre") : st.bindText(":nombre", nombre));
        if (!enlazado || !st.run())
            return false;
    }
    return tx.commit();
}

} // namespace corvan::db
