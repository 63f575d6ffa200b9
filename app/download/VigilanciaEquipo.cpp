// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/VigilanciaEquipo.h"

#include "shell/ErrorEquipo.h"

#include <corvan/CorvanComm.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace corvan::download {

namespace {

// The device's thirteen pairs, in the order its log keeps them.
constexpr std::array<std::array<std::uint8_t, 2>, 13> kParesEquipo = {{
    {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}, {5, 1},
}};

QString textoPorcentaje(std::int32_t registros)
{
    return QStringLiteral("%1 %").arg(porcentajeOcupacion(registros));
}

} // namespace

int porcentajeOcupacion(std::int32_t registros)
{
    return int(std::int64_t(std::max(registros, 0)) * 100 / kRegistrosPorPar);
}

std::int32_t Ocupacion::maxima() const
{
    std::int32_t m = 0;
    for (const OcupacionPar& p : pares)
        m = std::max(m, p.registros);
    return m;
}

QList<OcupacionPar> Ocupacion::llenos() const
{
    QList<OcupacionPar> l;
    for (const OcupacionPar& p : pares) {
        if (p.registros >= kOcupacionAviso)
            l.append(p);
    }
    return l;
}

Ocupacion leerOcupacion(const CorvanComm& corvan)
{
    Ocupacion o;
    for (const auto& [op, alm] : kParesEquipo)
        o.pares.append({op, alm, corvan.GET_REG_GAS_TOTAL(op, alm)});
    return o;
}

Ocupacion ocupacionVacia()
{
    Ocupacion o;
    for (const auto& [op, alm] : kParesEquipo)
        o.pares.append({op, alm, 0});
    return o;
}

void actualizarOcupacion(Ocupacion& ocupacion, const TotalesPorPar& totales)
{
    for (OcupacionPar& p : ocupacion.pares) {
        if (p.op <= kModosGuardados && p.alm <= kModosGuardados)
            p.registros = totales[std::size_t(p.op - 1)][std::size_t(p.alm - 1)];
    }
}

QString textoOcupacion(const Ocupacion& ocupacion)
{
    const QList<OcupacionPar> llenos = ocupacion.llenos();
    if (llenos.isEmpty())
        return {};
    QStringList pares;
    for (const OcupacionPar& p : llenos) {
        pares << QStringLiteral("%1 (%2 registros, %3)")
                     .arg(nombrePar(p.op, p.alm))
                     .arg(p.registros)
                     .arg(textoPorcentaje(p.registros));
    }
    return QStringLiteral("El registro de Corvan estaba al %1: descárguelo más a menudo. %2: %3.")
        .arg(textoPorcentaje(ocupacion.maxima()),
             llenos.size() == 1 ? QStringLiteral("Par al 80 % o más") : QStringLiteral("Pares al 80 % o más"),
             pares.join(QStringLiteral(", ")));
}

QString textoCajaOcupacion(const Ocupacion& ocupacion)
{
    return textoOcupacion(ocupacion)
        + QStringLiteral("\n\nCada par guarda como mucho %1 registros: si se llena, Corvan puede perder lo que "
                         "registre después.")
              .arg(kRegistrosPorPar);
}

QString textoAvisoOcupacion(std::optional<std::int32_t> maxima)
{
    if (!maxima || *maxima < kOcupacionAviso)
        return {};
    return QStringLiteral("El registro de Corvan estaba al %1 en la última descarga: descárguelo más a menudo")
        .arg(textoPorcentaje(*maxima));
}

std::optional<std::int64_t> leerDesfase(CorvanComm& corvan, const QDateTime& horaPc)
{
    if (!corvan.CORVAN_READ_RTC()) {
        shell::leerErrorEquipo(corvan);   // so that the download's next member tries the device again
        return std::nullopt;
    }
    const QDateTime reloj = corvan.GET_RTC();
    if (!reloj.isValid())
        return std::nullopt;
    return horaPc.secsTo(reloj);
}

bool desfaseExcesivo(std::optional<std::int64_t> desfase)
{
    return desfase && std::llabs(*desfase) > kDesfaseTolerado;
}

QString textoDesfase(std::optional<std::int64_t> desfase)
{
    if (!desfase)
        return QStringLiteral("No se ha comprobado la hora de Corvan: no se ha podido leer el reloj.");
    if (!desfaseExcesivo(desfase))
        return {};
    // Over 120 s, so at least two minutes.
    const std::int64_t minutos = (std::llabs(*desfase) + 30) / 60;
    return QStringLiteral("El reloj de Corvan va %1 minutos %2")
        .arg(minutos)
        .arg(*desfase > 0 ? QStringLiteral("adelantado") : QStringLiteral("atrasado"));
}

} // namespace corvan::download
