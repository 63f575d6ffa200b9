// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-descarga: downloads the device into the cellar, as "Descarga" in the program does,
// with no window on screen. Exit status: 0 stored and cleared (or nothing to download), 1
// stored but the device did not confirm the clearing, 2 nothing stored, 3 bad usage, 4 the
// program is open and holds the device.
#include "backup/Copias.h"
#include "backup/CopiaPrevia.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "download/ProcesoDescarga.h"
#include "shell/Ajustes.h"
#include "shell/Bloqueo.h"
#include "shell/ErrorBaseDatos.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>

using namespace corvan;
using namespace corvan::download;

namespace {

// Runs one download from the command line and reports it as text or JSON with an exit status. main
// reads the arguments and sets up an off-screen application, then ejecutar does everything else in
// a fixed order: take the lock, open the cellar, download with a copy beforehand. Each way out
// fills a Resumen, which escribirResumen prints. Results go to standard output, while errors and
// progress go to standard error, so a script can parse the first on its own.
enum Salida {
    kGuardadaYBorrada = 0,
    kGuardadaSinBorrar = 1,
    kNadaGuardado = 2,
    kUsoIncorrecto = 3,
    kProgramaAbierto = 4,
};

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
    "  1  descarga guardada, pero el equipo no ha confirmado el borrado de su registro\n"
    "  2  no se ha guardado nada (equipo ausente, fallo de la comunicación o de la base de datos)\n"
    "  3  uso incorrecto\n"
    "  4  el programa Corvan está abierto y tiene el equipo: descargue desde él o más tarde\n";

// Writes UTF-8 whatever the locale is. The flush matters for progress texts, which end without a
// newline and could otherwise stay in a buffer.
void escribir(std::FILE* f, const QString& texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
    std::fflush(f);
}

// Progress goes to standard error only when a person watches it.
bool progresoVisible()
{
    // Asked once and remembered, as progreso runs again for saved rows.
    static const bool visible = isatty(STDERR_FILENO) == 1;
    return visible;
}

void progreso(const QString& texto)
{
    // The carriage return goes back to the start of the line and the escape sequence clears it, so
    // a short text leaves no tail of a longer one.
    if (progresoVisible())
        escribir(stderr, QStringLiteral("\r\033[K") + texto);
}

void finProgreso()
{
    if (progresoVisible())
        escribir(stderr, QStringLiteral("\r\033[K"));
}

// These words are the "estado" values in the JSON, so scripts may depend on them. ejecutar adds
// two more, programa_abierto and sin_base_datos, for runs that stop before the download.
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
    }
    return {};
}

// Starts out as "nothing stored", so an early return has to set salida only when its status is a
// different one. resultado stays empty when the run ended before descargar was called.
struct Resumen
{
    int salida = kNadaGuardado;
    QString estado;
    QString mensaje;
    std::optional<ResultadoDescarga> resultado;
};

void escribirResumen(const Resumen& r, bool json)
{
    if (json) {
        QJsonObject o;
        o[QStringLiteral("salida")] = r.salida;
        o[QStringLiteral("estado")] = r.estado;
        if (!r.mensaje.isEmpty())
            o[QStringLiteral("mensaje")] = r.mensaje;
        // The details of the stored download exist only for this outcome. An empty device gives
        // its identity and a count of 0, and other outcomes give just the status, the state and
        // any message.
        if (r.resultado && r.resultado->fin == FinDescarga::Guardada) {
            const ResultadoDescarga& d = *r.resultado;
            o[QStringLiteral("equipo")] = d.identidad;
            o[QStringLiteral("equipoNuevo")] = d.guardada.equipoRegistrado;
            o[QStringLiteral("idDescarga")] = qint64(d.guardada.idDescarga);
            o[QStringLiteral("registros")] = d.guardada.filas;
            o[QStringLiteral("borrado")] = d.borrado;
            QJsonArray totales;
            // Modes count from 1. Every pair is written, including those with a total of 0, so the
            // array has the same length for each stored download.
            for (int op = 1; op <= kModosGuardados; ++op) {
                for (int alm = 1; alm <= kModosGuardados; ++alm) {
                    totales.append(QJsonObject{{QStringLiteral("modoOperacion"), op},
                                               {QStringLiteral("modoAlmacenamiento"), alm},
                                               {QStringLiteral("registros"), int(d.leidos.total(op, alm))}});
                }
            }
            o[QStringLiteral("totales")] = totales;
        } else if (r.resultado && r.resultado->fin == FinDescarga::Vacia) {
            o[QStringLiteral("equipo")] = r.resultado->identidad;
            o[QStringLiteral("registros")] = 0;
        }
        // Compact JSON plus a newline: one run is one line, which suits a log that is appended to.
        escribir(stdout, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
        return;
    }
    // In text form a failure prints nothing here; main has already sent its message to standard
    // error.
    if (!r.resultado || (r.resultado->fin != FinDescarga::Guardada && r.resultado->fin != FinDescarga::Vacia))
        return;
    const ResultadoDescarga& d = *r.resultado;
    if (d.fin == FinDescarga::Vacia) {
        escribir(stdout, QStringLiteral("Equipo %1: nada que descargar, su registro está vacío.\n").arg(d.identidad));
        return;
    }
    QString texto = QStringLiteral("Equipo %1%2: %3 registros guardados en la descarga %4.\n")
                        .arg(d.identidad,
                             d.guardada.equipoRegistrado ? QStringLiteral(" (nuevo, registrado)") : QString())
                        .arg(d.guardada.filas)
                        .arg(d.guardada.idDescarga);
    for (int op = 1; op <= kModosGuardados; ++op) {
        for (int alm = 1; alm <= kModosGuardados; ++alm) {
            texto += QStringLiteral("  %1 / %2: %3\n")
                         .arg(textoModoOperacion(op), textoModoAlmacenamiento(alm))
                         .arg(d.leidos.total(op, alm));
        }
    }
    texto += d.borrado ? QStringLiteral("Registro del equipo borrado.\n")
                       : QStringLiteral("El registro del equipo no se ha borrado.\n");
    escribir(stdout, texto);
}

bool abrirBodega(db::Database& baseDatos, QString& problema)
{
    // An empty server setting selects the local file; otherwise the server is used, with a key of
    // its own.
    const QString servidor = shell::ajustes::servidorBaseDatos();
    const QString ruta = shell::ajustes::carpetaDatos() + QString::fromLatin1(db::kDatabaseFileName);
    const bool abierta = servidor.isEmpty()
        ? db::openCellar(baseDatos, ruta, shell::ajustes::claveBaseDatos())
        : db::openServerCellar(baseDatos, servidor, shell::ajustes::claveServidor());
    if (abierta)
        return true;
    // The server as the layer names it, never the setting's text, which may hold a password.
    problema = QStringLiteral("No se ha podido abrir la base de datos:\n%1\n\n%2")
                   .arg(servidor.isEmpty() ? ruta : baseDatos.path(),
                        shell::textoErrorBaseDatos(baseDatos.lastError()));
    return false;
}

Resumen ejecutar()
{
    Resumen r;
    shell::Bloqueo bloqueo;
    // The run stops only when the lock is reported as held by another. Failing to take it for some
    // other reason does not end the run. Being declared first, bloqueo is destroyed last, after
    // the device link and the database.
    if (!bloqueo.tomar() && bloqueo.ocupado()) {
        r.salida = kProgramaAbierto;
        r.estado = QStringLiteral("programa_abierto");
        r.mensaje = QStringLiteral("El programa Corvan está abierto y tiene el equipo: descárguelo desde el "
                                   "programa, o vuelva a intentarlo cuando se haya cerrado.");
        return r;
    }

    db::Database baseDatos;
    // The problem text lands directly in r.mensaje, and salida keeps its initial value, 2.
    if (!abrirBodega(baseDatos, r.mensaje)) {
        r.estado = QStringLiteral("sin_base_datos");
        return r;
    }

    PasosDescarga pasos;
    // A timer would otherwise fill the download lists with empty downloads.
    pasos.guardarVacia = false;
    // Returning true lets the download go on. It calls hacerCopia directly instead of
    // copiaAntesDe, whose message box would wait for an answer on a screen nobody sees. It holds
    // references to baseDatos and r, so it must not outlive this function.
    pasos.copiaPrevia = [&baseDatos, &r] {
        if (!backup::copiasPropias(baseDatos))
            return true;
        progreso(QStringLiteral("Copia de seguridad de la base de datos…"));
        const backup::ResultadoCopia copia = backup::hacerCopia(
            baseDatos, backup::Motivo::Importacion, QStringLiteral("Descarga Corvan"),
            backup::opcionesDeAjustes(baseDatos));
        if (copia.hecha)
            return true;
        r.mensaje = QStringLiteral("No se ha podido hacer la copia de seguridad antes de la descarga: %1\n\n")
                        .arg(copia.problema)
            + textoRegistrosEnEquipo();
        return false;
    };
    pasos.trasFila = [](int filas) { progreso(QStringLiteral("Guardando: %1 registros").arg(filas)); };

    progreso(QStringLiteral("Descargando el registro del equipo…"));
    // Created only after the lock and the cellar are settled, so a run that cannot store anything
    // does not get as far as the device.
    CorvanComm corvan;
    ResultadoDescarga d = descargar(corvan, baseDatos, pasos);
    // Clears the progress line before any result or error is printed.
    finProgreso();
    r.estado = textoFin(d.fin);
    // When the copy failed, copiaPrevia has already stored the detailed reason in r.mensaje, and
    // this assignment would overwrite it.
    if (d.fin != FinDescarga::CopiaNoHecha)
        r.mensaje = d.mensaje;
    switch (d.fin) {
    case FinDescarga::Guardada:
        r.salida = d.borrado ? kGuardadaYBorrada : kGuardadaSinBorrar;
        break;
    // An empty device counts as success, so a scheduled run with nothing to fetch exits with 0.
    case FinDescarga::Vacia:
        r.salida = kGuardadaYBorrada;
        break;
    default:
        r.salida = kNadaGuardado;
        // The link's own explanation is added only for a failed download; for the other outcomes
        // it would not describe the cause.
        if (d.fin == FinDescarga::ErrorDescarga && !corvan::linkProblem().isEmpty())
            r.mensaje += QLatin1Char('\n') + corvan::linkProblem();
        break;
    }
    // The move comes last because the switch above still reads fin and borrado from d.
    r.resultado = std::move(d);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        // Arguments are handled from left to right and the first decisive one ends the program:
        // "--json --help" prints the help and exits with 0, while an unknown option before --help
        // exits with 3.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUso, stdout);
            return kGuardadaYBorrada;
        }
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
            continue;
        }
        std::fprintf(stderr, "corvan-descarga: opción desconocida: %s\n\n%s", argv[i], kUso);
        return kUsoIncorrecto;
    }

    // The library's progress window needs a display; it is drawn off screen, inside this process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after the arguments are read, so the help and usage errors do not need Qt to start.
    // The platform variable has to be set before this line, since the constructor loads the
    // platform plugin.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvan"));

    const Resumen r = ejecutar();
    // A message that comes with status 0 is kept off standard error, so a successful run stays
    // quiet there; the JSON form still includes it.
    if (!r.mensaje.isEmpty() && r.salida != kGuardadaYBorrada)
        escribir(stderr, QStringLiteral("corvan-descarga: %1\n").arg(r.mensaje));
    escribirResumen(r, json);
    return r.salida;
}
