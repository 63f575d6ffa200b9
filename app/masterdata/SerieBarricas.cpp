// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerieBarricas.h"

#include "CodigosMaestros.h"
#include "db/ConsultasMaestros.h"
#include "db/ConsultasServidor.h"

#include <algorithm>

#include <optional>

namespace corvan::masterdata {

namespace {

ResultadoSerie fallida(db::Database& db)
{
    ResultadoSerie r;
    r.fin = FinSerie::Fallida;
    r.error = db.lastError();
    return r;
}

// The series in one transaction, code by code: on the file, where one writer at a time works.
ResultadoSerie intentarSerie(db::Database& db, std::int32_t desde, std::int32_t hasta, const SeguirSerie& seguir)
{
    ResultadoSerie r;
    r.fin = FinSerie::Creada;
    if (desde > hasta)
        return r;

    db::Transaction tx(db);
    if (!tx.isActive())
        return fallida(db);
    db::AltaBarricas alta(db);
    if (!alta.isValid())
        return fallida(db);

    // A 64-bit counter: the series may end at the largest 32-bit number.
    std::int64_t hechos = 0;
    for (std::int64_t k = desde; k <= hasta; ++k) {
        std::optional<db::Barrica> creada;
        const QString codigo = codigoBarrica(k);
        if (!alta.crear(codigo, creada))
            return fallida(db);
        if (creada)
            r.creadas.append(*creada);
        else
            r.algunaExistia = true;
        if (++hechos % kPasoProgreso == 0 && seguir && !seguir(hechos)) {
            ResultadoSerie cancelada;
            cancelada.fin = FinSerie::Cancelada;
            return cancelada;
        }
    }
    if (!tx.commit())
        return fallida(db);
    return r;
}

// The series in one transaction on a server, kPasoProgreso codes to a batch of two statements,
// so that the round trips do not grow code by code. A code another PC makes live meanwhile is
// left to it and named, instead of failing the series.
ResultadoSerie seriePorLotes(db::Database& db, std::int32_t desde, std::int32_t hasta, const SeguirSerie& seguir)
{
    ResultadoSerie r;
    r.fin = FinSerie::Creada;
    if (desde > hasta)
        return r;
    db::Transaction tx(db);
    if (!tx.isActive())
        return fallida(db);
    for (std::int64_t inicio = desde; inicio <= hasta; inicio += kPasoProgreso) {
        const std::int64_t fin = std::min<std::int64_t>(hasta, inicio + kPasoProgreso - 1);
        QStringList codigos;
        for (std::int64_t k = inicio; k <= fin; ++k)
            codigos << codigoBarrica(k);
        QList<db::Barrica> creadas;
        QStringList vivas;
        QStringList otroPuesto;
        if (!db::altaBarricasServidor(db, codigos, creadas, vivas, otroPuesto))
            return fallida(db);
        r.creadas += creadas;
        r.otroPuesto += otroPuesto;
        r.algunaExistia = r.algunaExistia || !vivas.isEmpty() || !otroPuesto.isEmpty();
        const std::int64_t hechos = fin - desde + 1;
        if (hechos % kPasoProgreso == 0 && seguir && !seguir(hechos)) {
            ResultadoSerie cancelada;
            cancelada.fin = FinSerie::Cancelada;
            return cancelada;
        }
    }
    if (!tx.commit())
        return fallida(db);
    return r;
}

} // namespace

ResultadoSerie crearSerieBarricas(db::Database& db, std::int32_t desde, std::int32_t hasta,
                                  const SeguirSerie& seguir)
{
    return db.engine() == db::Engine::Server ? seriePorLotes(db, desde, hasta, seguir)
                                             : intentarSerie(db, desde, hasta, seguir);
}

} // namespace corvan::masterdata
