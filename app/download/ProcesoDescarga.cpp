// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ProcesoDescarga.h"

#include "db/ConsultasServidor.h"
#include "db/Database.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/ErrorEquipo.h"

#include <corvan/CorvanComm.h>

#include <optional>

namespace corvan::download {

namespace {

// The pending device error, which reading it clears, in brackets; empty when no error was
// recorded (the link was held by another exchange), which the sentence around it says already.
QString descripcionError(CorvanComm& corvan)
{
    const shell::ErrorEquipo error = shell::leerErrorEquipo(corvan);
    if (error.codigo == shell::kErrorEquipoNinguno)
        return {};
    QString descripcion = error.texto;
    if (descripcion.endsWith(QLatin1Char('.')))   // the sentence that holds it ends it
        descripcion.chop(1);
    return QStringLiteral(" (%1)").arg(descripcion);
}

QString textoNoGuardado(const QString& causa)
{
    return QStringLiteral("No se ha podido guardar la descarga. %1\n\n").arg(causa) + textoRegistrosEnEquipo();
}

bool registrosVacios(const RegistrosLeidos& leidos)
{
    for (const auto& fila : leidos.totales) {
        for (const std::int32_t total : fila) {
            if (total != 0)
                return false;
        }
    }
    return leidos.registros.isEmpty();
}

} // namespace

QString textoRegistrosEnEquipo()
{
    return QStringLiteral(
        "No se ha guardado ningún registro de esta descarga y el equipo Corvan conserva todos sus "
        "registros: puede volver a descargarlo.");
}

ResultadoDescarga descargar(CorvanComm& corvan, db::Database& baseDatos, const PasosDescarga& pasos)
{
    ResultadoDescarga r;
    if (!corvan.CORVAN_DOWNLOAD_REG_GAS()) {
        // A download that failed without an error code met an answer of another command, or a
        // refusal: what that means for the device's log is said too.
        const shell::ErrorEquipo error = shell::leerErrorEquipo(corvan);
        const QString causa = error.codigo == shell::kErrorEquipoNinguno
            ? error.texto + QStringLiteral(" ") + textoRegistrosEnEquipo()
            : error.texto;
        r.fin = FinDescarga::ErrorDescarga;
        r.mensaje = QStringLiteral("Error durante la descarga. ") + causa;
        return r;
    }

    // GET_ID hands out the identity of the latest detection, so the detection comes right
    // before it. A device that no longer answers would be filed under the empty identity.
    if (!corvan.CORVAN_DETECT()) {
        r.fin = FinDescarga::SinRespuesta;
        r.mensaje = QStringLiteral("El equipo Corvan ha dejado de responder después de la descarga%1.\n\n")
                        .arg(descripcionError(corvan))
            + textoRegistrosEnEquipo();
        return r;
    }
    r.identidad = corvan.GET_ID();

    QString problema;
    if (!leerRegistros(corvan, r.leidos, problema)) {
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(problema);
        return r;
    }

    if (!pasos.guardarVacia && registrosVacios(r.leidos)) {
        r.fin = FinDescarga::Vacia;
        return r;
    }

    // The copy comes before anything is written, and a download it could not guard is not
    // stored, so the device keeps its log.
    if (pasos.copiaPrevia && !pasos.copiaPrevia()) {
        r.fin = FinDescarga::CopiaNoHecha;
        return r;
    }

    // The notice comes before the transaction opens, so that no transaction stays open while
    // the user reads it.
    std::optional<std::int64_t> idEquipo;
    if (!buscarEquipo(baseDatos, r.identidad, idEquipo)) {
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(shell::textoErrorBaseDatos(baseDatos.lastError()));
        return r;
    }
    if (!idEquipo && pasos.equipoNuevo)
        pasos.equipoNuevo();

    if (!guardarDescarga(baseDatos, r.identidad, r.leidos.registros, r.guardada, pasos.trasFila)) {
        if (baseDatos.lastError().sqlState == QLatin1String(db::kResultadoDesconocido)) {
            r.fin = FinDescarga::ResultadoDesconocido;
            r.mensaje = QStringLiteral("No se sabe si la descarga se ha guardado. %1\n\nEl equipo Corvan "
                                       "conserva todos sus registros: antes de volver a descargarlo, "
                                       "compruebe en Registros si esta descarga ya está guardada.")
                            .arg(shell::textoErrorBaseDatos(baseDatos.lastError()));
            return r;
        }
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(shell::textoErrorBaseDatos(baseDatos.lastError()));
        return r;
    }

    r.fin = FinDescarga::Guardada;
    r.borrado = corvan.CORVAN_INIT_REG_GAS(1);
    if (!r.borrado) {
        // Whether the device erased its log before its answer was lost cannot be told from here.
        r.mensaje = QStringLiteral(
            "Los registros descargados se han guardado, pero el equipo Corvan no ha confirmado el "
            "borrado de su registro%1. Si el equipo conserva estos registros, la próxima descarga los "
            "guardará de nuevo.")
                        .arg(descripcionError(corvan));
    }
    return r;
}

} // namespace corvan::download
