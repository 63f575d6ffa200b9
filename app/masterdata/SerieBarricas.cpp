#include "SerieBarricas.h"

#include "CodigosMaestros.h"
#include "db/ConsultasMaestros.h"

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

} // namespace

ResultadoSerie crearSerieBarricas(db::Database& db, std::int32_t desde, std::int32_t hasta,
                                  const SeguirSerie& seguir)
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
        if (!alta.crear(codigoBarrica(k), creada))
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

} // namespace corvan::masterdata
