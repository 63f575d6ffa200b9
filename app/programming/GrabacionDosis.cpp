// SPDX-License-Identifier: GPL-3.0-or-later
#include "GrabacionDosis.h"

#include "EdicionDosis.h"

#include "shell/ErrorEquipo.h"

#include <corvan/CorvanComm.h>

namespace corvan::programming {

namespace {

constexpr int kDosisMaxima = 255;   // one byte on the device

const QString kNadaEnviado = QStringLiteral("no se ha enviado nada a Corvan.");

QString nombreTabla(std::uint8_t almacenamiento)
{
    switch (almacenamiento) {
    case kPorMemoria: return QStringLiteral("Dosis por Memoria");
    case kPorLotes: return QStringLiteral("Dosis por Lotes");
    default: return QStringLiteral("Dosis por Barricas");
    }
}

QString filaDe(std::uint8_t almacenamiento, const FilaTabla& fila, int numero)
{
    return (almacenamiento == kPorLotes ? QStringLiteral("El lote ") : QStringLiteral("La barrica ")) + fila.codigo
        + QStringLiteral(" (fila %1 de %2)").arg(numero).arg(nombreTabla(almacenamiento));
}

bool dosisAdmitida(const QString& texto, std::uint8_t modo)
{
    const std::optional<int> unidades = dosisEnUnidades(texto, modo);
    return unidades && *unidades <= kDosisMaxima;
}

} // namespace

std::optional<int> dosisEnUnidades(const QString& texto, std::uint8_t modo)
{
    const qsizetype punto = texto.indexOf(u'.');
    const QString entera = punto < 0 ? texto : texto.left(punto);
    const QString decimales = punto < 0 ? QString() : texto.mid(punto + 1);
    if (entera.isEmpty() && decimales.isEmpty())
        return std::nullopt;
    for (const QString* parte : {&entera, &decimales})
        for (const QChar c : *parte)
            if (c < u'0' || c > u'9')
                return std::nullopt;   // a second "." lands here too
    int valor = 0;
    for (const QChar c : entera) {
        valor = valor * 10 + (c.unicode() - u'0');
        if (valor > kDosisMaxima)
            return valor;   // out of range in both notations already
    }
    const auto decimal = [&decimales](int i) { return i < decimales.size() ? decimales.at(i).unicode() - u'0' : 0; };
    // Rounded half up on the digits themselves, as the device's codec does.
    if (modo == kModoCuba)
        return valor + (decimal(0) >= 5 ? 1 : 0);
    return valor * 10 + decimal(0) + (decimal(1) >= 5 ? 1 : 0);
}

QString intervaloDosis(std::uint8_t modo)
{
    return modo == kModoCuba ? QStringLiteral("de 0 a 255 g") : QStringLiteral("de 0.0 a 25.5 g");
}

QString planTabla(std::uint8_t modo, std::uint8_t almacenamiento, const QList<FilaTabla>& filas, TablaAGrabar& tabla)
{
    tabla.almacenamiento = almacenamiento;
    if (filas.isEmpty()) {
        tabla.ids = {kCodigoTablaVacia};
        tabla.dosis = {kDosisTablaVacia};
        tabla.barricas = {kBarricasTablaVacia};
        return {};
    }
    if (filas.size() > kRegistrosTabla)
        return QStringLiteral("Corvan admite %1 filas como máximo en %2, y hay %3. Quite %4 antes de grabar: ")
                   .arg(kRegistrosTabla)
                   .arg(nombreTabla(almacenamiento))
                   .arg(filas.size())
                   .arg(filas.size() - kRegistrosTabla)
            + kNadaEnviado;
    for (int f = 0; f < filas.size(); ++f) {
        const FilaTabla& fila = filas.at(f);
        if (fila.dosis.isEmpty())
            return (almacenamiento == kPorLotes ? QStringLiteral("El lote ") : QStringLiteral("La barrica "))
                + fila.codigo + QStringLiteral(" no tiene dosis. Escriba su dosis antes de grabar: ") + kNadaEnviado;
        if (!dosisAdmitida(fila.dosis, modo))
            return filaDe(almacenamiento, fila, f + 1) + QStringLiteral(" tiene la dosis ") + fila.dosis
                + QStringLiteral(" g, fuera del intervalo admitido, ") + intervaloDosis(modo)
                + QStringLiteral(". Corríjala antes de grabar: ") + kNadaEnviado;
        tabla.ids.append(fila.codigo);
        tabla.dosis.append(fila.dosis);
        // Barrel rows carry no count; the device takes none with them.
        tabla.barricas.append(almacenamiento == kPorLotes ? fila.barricas : kBarricasTablaVacia);
    }
    return {};
}

PlanGrabacion planGrabacion(std::uint8_t modo, const QStringList& memoria, const QList<FilaTabla>& lotes,
                            const QList<FilaTabla>& barricas)
{
    PlanGrabacion plan;
    for (int k = 0; k < memoria.size(); ++k) {
        const QString dosis = dosisMemoriaAEnviar(memoria.at(k));
        if (!dosisAdmitida(dosis, modo)) {
            plan.problema = QStringLiteral("La dosis de M%1 en Dosis por Memoria es %2 g, fuera del intervalo "
                                           "admitido, %3. Corríjala antes de grabar: ")
                                .arg(k)
                                .arg(memoria.at(k), intervaloDosis(modo))
                + kNadaEnviado;
            return plan;
        }
        plan.memoria.append(dosis);
    }
    // Vats are dosed from the memory doses only.
    if (modo == kModoCuba)
        return plan;
    for (const std::uint8_t almacenamiento : {kPorLotes, kPorBarricas}) {
        TablaAGrabar tabla;
        plan.problema = planTabla(modo, almacenamiento, almacenamiento == kPorLotes ? lotes : barricas, tabla);
        if (!plan.problema.isEmpty())
            return plan;
        plan.tablas.append(tabla);
    }
    return plan;
}

QString textoGrabacionFallida(const ResultadoGrabacion& resultado)
{
    return QStringLiteral("No se pudo grabar en Corvan:\n\n") + resultado.mensaje;
}

namespace {

// The program's windows all run on its one thread.
std::uint64_t g_escriturasDeTablas = 0;

} // namespace

std::uint64_t escriturasDeTablas()
{
    return g_escriturasDeTablas;
}

void contarEscrituraDeTablas()
{
    ++g_escriturasDeTablas;
}

ResultadoGrabacion grabarDosis(CorvanComm& corvan, std::uint8_t modo, const PlanGrabacion& plan)
{
    contarEscrituraDeTablas();
    QStringList fallos;
    if (!corvan.CORVAN_WRITE_MEM_DOSIS(modo, plan.memoria))
        fallos.append(QStringLiteral("• Dosis por Memoria: ") + shell::textoErrorEquipo(corvan));
    // A failed table does not stop the next: each is written on its own.
    for (const TablaAGrabar& t : plan.tablas) {
        const QString problema = escribirTabla(corvan, modo, t);
        if (!problema.isEmpty())
            fallos.append(QStringLiteral("• ") + nombreTabla(t.almacenamiento) + QStringLiteral(": ") + problema);
    }
    ResultadoGrabacion r;
    r.grabada = fallos.isEmpty();
    r.mensaje = fallos.join(u'\n');
    return r;
}

QString escribirTabla(CorvanComm& corvan, std::uint8_t modo, const TablaAGrabar& tabla)
{
    if (corvan.CORVAN_WRITE_REG_DOSIS(modo, tabla.almacenamiento, std::int16_t(tabla.ids.size() - 1), tabla.dosis,
                                      tabla.ids, tabla.barricas))
        return {};
    const shell::ErrorEquipo error = shell::leerErrorEquipo(corvan);
    const QString cual = tabla.almacenamiento == kPorLotes ? QStringLiteral("lotes") : QStringLiteral("barricas");
    // A table refused before the transfer starts is untouched; one that failed on the way has
    // lost its old records on the device.
    if (error.codigo == shell::kErrorEquipoArgumentos)
        return error.texto + QStringLiteral(" No se ha enviado nada de esta tabla: la tabla de ") + cual
            + QStringLiteral(" de Corvan sigue como estaba.");
    return error.texto + QStringLiteral(" La tabla de ") + cual
        + QStringLiteral(" de Corvan puede haber quedado vacía o incompleta: «Leer Corvan» muestra lo que contiene.");
}

} // namespace corvan::programming
