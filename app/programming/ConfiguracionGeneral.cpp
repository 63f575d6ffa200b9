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

QString planTablasIniciales(const CopiaTablas& copia, QList<TablaAGrabar>& tablas)
{
    tablas.clear();
    for (const Par& par : kTablasIniciales) {
        const TablaCopiada* tabla = copia.tabla(par.operacion, par.almacenamiento);
        TablaAGrabar t;
        const QString problema =
            planTabla(par.operacion, par.almacenamiento, tabla ? tabla->filas : QList<FilaTabla>(), t);
        if (!problema.isEmpty()) {
            tablas.clear();
            return QString::fromUtf8(par.nombre) + QStringLiteral(": ") + problema;
        }
        tablas.append(t);
    }
    return {};
}

ResultadoTablasIniciales grabarTablasIniciales(CorvanComm& corvan, const CopiaTablas& copia)
{
    ResultadoTablasIniciales r;
    // Every table is checked before the first is sent.
    QList<TablaAGrabar> tablas;
    r.problema = planTablasIniciales(copia, tablas);
    if (!r.problema.isEmpty())
        return r;
    contarEscrituraDeTablas();
    for (qsizetype i = 0; i < tablas.size(); ++i) {
        const Par& par = kTablasIniciales[std::size_t(i)];
        const QString problema = escribirTabla(corvan, par.operacion, tablas.at(i));
        if (!problema.isEmpty())
            r.fallos.append(QStringLiteral("• ") + QString::fromUtf8(par.nombre) + QStringLiteral(": ") + problema);
    }
    return r;
}

QString textoTablasNoEscritas(const QStringList& fallos)
{
    return fallos.join(QStringLiteral("\n"));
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
