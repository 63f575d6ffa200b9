#include "db/ConsultasServidor.h"

namespace corvan::db {

bool bloquearIdentidad(Database& db, const QString& serieCorvan)
{
    if (db.engine() != Engine::Server)
        return true;
    Statement st = db.prepare(QString::fromLatin1(sql::kBloquearIdentidadServidor));
    return st.isValid() && st.bindText(":serie", serieCorvan) && st.run();
}

bool ajustarSecuencias(Database& db)
{
    if (db.engine() != Engine::Server)
        return true;
    return db.exec(QString::fromLatin1(sql::kAjustarSecuenciasServidor));
}

bool relojServidor(Database& db, QDateTime& fecha)
{
    if (db.engine() != Engine::Server)
        return true;
    Statement st = db.prepare(QString::fromLatin1(sql::kRelojServidor));
    if (!st.isValid() || st.step() != Step::Row)
        return false;
    const QDateTime reloj = st.dateTimeValue(0);
    if (!reloj.isValid()) {
        db.setError(SQLITE_MISMATCH, QStringLiteral("the server's clock reads %1").arg(st.textValue(0)));
        return false;
    }
    fecha = reloj;
    return true;
}

} // namespace corvan::db
