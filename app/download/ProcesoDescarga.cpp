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

int ResultadoDescarga::filasGuardadas() const
{
    int filas = guardada.filas;
    for (const DescargaGuardada& g : masRondas)
        filas += g.filas;
    return filas;
}

QList<std::int64_t> ResultadoDescarga::descargasGuardadas() const
{
    QList<std::int64_t> ids;
    if (guardada.idDescarga != 0)
        ids.append(guardada.idDescarga);
    for (const DescargaGuardada& g : masRondas)
        ids.append(g.idDescarga);
    return ids;
}

namespace {

// The store of one round; false with fin and mensaje set when it failed. primera: nothing of
// the download is stored yet, so that a failure leaves the device's whole log to download again.
bool guardarRonda(db::Database& baseDatos, const QString& identidad, const QList<RegistroAplicacion>& registros,
                  DescargaGuardada& guardada, const TrasFila& trasFila, bool primera, ResultadoDescarga& r,
                  bool olvidarSinBorrar = false)
{
    const HallazgosDescarga hallazgos{r.ocupacion.maxima(), r.desfaseReloj};
    if (guardarDescarga(baseDatos, identidad, registros, guardada, trasFila, olvidarSinBorrar, hallazgos))
        return true;
    const QString error = shell::textoErrorBaseDatos(baseDatos.lastError());
    const bool desconocido = baseDatos.lastError().sqlState == QLatin1String(db::kResultadoDesconocido);
    if (primera) {
        r.fin = desconocido ? FinDescarga::ResultadoDesconocido : FinDescarga::NoGuardada;
        r.mensaje = desconocido
            ? QStringLiteral("No se sabe si la descarga se ha guardado. %1\n\nEl equipo Corvan conserva "
                             "todos sus registros: antes de volver a descargarlo, compruebe en Registros "
                             "si esta descarga ya está guardada.")
                  .arg(error)
            : textoNoGuardado(error);
        return false;
    }
    r.mensaje = (desconocido
                     ? QStringLiteral("Los registros descargados se han guardado, pero no se sabe si se han "
                                      "guardado los %1 que el equipo registró durante la descarga. %2")
                     : QStringLiteral("Los registros descargados se han guardado, pero no los %1 que el "
                                      "equipo registró durante la descarga. %2"))
                    .arg(registros.size())
                    .arg(error)
        + QStringLiteral("\n\nNo se ha borrado el registro del equipo: descárguelo de nuevo.");
    return false;
}

bool mismaAplicacion(const db::Aplicacion& a, const db::Aplicacion& b)
{
    return a.tabla == b.tabla && a.dosis == b.dosis && a.idOp == b.idOp && a.fecha == b.fecha && a.modo == b.modo
        && a.codigo == b.codigo;
}

// The downloads of this device stored since its log was last cleared (DescargasSinBorrar): the
// device still holds their records at the start of its log, unless it was cleared since without
// this cellar knowing (a clearing whose answer was lost, another PC). False on a database
// failure. Otherwise previas says whether there were any and continua whether the fetched log
// begins with exactly their records, pair by pair; yaGuardados then counts them.
bool compararConSinBorrar(db::Database& baseDatos, std::int64_t idEquipo, const RegistrosLeidos& leidos,
                          bool& previas, bool& continua, TotalesPorPar& yaGuardados)
{
    QList<std::int64_t> descargas;
    if (!db::readDescargasSinBorrar(baseDatos, idEquipo, descargas))
        return false;
    previas = !descargas.isEmpty();
    continua = true;
    yaGuardados = {};
    if (!previas)
        return true;
    QList<db::Aplicacion> leidasPorPar[kModosGuardados][kModosGuardados];
    for (const RegistroAplicacion& r : leidos.registros)
        leidasPorPar[r.op - 1][r.alm - 1].append(filaAplicacion(r, 0));
    for (int op = 1; op <= kModosGuardados; ++op) {
        for (int alm = 1; alm <= kModosGuardados; ++alm) {
            QList<db::Aplicacion> guardadas;
            for (const std::int64_t id : descargas) {
                QList<db::Aplicacion> filas;
                if (!db::readAplicacionesPorDescarga(baseDatos, *db::tablaParaModoAlmacenamiento(alm), id, op, filas))
                    return false;
                guardadas.append(filas);
            }
            const QList<db::Aplicacion>& leidas = leidasPorPar[op - 1][alm - 1];
            if (guardadas.size() > leidas.size()) {
                continua = false;
                continue;
            }
            for (qsizetype k = 0; k < guardadas.size(); ++k)
                continua = continua && mismaAplicacion(guardadas[k], leidas[k]);
            yaGuardados[op - 1][alm - 1] = std::int32_t(guardadas.size());
        }
    }
    return true;
}

// The records of each pair from number desde on.
QList<RegistroAplicacion> siguientes(const QList<RegistroAplicacion>& registros, const TotalesPorPar& desde)
{
    QList<RegistroAplicacion> quedan;
    TotalesPorPar vistos{};
    for (const RegistroAplicacion& r : registros) {
        if (vistos[r.op - 1][r.alm - 1]++ >= desde[r.op - 1][r.alm - 1])
            quedan.append(r);
    }
    return quedan;
}

} // namespace

ResultadoDescarga descargar(CorvanComm& corvan, db::Database& baseDatos, const PasosDescarga& pasos)
{
    ResultadoDescarga r;
    // 1. Whatever may wait comes before the log is read.
    if (!corvan.CORVAN_DETECT()) {
        const shell::ErrorEquipo error = shell::leerErrorEquipo(corvan);
        r.fin = FinDescarga::ErrorDescarga;
        r.mensaje = QStringLiteral("Error durante la descarga. ") + error.texto
            + (error.codigo == shell::kErrorEquipoNinguno ? QStringLiteral(" ") + textoRegistrosEnEquipo()
                                                          : QString());
        return r;
    }
    r.identidad = corvan.GET_ID();
    // Right after the detection, so that nothing runs between the fetch and the clearing for it.
    r.desfaseReloj = leerDesfase(corvan, pasos.horaPc ? pasos.horaPc() : db::ahora());
    std::optional<std::int64_t> idEquipo;
    if (!buscarEquipo(baseDatos, r.identidad, idEquipo)) {
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(shell::textoErrorBaseDatos(baseDatos.lastError()));
        return r;
    }
    if (!idEquipo && pasos.equipoNuevo)
        pasos.equipoNuevo();
    // The copy comes before anything is written, and a download it could not guard is not
    // stored, so the device keeps its log.
    if (pasos.copiaPrevia && !pasos.copiaPrevia()) {
        r.fin = FinDescarga::CopiaNoHecha;
        return r;
    }
    // The device that is downloaded is the one the question and the copy were for.
    if (!corvan.CORVAN_DETECT()) {
        r.fin = FinDescarga::SinRespuesta;
        r.mensaje = QStringLiteral("El equipo Corvan ha dejado de responder antes de la descarga%1.\n\n")
                        .arg(descripcionError(corvan))
            + textoRegistrosEnEquipo();
        return r;
    }
    // GET_ID hands the identity out once.
    if (const QString ahora = corvan.GET_ID(); ahora != r.identidad) {
        r.fin = FinDescarga::OtroEquipo;
        r.mensaje = QStringLiteral("El equipo conectado ha cambiado durante la descarga (era %1 y ahora es %2): "
                                   "no se ha descargado nada. Vuelva a descargarlo.")
                        .arg(r.identidad, ahora);
        return r;
    }

    // 2. From the fetch to the clearing, only the store and the looks at what came meanwhile.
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
    r.ocupacion = leerOcupacion(corvan);
    QString problema;
    if (!leerRegistros(corvan, r.leidos, problema)) {
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(problema);
        return r;
    }
    if (!pasos.guardarVacia && registrosVacios(r.leidos)) {
        if (pasos.quitarCopia)
            pasos.quitarCopia();
        r.fin = FinDescarga::Vacia;
        return r;
    }
    // A download stored before and not cleared after: the device still holds its records, which
    // are not stored again when the log continues them.
    bool previas = false;
    bool continua = true;
    TotalesPorPar yaGuardados{};
    if (idEquipo && !compararConSinBorrar(baseDatos, *idEquipo, r.leidos, previas, continua, yaGuardados)) {
        r.fin = FinDescarga::NoGuardada;
        r.mensaje = textoNoGuardado(shell::textoErrorBaseDatos(baseDatos.lastError()));
        return r;
    }
    QList<RegistroAplicacion> aGuardar = r.leidos.registros;
    if (previas && continua) {
        aGuardar = siguientes(r.leidos.registros, yaGuardados);
    } else if (previas) {
        r.aviso = QStringLiteral("El registro del equipo ya no empieza por lo que guardó una descarga anterior que "
                                 "no llegó a borrarlo: se ha guardado entero. Si el equipo no se borró entre tanto, "
                                 "compruebe en Registros si hay aplicaciones repetidas.");
    }
    r.guardada.idEquipo = idEquipo.value_or(0);
    if (!(previas && continua && aGuardar.isEmpty())
        && !guardarRonda(baseDatos, r.identidad, aGuardar, r.guardada, pasos.trasFila, true, r, previas && !continua))
        return r;
    r.fin = FinDescarga::Guardada;

    // 3. What the device recorded while the download was read and stored.
    for (int ronda = 1;; ++ronda) {
        RegistrosLeidos nuevos;
        if (!corvan.CORVAN_DOWNLOAD_REG_GAS_NEW()
            || !leerRegistrosDesde(corvan, r.leidos.totales, nuevos, problema)) {
            r.mensaje = QStringLiteral("Los registros descargados se han guardado, pero no se ha podido comprobar si "
                                       "el equipo ha registrado más durante la descarga%1%2. No se ha borrado el "
                                       "registro del equipo: descárguelo de nuevo.")
                            .arg(descripcionError(corvan),
                                 problema.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problema));
            return r;
        }
        if (nuevos.registros.isEmpty())
            break;
        actualizarOcupacion(r.ocupacion, nuevos.totales);
        DescargaGuardada guardada;
        if (!guardarRonda(baseDatos, r.identidad, nuevos.registros, guardada, pasos.trasFila, false, r))
            return r;
        r.masRondas.append(guardada);
        r.leidos.totales = nuevos.totales;
        r.leidos.registros.append(nuevos.registros);
        if (ronda == kRondasNuevos) {
            r.mensaje = QStringLiteral("El equipo ha seguido registrando durante la descarga: no se ha borrado; "
                                       "descárguelo de nuevo");
            return r;
        }
    }

    // 4. The clearing; then the downloads stored are no longer waiting for it.
    r.borrado = corvan.CORVAN_INIT_REG_GAS(1);
    if (r.borrado && !db::deleteDescargasSinBorrar(baseDatos, r.guardada.idEquipo)) {
        // The log is cleared and everything is stored; the next download finds a log that does
        // not continue the marked downloads, stores it whole and says so.
        r.aviso = QStringLiteral("El registro del equipo se ha borrado, pero no se ha podido anotar en la base de "
                                 "datos: %1")
                      .arg(shell::textoErrorBaseDatos(baseDatos.lastError()));
    }
    if (!r.borrado) {
        // Whether the device erased its log before its answer was lost cannot be told from here.
        r.mensaje = QStringLiteral(
            "Los registros descargados se han guardado, pero el equipo Corvan no ha confirmado el "
            "borrado de su registro%1. Si el equipo conserva estos registros, la próxima descarga no los "
            "guardará de nuevo: guardará solo lo que el equipo registre después.")
                        .arg(descripcionError(corvan));
    }
    return r;
}

} // namespace corvan::download
