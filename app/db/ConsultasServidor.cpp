// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ConsultasServidor.h"

#include "db/Consultas.h"

#include <QHash>

namespace corvan::db {

namespace {

// Runs an insert that returns its row's key (RETURNING ID) into id.
bool insertarConClave(Statement& st, std::int64_t& id)
{
    if (st.step() != Step::Row)
        return false;
    id = st.int64Value(0);
    return st.step() == Step::Done;
}

} // namespace

bool insertEquipoServidor(Database& db, const QString& serieCorvan, std::int64_t& id)
{
    Statement st = db.prepare(QString::fromLatin1(sql::kInsertEquipoServidor));
    return st.isValid() && st.bindText(":serie", serieCorvan) && insertarConClave(st, id);
}

// The advisory lock lasts until the transaction ends; outside one it would be released as soon as
// this statement finished, protecting nothing. Two serials with the same hash merely wait for each
// other.
bool bloquearIdentidad(Database& db, const QString& serieCorvan)
{
    if (db.engine() != Engine::Server)
        return true;
    Statement st = db.prepare(QString::fromLatin1(sql::kBloquearIdentidadServidor));
    return st.isValid() && st.bindText(":serie", serieCorvan) && st.run();
}

QString textoArrayServidor(const QStringList& elementos)
{
    QStringList citados;
    citados.reserve(elementos.size());
    for (QString e : elementos)
        citados << QLatin1Char('"') + e.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
    return QLatin1Char('{') + citados.join(QLatin1Char(',')) + QLatin1Char('}');
}

bool altaBarricasServidor(Database& db, const QStringList& codigos, QList<Barrica>& creadas, QStringList& vivas,
                          QStringList& otroPuesto)
{
    creadas.clear();
    vivas.clear();
    otroPuesto.clear();
    const QString todos = textoArrayServidor(codigos);
    Statement buscar = db.prepare(QString::fromLatin1(sql::kSelectBarricasVivasServidor));
    if (!buscar.isValid() || !buscar.bindText(":codigos", todos))
        return false;
    Step s;
    while ((s = buscar.step()) == Step::Row)
        vivas << buscar.textValue(0);
    if (s == Step::Error)
        return false;
    Statement insertar = db.prepare(QString::fromLatin1(sql::kInsertBarricasServidor));
    if (!insertar.isValid() || !insertar.bindText(":codigos", todos) || !insertar.bindText(":vivas", textoArrayServidor(vivas)))
        return false;
    QHash<QString, std::int64_t> nuevas;
    while ((s = insertar.step()) == Step::Row)
        nuevas.insert(insertar.textValue(1), insertar.int64Value(0));
    if (s == Step::Error)
        return false;
    for (const QString& codigo : codigos) {
        if (const auto n = nuevas.constFind(codigo); n != nuevas.constEnd())
            creadas.append(Barrica{*n, codigo, false});
        else if (!vivas.contains(codigo))
            otroPuesto << codigo;
    }
    return true;
}

bool ajustarSecuencias(Database& db)
{
    if (db.engine() != Engine::Server)
        return true;
    // The false passed to setval makes the next key the given value itself: a highest key of 41
    // gives 42 next, and an empty table starts at 1.
    return db.exec(QString::fromLatin1(sql::kAjustarSecuenciasServidor));
}

bool insertDescarga(Database& db, std::int64_t idEquipo, const QDateTime& fecha, const QUuid& identificador,
                    std::int64_t& id, const DatosDescarga& datos)
{
    if (db.engine() != Engine::Server)
        return insertDescarga(db, idEquipo, fecha, id, datos);
    Statement st = db.prepare(QString::fromLatin1(sql::kInsertDescargaServidor));
    return st.isValid() && st.bindInt64(":equipo", idEquipo) && st.bindDateTime(":fecha", fecha)
        && st.bindText(":identificador", identificador.toString(QUuid::WithoutBraces))
        && bindDatosDescarga(st, datos) && insertarConClave(st, id);
}

bool descargaConfirmada(Database& db, const QUuid& identificador, std::int64_t& idDescarga)
{
    const DbError fallo = db.lastError();
    if (db.engine() != Engine::Server || fallo.number != SQLITE_IOERR
        || fallo.sqlState == QLatin1String(kResultadoDesconocido))
        return false;
    const auto desconocido = [&db, &fallo](const DbError& porque) {
        db.setError(SQLITE_IOERR, QStringLiteral("the connection to the server was lost after COMMIT was sent, "
                                                 "and the server cannot be asked whether it was stored: %1 / %2")
                                      .arg(fallo.text, porque.text),
                    QString::fromLatin1(kResultadoDesconocido));
        return false;
    };
    if (!db.reconnect())
        return desconocido(db.lastError());
    Statement st = db.prepare(QString::fromLatin1(sql::kSelectDescargaPorIdentificador));
    if (!st.isValid() || !st.bindText(":identificador", identificador.toString(QUuid::WithoutBraces)))
        return desconocido(db.lastError());
    const Step s = st.step();
    if (s == Step::Error)
        return desconocido(db.lastError());
    if (s == Step::Row) {
        idDescarga = st.int64Value(0);
        return true;
    }
    db.setError(fallo.extendedNumber, fallo.text, fallo.sqlState); // not there: nothing was stored
    return false;
}

} // namespace corvan::db
