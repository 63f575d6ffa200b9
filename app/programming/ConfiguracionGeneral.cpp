// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfiguracionGeneral.h"

#include "LecturaDosis.h"

#include "shell/ErrorEquipo.h"
#include "shell/Formatos.h"

#include <corvan/CorvanComm.h>

#include <QStringList>

#include <array>

namespace corvan::programming {

namespace {

const QString kNoDisponible = QStringLiteral("N/D");
const QString kSinComunicacion = QStringLiteral("No Comm");

struct Par
{
    std::uint8_t operacion;
    std::uint8_t almacenamiento;
    const char* nombre;
};

// The tables "Inicializar" writes, in the order it writes them.
constexpr std::array<Par, 6> kTablasIniciales = {{
    {1, kPorLotes, "Barricas Llenas, por lotes"},
    {1, kPorBarricas, "Barricas Llenas, por barricas"},
    {2, kPorLotes, "Barricas Vacías, por lotes"},
    {2, kPorBarricas, "Barricas Vacías, por barricas"},
    {3, kPorLotes, "Cubas, por lotes"},
    {3, kPorBarricas, "Cubas, por barricas"},
}};

} // namespace

QDateTime horaDelPc()
{
    const QDateTime local = QDateTime::currentDateTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QString textoRelojEquipo(CorvanComm& corvan)
{
    if (!corvan.CORVAN_READ_RTC()) {
        shell::leerErrorEquipo(corvan);   // so that the next member tries the device again
        return kNoDisponible;
    }
    return shell::textoFechaHora(corvan.GET_RTC());
}

QString sincronizarReloj(CorvanComm& corvan, const QDateTime& horaPc)
{
    if (!corvan.CORVAN_WRITE_RTC(horaPc)) {
        shell::leerErrorEquipo(corvan);
        return kSinComunicacion;
    }
    // What the device reports after the write, not the time that was sent.
    return textoRelojEquipo(corvan);
}

ResultadoInicializacion inicializarCorvan(CorvanComm& corvan)
{
    const QStringList dosis = {kDosisTablaVacia};
    const QStringList ids = {kCodigoTablaVacia};
    const QStringList barricas = {kBarricasTablaVacia};
    QStringList fallos;
    for (const Par& par : kTablasIniciales) {
        // A failed write leaves its error pending, which would fail the next ones at once:
        // reading it lets each table be tried.
        if (!corvan.CORVAN_WRITE_REG_DOSIS(par.operacion, par.almacenamiento, 0, dosis, ids, barricas))
            fallos.append(QStringLiteral("• ") + QString::fromUtf8(par.nombre) + QStringLiteral(": ")
                          + shell::textoErrorEquipo(corvan));
    }
    ResultadoInicializacion r;
    r.inicializado = fallos.isEmpty();
    r.mensaje = r.inicializado
        ? QStringLiteral("Corvan inicializado")
        : QStringLiteral("Corvan no se ha inicializado del todo. No se pudieron escribir estas tablas:\n\n")
            + fallos.join(QStringLiteral("\n"))
            + QStringLiteral("\n\nEsas tablas de Corvan pueden haber quedado vacías o incompletas; "
                             "«Leer Corvan» en la programación de dosis muestra lo que contienen.");
    return r;
}

} // namespace corvan::programming
