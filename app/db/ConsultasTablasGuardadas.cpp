// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasTablasGuardadas.h"

#include "db/Consultas.h"
#include "db/ConsultasServidor.h"

namespace corvan::db {

namespace {

// The device's Equipos row, added when there is none: the look-up a download makes, under the
// same lock on a server, so that two PCs never register one device twice.
bool equipoDe(Database& db, const QString& serieCorvan, std::int64_t& idEquipo)
{
    std::optional<Equipo> equipo;
    if (!bloquearIdentidad(db, serieCorvan) || !findEquipo(db, serieCorvan, equipo))
        return false;
    if (equipo) {
        idEquipo = equipo->id;
        return true;
    }
    return insertEquipo(db, serieCorvan, idEquipo);
}

} // namespace

bool guardarTablas(Database& db, const QString& serieCorvan, const TablasGuardadas& tablas, std::int64_t& id)
{
    Transaction tx(db);
    if (!tx.isActive())
        return false;
    std::int64_t idEquipo = 0;
    if (!equipoDe(db, serieCorvan, idEquipo))
        return false;
    Statement insertar = db.prepare(QString::fromUtf8(sql::kInsertTablasGuardadas));
    if (!insertar.isValid() || !insertar.bindInt64(":equipo", idEquipo) || !insertar.bindDateTime(":fecha", tablas.fecha)
        || !insertar.bindInt(":motivo", int(tablas.motivo))
        || !(tablas.modo ? insertar.bindInt(":modo", *tablas.modo) : insertar.bindNull(":modo"))
        || !insertar.bindText(":tablas", tablas.tablas) || !insertar.run())
        return false;
    const std::int64_t nuevo = db.lastInsertId();
    Statement antiguas = db.prepare(QString::fromUtf8(sql::kDeleteTablasGuardadasAntiguas));
    if (!antiguas.isValid() || !antiguas.bindInt64(":equipo", idEquipo)
        || !antiguas.bindInt(":quedan", kTablasGuardadasPorEquipo) || !antiguas.run() || !tx.commit())
        return false;
    id = nuevo;
    return true;
}

bool readTablasGuardadas(Database& db, const QString& serieCorvan, QList<TablasGuardadas>& out)
{
    out.clear();
    Statement st = db.prepare(QString::fromUtf8(sql::kSelectTablasGuardadasPorSerie));
    if (!st.isValid() || !st.bindText(":serie", serieCorvan))
        return false;
    Step s;
    while ((s = st.step()) == Step::Row) {
        TablasGuardadas t;
        t.id = st.int64Value(0);
        t.fecha = st.dateTimeValue(1);
        t.motivo = MotivoTablas(st.intValue(2));
        if (!st.isNull(3))
            t.modo = st.intValue(3);
        t.tablas = st.textValue(4);
        out.append(t);
    }
    if (s == Step::Error) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace corvan::db
