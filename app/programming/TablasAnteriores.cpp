// SPDX-License-Identifier: GPL-3.0-or-later
#include "TablasAnteriores.h"

#include "ConfiguracionGeneral.h"
#include "EdicionDosis.h"
#include "GrabacionDosis.h"

#include "shell/ErrorEquipo.h"
#include "shell/Formatos.h"

#include <corvan/CorvanComm.h>

namespace corvan::programming {

namespace {

const QString kSinEquipo =
    QStringLiteral("Corvan no responde: no se ha enviado nada. Compruebe que está conectado y encendido.");

const QString kIdentidadDesconocida =
    QStringLiteral("Corvan no dijo qué equipo era cuando se leyeron estas tablas, y no se sabe si son del que "
                   "está conectado ahora: no se ha enviado nada. Pulse «Leer Corvan» antes de grabar.");

Resguardo guardar(db::Database& baseDatos, const QString& identidad, db::MotivoTablas motivo, std::uint8_t modo,
                  const CopiaTablas& copia, const QDateTime& fecha)
{
    db::TablasGuardadas fila;
    fila.fecha = fecha;
    fila.motivo = motivo;
    if (motivo == db::MotivoTablas::Grabacion)
        fila.modo = modo;
    fila.tablas = textoCopia(copia);
    std::int64_t id = 0;
    if (!db::guardarTablas(baseDatos, identidad, fila, id))
        return {FinResguardo::ErrorBase, {}, baseDatos.lastError()};
    return {};
}

Resguardo sinLectura(const QString& problema)
{
    return {FinResguardo::SinLectura, problema, {}};
}

// The device that answers, when it is the one expected.
std::optional<Resguardo> comprobarEquipo(CorvanComm& corvan, const QString& esperada, QString& identidad)
{
    identidad = identidadConectada(corvan);
    if (identidad.isEmpty())
        return Resguardo{FinResguardo::SinEquipo, kSinEquipo, {}};
    if (!esperada.isEmpty() && identidad != esperada)
        return Resguardo{FinResguardo::OtroEquipo,
                         QStringLiteral("El Corvan conectado ahora (%1) no es el de estas tablas (%2): no se ha enviado "
                                        "nada. Vuelva a leer el equipo, o a abrir la ventana, antes de grabar.")
                             .arg(identidad, esperada),
                         {}};
    return std::nullopt;
}

// One mode's tables as the device holds them now, read and kept.
Resguardo guardarLectura(CorvanComm& corvan, db::Database& baseDatos, const QString& identidad, std::uint8_t modo,
                         const QDateTime& fecha)
{
    const LecturaDosis lectura = leerDosisEquipo(corvan, modo);
    if (!lectura.leida)
        return sinLectura(lectura.problema);
    return guardar(baseDatos, identidad, db::MotivoTablas::Grabacion, modo, copiaDeLectura(modo, lectura), fecha);
}

// The six lot and barrel tables of the device of that identity, read and kept.
Resguardo guardarIniciales(CorvanComm& corvan, db::Database& baseDatos, const QString& identidad,
                           const QDateTime& fecha)
{
    CopiaTablas copia;
    QString problema;
    if (!leerTablasIniciales(corvan, copia, problema))
        return sinLectura(problema);
    return guardar(baseDatos, identidad, db::MotivoTablas::Inicializacion, 0, copia, fecha);
}

// The pairs a kept copy must hold to be written back whole.
bool copiaCompleta(const TablaAnterior& tabla)
{
    const CopiaTablas& c = *tabla.copia;
    if (tabla.motivo == db::MotivoTablas::Inicializacion) {
        for (std::uint8_t modo = 1; modo <= 3; ++modo)
            if (!c.tabla(modo, kPorLotes) || !c.tabla(modo, kPorBarricas))
                return false;
        return true;
    }
    if (tabla.modo < 1 || tabla.modo > 3 || !c.tabla(tabla.modo, kPorMemoria))
        return false;
    return tabla.modo == kModoCuba || (c.tabla(tabla.modo, kPorLotes) && c.tabla(tabla.modo, kPorBarricas));
}

QList<FilaTabla> filasDe(const CopiaTablas& copia, std::uint8_t modo, std::uint8_t almacenamiento)
{
    const TablaCopiada* t = copia.tabla(modo, almacenamiento);
    return t ? t->filas : QList<FilaTabla>();
}

// A mode's copy as the write plan "Grabar Corvan" would send; its problema when the checks
// refuse it. For a whole copy of a mode (copiaCompleta).
PlanGrabacion planDeCopia(const TablaAnterior& tabla)
{
    const CopiaTablas& copia = *tabla.copia;
    return planGrabacion(tabla.modo, copia.tabla(tabla.modo, kPorMemoria)->dosis, filasDe(copia, tabla.modo, kPorLotes),
                         filasDe(copia, tabla.modo, kPorBarricas));
}

QString textoCuales(const TablaAnterior& tabla)
{
    return QStringLiteral("las tablas guardadas el ") + shell::textoFechaHora(tabla.fecha);
}

} // namespace

QString identidadConectada(CorvanComm& corvan)
{
    if (!corvan.CORVAN_DETECT()) {
        shell::leerErrorEquipo(corvan);   // so that the next member tries the device again
        return {};
    }
    return corvan.GET_ID();
}

TablasLeidas tablasLeidas(CorvanComm& corvan, std::uint8_t modo, const LecturaDosis& lectura)
{
    return {identidadConectada(corvan), modo, copiaDeLectura(modo, lectura), false, escriturasDeTablas()};
}

bool superadas(const TablasLeidas& leidas)
{
    return leidas.escrituras != escriturasDeTablas();
}

QString textoTablasSuperadas()
{
    return QStringLiteral("Las tablas de Corvan se han escrito desde otra ventana después de leerlas en esta, y "
                          "grabar ahora escribiría encima lo que se grabó allí. Pulse «Leer Corvan» para ver lo que "
                          "tiene Corvan y vuelva a hacer los cambios.");
}

void trasGrabar(TablasLeidas& leidas, const PlanGrabacion& plan, bool grabada)
{
    leidas.escrituras = escriturasDeTablas();
    leidas.desconocidas = !grabada;
    if (!grabada)
        return;
    CopiaTablas copia;
    copia.tablas.append({leidas.modo, kPorMemoria, plan.memoria, {}});
    for (const TablaAGrabar& t : plan.tablas) {
        TablaCopiada tabla{leidas.modo, t.almacenamiento, {}, {}};
        for (qsizetype i = 0; i < t.ids.size(); ++i)
            tabla.filas.append({t.ids.at(i), t.almacenamiento == kPorLotes ? t.barricas.at(i) : QString(), t.dosis.at(i)});
        // Written as the one entry of an empty table, it reads back as no rows.
        if (esTablaVacia(tabla.filas))
            tabla.filas.clear();
        copia.tablas.append(tabla);
    }
    leidas.copia = copia;
}

Resguardo guardarAntesDeGrabar(CorvanComm& corvan, db::Database& baseDatos, const TablasLeidas& leidas,
                               const QDateTime& fecha)
{
    // Tables whose device did not say who it was when they were read may be another's than the
    // device that answers now: neither kept under it nor written to it.
    if (leidas.identidad.isEmpty())
        return {FinResguardo::OtroEquipo, kIdentidadDesconocida, {}};
    QString identidad;
    if (const std::optional<Resguardo> r = comprobarEquipo(corvan, leidas.identidad, identidad))
        return *r;
    if (!leidas.desconocidas)
        return guardar(baseDatos, identidad, db::MotivoTablas::Grabacion, leidas.modo, leidas.copia, fecha);
    return guardarLectura(corvan, baseDatos, identidad, leidas.modo, fecha);
}

Resguardo guardarAntesDeInicializar(CorvanComm& corvan, db::Database& baseDatos, const QDateTime& fecha)
{
    const QString identidad = identidadConectada(corvan);
    if (identidad.isEmpty())
        return sinLectura(QStringLiteral("Corvan no responde, y no se han podido leer sus tablas de lotes y barricas."));
    return guardarIniciales(corvan, baseDatos, identidad, fecha);
}

bool leerTablasAnteriores(db::Database& baseDatos, const QString& identidad, QList<TablaAnterior>& out)
{
    out.clear();
    QList<db::TablasGuardadas> filas;
    if (!db::readTablasGuardadas(baseDatos, identidad, filas))
        return false;
    for (const db::TablasGuardadas& f : filas)
        out.append({f.fecha, f.motivo, std::uint8_t(f.modo.value_or(0)), copiaDeTexto(f.tablas)});
    return true;
}

QString textoMotivo(const TablaAnterior& tabla)
{
    return tabla.motivo == db::MotivoTablas::Grabacion ? QStringLiteral("Dosis antes de «Grabar Corvan»")
                                                       : QStringLiteral("Lotes y barricas antes de «Inicializar»");
}

QString textoModo(const TablaAnterior& tabla)
{
    return tabla.motivo == db::MotivoTablas::Grabacion ? nombreModo(tabla.modo) : QStringLiteral("—");
}

Resguardo guardarAntesDeDevolver(CorvanComm& corvan, db::Database& baseDatos, const QString& identidad,
                                 const TablaAnterior& tabla, const QDateTime& fecha)
{
    QString conectada;
    if (const std::optional<Resguardo> r = comprobarEquipo(corvan, identidad, conectada))
        return *r;
    if (tabla.motivo == db::MotivoTablas::Inicializacion)
        return guardarIniciales(corvan, baseDatos, conectada, fecha);
    return guardarLectura(corvan, baseDatos, conectada, tabla.modo, fecha);
}

QString problemaDevolucion(const TablaAnterior& tabla)
{
    if (!tabla.copia || !copiaCompleta(tabla))
        return QStringLiteral("No se pueden grabar ") + textoCuales(tabla)
            + QStringLiteral(": la copia guardada no está completa. No se ha enviado nada a Corvan.");
    if (tabla.motivo == db::MotivoTablas::Inicializacion) {
        QList<TablaAGrabar> tablas;
        return planTablasIniciales(*tabla.copia, tablas);
    }
    return planDeCopia(tabla).problema;
}

ResultadoDevolucion devolverTablas(CorvanComm& corvan, const TablaAnterior& tabla)
{
    if (const QString problema = problemaDevolucion(tabla); !problema.isEmpty())
        return {false, problema};
    const QString cuales = textoCuales(tabla);
    if (tabla.motivo == db::MotivoTablas::Inicializacion) {
        const ResultadoTablasIniciales r = grabarTablasIniciales(corvan, *tabla.copia);
        if (!r.problema.isEmpty())
            return {false, r.problema};
        if (!r.fallos.isEmpty())
            return {false, QStringLiteral("No se han podido grabar en Corvan todas ") + cuales
                               + QStringLiteral(". No se pudieron escribir estas tablas:\n\n")
                               + textoTablasNoEscritas(r.fallos)};
    } else {
        const ResultadoGrabacion r = grabarDosis(corvan, tabla.modo, planDeCopia(tabla));
        if (!r.grabada)
            return {false, textoGrabacionFallida(r)};
    }
    return {true, QStringLiteral("Se han grabado en Corvan ") + cuales + QStringLiteral(".")};
}

} // namespace corvan::programming
