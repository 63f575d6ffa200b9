// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerieBarricas.h"

#include "CodigosMaestros.h"
#include "db/ConsultasMaestros.h"

#include <QSet>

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

// One run of the series in one transaction. libres receives the codes found free (for telling,
// on a second run, which ones another PC took in between).
ResultadoSerie intentarSerie(db::Database& db, std::int32_t desde, std::int32_t hasta, const SeguirSerie& seguir,
                             QSet<QString>* libres, const QSet<QString>* libresAntes, QStringList* otroPuesto)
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
        if (!alta.crear(codigo, creada)) {
            if (libres) // the code the other PC took, when it was a duplicate
                libres->insert(codigo);
            return fallida(db);
        }
        if (creada) {
            r.creadas.append(*creada);
            if (libres)
                libres->insert(codigo);
        } else {
            r.algunaExistia = true;
            if (libresAntes && otroPuesto && libresAntes->contains(codigo))
                otroPuesto->append(codigo);
        }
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

} // namespace

ResultadoSerie crearSerieBarricas(db::Database& db, std::int32_t desde, std::int32_t hasta,
                                  const SeguirSerie& seguir)
{
    const bool servidor = db.engine() == db::Engine::Server;
    QSet<QString> libres;
    ResultadoSerie r = intentarSerie(db, desde, hasta, seguir, servidor ? &libres : nullptr, nullptr, nullptr);
    if (!servidor || r.fin != FinSerie::Fallida || r.error.extendedNumber != SQLITE_CONSTRAINT_UNIQUE)
        return r;
    // Another PC created one of the codes since this series looked it up: once more, leaving
    // alone what is live now.
    QStringList otroPuesto;
    r = intentarSerie(db, desde, hasta, seguir, nullptr, &libres, &otroPuesto);
    if (r.fin == FinSerie::Creada)
        r.otroPuesto = otroPuesto;
    return r;
}

} // namespace corvan::masterdata
