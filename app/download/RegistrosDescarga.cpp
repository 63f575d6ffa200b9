// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/RegistrosDescarga.h"

#include <corvan/CorvanComm.h>

namespace corvan::download {

QString nombrePar(int op, int alm)
{
    return QStringLiteral("%1 / %2").arg(textoModoOperacion(op), textoModoAlmacenamiento(alm));
}

namespace {

// Reads record indice of the pair; false with problema set when the library holds no record
// of this download there.
bool leerRegistro(const CorvanComm& corvan, std::uint8_t op, std::uint8_t alm, std::int32_t indice,
                  RegistroAplicacion& r, QString& problema)
{
    const auto registro = corvan.GET_REG_GAS(op, alm, indice);
    if (!registro) {
        problema = QStringLiteral("El registro %1 de %2 no se puede leer.")
                       .arg(indice + 1)
                       .arg(nombrePar(op, alm));
        return false;
    }
    r.op = op;
    r.alm = alm;
    r.dosis = registro->gramos;
    r.operador = registro->operador;
    r.reloj = registro->reloj;
    // Storage mode 1 records carry no code.
    r.codigo = registro->codigo;
    return true;
}

} // namespace

QString textoModoOperacion(int op)
{
    switch (op) {
    case 1: return QStringLiteral("Barrica Llena");
    case 2: return QStringLiteral("Barrica Vacia");
    case 3: return QStringLiteral("Cuba");
    case 4: return QStringLiteral("Continua");
    case 5: return QStringLiteral("Purga");
    default: return {};
    }
}

QString textoModoAlmacenamiento(int alm)
{
    switch (alm) {
    case 1: return QStringLiteral("Dosis");
    case 2: return QStringLiteral("Lotes");
    case 3: return QStringLiteral("Barricas");
    default: return {};
    }
}

bool leerRegistros(const CorvanComm& corvan, RegistrosLeidos& leidos, QString& problema)
{
    return leerRegistrosDesde(corvan, TotalesPorPar{}, leidos, problema);
}

bool leerRegistrosDesde(const CorvanComm& corvan, const TotalesPorPar& desde, RegistrosLeidos& leidos,
                        QString& problema)
{
    leidos = {};
    problema.clear();
    RegistrosLeidos lectura;
    for (std::uint8_t alm = 1; alm <= kModosGuardados; ++alm) {
        for (std::uint8_t op = 1; op <= kModosGuardados; ++op) {
            const std::int32_t total = corvan.GET_REG_GAS_TOTAL(op, alm);
            // Clearing the log after storing fewer records than the device counts would lose
            // the rest: a count that cannot be read in full stops the download.
            if (total < 0 || total > kRegistrosPorPar) {
                problema = QStringLiteral("El equipo indica %1 registros en %2, y solo se pueden "
                                          "leer entre 0 y %3.")
                               .arg(total)
                               .arg(nombrePar(op, alm))
                               .arg(kRegistrosPorPar);
                return false;
            }
            lectura.totales[op - 1][alm - 1] = total;
            for (std::int32_t i = desde[op - 1][alm - 1]; i < total; ++i) {
                RegistroAplicacion r;
                if (!leerRegistro(corvan, op, alm, i, r, problema))
                    return false;
                lectura.registros.append(std::move(r));
            }
        }
    }
    leidos = std::move(lectura);
    return true;
}

} // namespace corvan::download
