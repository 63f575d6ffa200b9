// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-descarga's run: the same download as the window, the summary of counts on standard
// output (or one JSON object), why nothing was stored on standard error.
#include "cli/descarga/HerramientaDescarga.h"
#include "cli/Escribir.h"

#include "backup/ActualizacionBodega.h"
#include "backup/Copias.h"
#include "backup/CopiasPropias.h"
#include "clave/AperturaBodega.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "download/ProcesoDescarga.h"
#include "ajustes/Ajustes.h"
#include "shell/Bloqueo.h"
#include "shell/ErrorBaseDatos.h"

#include <corvan/CorvanComm.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <unistd.h>

namespace corvan::cli {

using namespace corvan::download;

namespace {

const char kUso[] =
    "Uso: corvan-descarga [--json] [--help]\n"
    "\n"
    "Descarga los registros del equipo Corvan en la base de datos de la bodega, como la ventana\n"
    "Descarga del programa, con los mismos ajustes y sin ventana.\n"
    "\n"
    "  --json   el resumen en JSON en la salida estándar\n"
    "  --help   esta ayuda\n"
    "\n"
    "Estado de salida:\n"
    "  0  descarga guardada y registro del equipo borrado, o nada que descargar\n"
    "  1  descarga guardada, pero el registro del equipo no se ha borrado: siguió registrando, no se\n"
    "     pudo comprobar lo que registró entre tanto o no confirmó el borrado\n"
    "  2  no se ha guardado nada (equipo ausente, fallo de la comunicación o de la base de datos)\n"
    "  3  uso incorrecto\n"
    "  4  el programa Corvan está abierto y tiene el equipo: descargue desde él o más tarde\n";

// Progress lines, each over the last, only where a person watches them.
class Progreso
{
public:
    explicit Progreso(const Salidas& salidas) : m_salidas(salidas) {}
    void operator()(const QString& texto) const
    {
        if (m_salidas.progresoVisible)
            m_salidas.error(QStringLiteral("\r\033[K") + texto);
    }
    void fin() const
    {
        if (m_salidas.progresoVisible)
            m_salidas.error(QStringLiteral("\r\033[K"));
    }

private:
    const Salidas& m_salidas;
};

// The library's progress of the download and of the clearing, told on the terminal instead of
// its window: the pairs of the log, the records of the pair in hand, the clearing's wait.
class Avance : public ObservadorTransferencia
{
public:
    explicit Avance(const Progreso& progreso) : m_progreso(progreso) {}

    void general(int valor, int maximo) override
    {
        if (m_borrando) {
            m_progreso(QStringLiteral("Borrando el registro del equipo: paso %1 de %2").arg(valor).arg(maximo));
            return;
        }
        m_pares = valor;
        m_totalPares = maximo;
        mostrar();
    }
    void par(int posicion, int valor, int maximo) override
    {
        m_par = posicion + 1;
        // The pair's bar counts its records plus one, for its header.
        m_registros = std::min(valor, maximo - 1);
        m_totalRegistros = maximo - 1;
        mostrar();
    }
    void borrado(int milisegundos) override
    {
        m_borrando = true;
        m_progreso(QStringLiteral("Borrando el registro del equipo (%1 s)…")
                       .arg(QString::number(milisegundos / 1000.0, 'f', 1)));
    }
    bool cancelar() override { return false; }

private:
    void mostrar() const
    {
        m_progreso(QStringLiteral("Descargando el registro del equipo: %1 de %2 pares; par %3: %4 de %5 registros")
                       .arg(m_pares).arg(m_totalPares).arg(m_par).arg(m_registros).arg(m_totalRegistros));
    }

    const Progreso& m_progreso;
    bool m_borrando = false;
    int m_pares = 0;
    int m_totalPares = 0;
    int m_par = 0;
    int m_registros = 0;
    int m_totalRegistros = 0;
};

QString textoFin(FinDescarga fin)
{
    switch (fin) {
    case FinDescarga::Guardada: return QStringLiteral("guardada");
    case FinDescarga::Vacia: return QStringLiteral("vacia");
    case FinDescarga::ErrorDescarga: return QStringLiteral("error_descarga");
    case FinDescarga::SinRespuesta: return QStringLiteral("sin_respuesta");
    case FinDescarga::NoGuardada: return QStringLiteral("no_guardada");
    case FinDescarga::ResultadoDesconocido: return QStringLiteral("resultado_desconocido");
    case FinDescarga::CopiaNoHecha: return QStringLiteral("copia_no_hecha");
    case FinDescarga::OtroEquipo: return QStringLiteral("otro_equipo");
    }
    return {};
}

struct Resumen
{
    int salida = kNadaGuardado;
    QString estado;
    QString mensaje;
    QString aviso;   // what went wrong without stopping the download
    std::optional<ResultadoDescarga> resultado;
};

// The JSON summary has the same members whatever the outcome; a value the run did not reach
// is null (no device identity when the device was not found, no download number when nothing
// was stored), and the nine totals are zero unless records were read.
QJsonObject resumenJson(const Resumen& r)
{
    const ResultadoDescarga* d = r.resultado ? &*r.resultado : nullptr;
    const bool guardada = d && d->fin == FinDescarga::Guardada;
    QJsonObject o;
    o[QStringLiteral("salida")] = r.salida;
    o[QStringLiteral("estado")] = r.estado;
    if (!r.mensaje.isEmpty())
        o[QStringLiteral("mensaje")] = r.mensaje;
    o[QStringLiteral("equipo")] = d && !d->identidad.isEmpty() ? QJsonValue(d->identidad) : QJsonValue();
    o[QStringLiteral("equipoNuevo")] = guardada && d->guardada.equipoRegistrado;
    // Every download row stored: the first, then one per look that found what the device
    // recorded meanwhile.
    const QList<std::int64_t> ids = guardada ? d->descargasGuardadas() : QList<std::int64_t>();
    o[QStringLiteral("idDescarga")] = ids.isEmpty() ? QJsonValue() : QJsonValue(qint64(ids.first()));
    QJsonArray descargas;
    for (const std::int64_t id : ids)
        descargas.append(qint64(id));
    o[QStringLiteral("descargas")] = descargas;
    o[QStringLiteral("registros")] = guardada ? d->filasGuardadas() : 0;
    o[QStringLiteral("borrado")] = guardada && d->borrado;
    QJsonArray totales;
    for (int op = 1; op <= kModosGuardados; ++op) {
        for (int alm = 1; alm <= kModosGuardados; ++alm) {
            totales.append(QJsonObject{{QStringLiteral("modoOperacion"), op},
                                       {QStringLiteral("modoAlmacenamiento"), alm},
                                       {QStringLiteral("registros"), guardada ? int(d->leidos.total(op, alm)) : 0}});
        }
    }
    o[QStringLiteral("totales")] = totales;
    // The device's thirteen pairs as the fetch found them (zero when it was not reached), and the
    // clock's drift in seconds (null when it was not read).
    QJsonArray ocupacion;
    const Ocupacion leida = d && !d->ocupacion.pares.isEmpty() ? d->ocupacion : ocupacionVacia();
    for (const OcupacionPar& p : leida.pares) {
        ocupacion.append(QJsonObject{{QStringLiteral("modoOperacion"), p.op},
                                     {QStringLiteral("modoAlmacenamiento"), p.alm},
                                     {QStringLiteral("registros"), int(p.registros)},
                                     {QStringLiteral("porcentaje"), porcentajeOcupacion(p.registros)}});
    }
    o[QStringLiteral("ocupacion")] = ocupacion;
    o[QStringLiteral("desfaseReloj")] =
        d && d->desfaseReloj ? QJsonValue(qint64(*d->desfaseReloj)) : QJsonValue();
    return o;
}

// What the download noticed about the device, one line each: the log filling up, the clock
// drifting or not read. The tool never sets the clock: the program does, when asked.
QStringList avisosEquipo(const ResultadoDescarga& d)
{
    QStringList avisos;
    if (const QString ocupacion = textoOcupacion(d.ocupacion); !ocupacion.isEmpty())
        avisos << ocupacion;
    if (d.identidad.isEmpty())
        return avisos;
    if (const QString reloj = textoDesfase(d.desfaseReloj); !reloj.isEmpty())
        avisos << reloj
                + (desfaseExcesivo(d.desfaseReloj)
                       ? QStringLiteral(": póngalo en hora desde el programa (Archivo → Corvan, «Sincronizar»).")
                       : QString());
    return avisos;
}

QString resumenTexto(const ResultadoDescarga& d)
{
    if (d.fin == FinDescarga::Vacia)
        return QStringLiteral("Equipo %1: nada que descargar, su registro está vacío.\n").arg(d.identidad);
    QStringList descargas;
    for (const std::int64_t id : d.descargasGuardadas())
        descargas << QString::number(id);
    QString texto = descargas.isEmpty()
        ? QStringLiteral("Equipo %1: nada nuevo que guardar; lo que tiene ya se guardó en una descarga anterior.\n")
              .arg(d.identidad)
        : QStringLiteral("Equipo %1%2: %3 registros guardados en %4 %5.\n")
              .arg(d.identidad, d.guardada.equipoRegistrado ? QStringLiteral(" (nuevo, registrado)") : QString())
              .arg(d.filasGuardadas())
              .arg(descargas.size() == 1 ? QStringLiteral("la descarga") : QStringLiteral("las descargas"),
                   descargas.join(QStringLiteral(", ")));
    for (int op = 1; op <= kModosGuardados; ++op) {
        for (int alm = 1; alm <= kModosGuardados; ++alm) {
            texto += QStringLiteral("  %1 / %2: %3\n")
                         .arg(textoModoOperacion(op), textoModoAlmacenamiento(alm))
                         .arg(d.leidos.total(op, alm));
        }
    }
    texto += d.borrado ? QStringLiteral("Registro del equipo borrado.\n")
                       : QStringLiteral("El registro del equipo no se ha borrado.\n");
    return texto;
}

void escribirResumen(const Resumen& r, bool json, const Salidas& salidas)
{
    if (json) {
        salidas.salida(QString::fromUtf8(QJsonDocument(resumenJson(r)).toJson(QJsonDocument::Compact))
                       + QLatin1Char('\n'));
        return;
    }
    if (r.resultado && (r.resultado->fin == FinDescarga::Guardada || r.resultado->fin == FinDescarga::Vacia))
        salidas.salida(resumenTexto(*r.resultado));
}

// A file cellar is opened under its lock, held shared until the run ends: a restore in the
// program then waits for the download, and the download for a restore under way.
bool abrirBodega(db::Database& baseDatos, std::unique_ptr<db::BloqueoBodega>& bloqueo, QString& problema)
{
    const QString servidor = ajustes::servidorBaseDatos();
    const QString ruta = ajustes::carpetaDatos() + QString::fromLatin1(db::kDatabaseFileName);
    problema = ajustes::servidorOlvidado();
    if (!problema.isEmpty())
        return false;
    if (servidor.isEmpty() && QFileInfo::exists(ruta)) {
        bloqueo = std::make_unique<db::BloqueoBodega>(ruta);
        if (!bloqueo->tomar()) {
            problema = QStringLiteral("No se ha podido abrir la base de datos:\n%1\n\n%2").arg(ruta, bloqueo->problema());
            return false;
        }
    }
    // A file cellar of an earlier version is updated as the program updates it, after a copy.
    QString actualizacion;
    const bool abierta = servidor.isEmpty()
        ? backup::abrirBodegaActualizada(baseDatos, ruta, actualizacion)
        : db::openServerCellar(baseDatos, servidor, ajustes::claveServidor(),
                               ajustes::esperaServidor());
    if (abierta)
        return true;
    if (!actualizacion.isEmpty()) {
        problema = QStringLiteral("No se ha podido abrir la base de datos:\n%1\n\n%2").arg(ruta, actualizacion);
        return false;
    }
    // The server as the layer names it, never the setting's text, which may hold a password.
    problema = QStringLiteral("No se ha podido abrir la base de datos:\n%1\n\n%2")
                   .arg(servidor.isEmpty() ? ruta : baseDatos.path(),
                        shell::textoErrorBaseDatos(baseDatos.lastError()));
    return false;
}

Resumen descargarEnBodega(const Progreso& progreso)
{
    Resumen r;
    shell::Bloqueo bloqueo;
    if (!bloqueo.tomar() && bloqueo.ocupado()) {
        r.salida = kProgramaAbierto;
        r.estado = QStringLiteral("programa_abierto");
        r.mensaje = QStringLiteral("El programa Corvan está abierto y tiene el equipo: descárguelo desde el "
                                   "programa, o vuelva a intentarlo cuando se haya cerrado.");
        return r;
    }

    std::unique_ptr<db::BloqueoBodega> bloqueoBodega;
    db::Database baseDatos;
    if (!abrirBodega(baseDatos, bloqueoBodega, r.mensaje)) {
        r.estado = QStringLiteral("sin_base_datos");
        return r;
    }

    PasosDescarga pasos;
    // A timer would otherwise fill the download lists with empty downloads.
    pasos.guardarVacia = false;
    QString avisos;
    backup::ResultadoCopia copia;
    // The older copies are pruned only once this one is known to be kept: an empty log removes
    // it, and must not have pushed a real one out of the rotation meanwhile.
    backup::Opciones opcionesCopia;
    pasos.copiaPrevia = [&baseDatos, &r, &progreso, &avisos, &copia, &opcionesCopia] {
        if (!backup::copiasPropias(baseDatos))
            return true;
        progreso(QStringLiteral("Copia de seguridad de la base de datos…"));
        opcionesCopia = backup::opcionesDeAjustes(baseDatos);
        opcionesCopia.podar = false;
        copia = backup::hacerCopia(baseDatos, backup::Motivo::Importacion, QStringLiteral("Descarga Corvan"),
                                   opcionesCopia);
        if (copia.hecha) {
            if (!copia.avisoFuera.isEmpty())
                avisos += QStringLiteral("La copia de seguridad se ha hecho en este PC, pero no fuera de él: %1")
                              .arg(copia.avisoFuera);
            return true;
        }
        r.mensaje = QStringLiteral("No se ha podido hacer la copia de seguridad antes de la descarga: %1\n\n")
                        .arg(copia.problema)
            + textoRegistrosEnEquipo();
        return false;
    };
    // An empty log stores nothing: its copy goes.
    pasos.quitarCopia = [&copia] {
        backup::quitarCopia(copia);
        copia = {};
    };
    pasos.trasFila = [&progreso](int filas) { progreso(QStringLiteral("Guardando: %1 registros").arg(filas)); };

    progreso(QStringLiteral("Descargando el registro del equipo…"));
    CorvanComm corvan;
    // The library's long members report here and show no window.
    Avance avance(progreso);
    corvan.SET_OBSERVADOR(&avance);
    ResultadoDescarga d = descargar(corvan, baseDatos, pasos);
    corvan.SET_OBSERVADOR(nullptr);
    backup::podarCopias(copia, opcionesCopia);
    progreso.fin();
    r.aviso = avisos;
    if (!d.aviso.isEmpty())
        r.aviso += (r.aviso.isEmpty() ? QString() : QStringLiteral(" ")) + d.aviso;
    r.estado = textoFin(d.fin);
    if (d.fin != FinDescarga::CopiaNoHecha)
        r.mensaje = d.mensaje;
    switch (d.fin) {
    case FinDescarga::Guardada:
        r.salida = d.borrado ? kGuardadaYBorrada : kGuardadaSinBorrar;
        break;
    case FinDescarga::Vacia:
        r.salida = kGuardadaYBorrada;
        break;
    default:
        r.salida = kNadaGuardado;
        if (d.fin == FinDescarga::ErrorDescarga && !corvan::linkProblem().isEmpty())
            r.mensaje += QLatin1Char('\n') + corvan::linkProblem();
        break;
    }
    r.resultado = std::move(d);
    return r;
}

} // namespace

Salidas salidasEstandar()
{
    return Salidas{[](const QString& texto) { escribir(stdout, texto); },
                   [](const QString& texto) { escribir(stderr, texto); }, isatty(STDERR_FILENO) == 1};
}

int ejecutarDescarga(const QStringList& argumentos, const Salidas& salidas)
{
    bool json = false;
    for (const QString& argumento : argumentos) {
        if (argumento == QLatin1String("--help") || argumento == QLatin1String("-h")) {
            salidas.salida(QString::fromUtf8(kUso));
            return kGuardadaYBorrada;
        }
        if (argumento == QLatin1String("--json")) {
            json = true;
            continue;
        }
        salidas.error(QStringLiteral("corvan-descarga: opción desconocida: %1\n\n%2")
                          .arg(argumento, QString::fromUtf8(kUso)));
        return kUsoIncorrecto;
    }

    const Resumen r = descargarEnBodega(Progreso(salidas));
    if (!r.aviso.isEmpty())
        salidas.error(QStringLiteral("corvan-descarga: aviso: %1\n").arg(r.aviso));
    if (r.resultado) {
        for (const QString& aviso : avisosEquipo(*r.resultado))
            salidas.error(QStringLiteral("corvan-descarga: aviso: %1\n").arg(aviso));
    }
    if (!r.mensaje.isEmpty() && r.salida != kGuardadaYBorrada)
        salidas.error(QStringLiteral("corvan-descarga: %1\n").arg(r.mensaje));
    escribirResumen(r, json, salidas);
    return r.salida;
}

} // namespace corvan::cli
