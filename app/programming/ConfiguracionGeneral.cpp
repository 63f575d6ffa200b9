// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfiguracionGeneral.h"

#include "GrabacionDosis.h"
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
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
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

bool leerTablasIniciales(CorvanComm& corvan, CopiaTablas& copia, QString& problema)
{
    copia = {};
    for (const Par& par : kTablasIniciales) {
        TablaCopiada t{par.operacion, par.almacenamiento, {}, {}};
        if (!leerTablaEquipo(corvan, par.operacion, par.almacenamiento, t.filas, problema)) {
            problema = QString::fromUtf8(par.nombre) + QStringLiteral(": ") + problema;
            copia = {};
            return false;
        }
        copia.tablas.append(t);
    }
    return true;
}

ResultadoTablasIniciales grabarTablasIniciales(CorvanComm& corvan, const CopiaTablas& copia)
{
    ResultadoTablasIniciales r;
    // Every table is checked before the first is sent.
    QList<TablaAGrabar> tablas;
    for (const Par& par : kTablasIniciales) {
        const TablaCopiada* tabla = copia.tabla(par.operacion, par.almacenamiento);
        TablaAGrabar t;
        r.problema = planTabla(par.operacion, par.almacenamiento, tabla ? tabla->filas : QList<FilaTabla>(), t);
        if (!r.problema.isEmpty()) {
            r.problema = QString::fromUtf8(par.nombre) + QStringLiteral(": ") + r.problema;
            return r;
        }
        tablas.append(t);
    }
    contarEscrituraDeTablas();
    for (qsizetype i = 0; i < tablas.size(); ++i) {
        const Par& par = kTablasIniciales[std::size_t(i)];
        const TablaAGrabar& t = tablas.at(i);
        // A failed write leaves its error pending, which would fail the next ones at once:
        // reading it lets each table be tried.
        if (!corvan.CORVAN_WRITE_REG_DOSIS(par.operacion, par.almacenamiento, std::int16_t(t.ids.size() - 1), t.dosis,
                                           t.ids, t.barricas))
            r.fallos.append(QStringLiteral("• ") + QString::fromUtf8(par.nombre) + QStringLiteral(": ")
                            + shell::textoErrorEquipo(corvan));
    }
    return r;
}

QString textoTablasNoEscritas(const QStringList& fallos)
{
    return fallos.join(QStringLiteral("\n"))
        + QStringLiteral("\n\nEsas tablas de Corvan pueden haber quedado vacías o incompletas; "
                         "«Leer Corvan» en la programación de dosis muestra lo que contienen.");
}

ResultadoInicializacion inicializarCorvan(CorvanComm& corvan)
{
    // No tables: each pair is written as the one entry that stands for an empty table.
    const ResultadoTablasIniciales escritas = grabarTablasIniciales(corvan, {});
    ResultadoInicializacion r;
    r.inicializado = escritas.escritas();
    r.mensaje = r.inicializado
        ? QStringLiteral("Corvan inicializado")
        : QStringLiteral("Corvan no se ha inicializado del todo. No se pudieron escribir estas tablas:\n\n")
            + textoTablasNoEscritas(escritas.fallos);
    return r;
}

} // namespace corvan::programming
