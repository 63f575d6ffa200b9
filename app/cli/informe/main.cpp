// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-informe: writes the sulphiting register report of a period as a PDF file, as
// "Registros → Informe de sulfitado…" does, with no window. It reads the cellar and never writes
// to it, and never writes over an existing file. Exit status: 0 written (an empty period too),
// 1 the PDF could not be written, 2 the cellar could not be read, 3 bad usage.
#include "cli/Escribir.h"
#include "clave/AperturaBodega.h"
#include "db/ConsultasSulfitado.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "ajustes/Ajustes.h"
#include "shell/ErrorBaseDatos.h"
#include "sulfitado/InformeSulfitado.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <optional>

using namespace corvan;
using corvan::cli::escribir;

namespace {

enum Salida { kEscrito = 0, kNoEscrito = 1, kSinBaseDatos = 2, kUsoIncorrecto = 3 };

const char kUso[] =
    "Uso: corvan-informe [--desde AAAA-MM-DD --hasta AAAA-MM-DD] [--tipo llenas|vacias|cubas]... SALIDA.pdf\n"
    "\n"
    "Escribe el informe de sulfitado de la bodega (el de \"Registros → Informe de sulfitado…\")\n"
    "en SALIDA.pdf, con los mismos ajustes y base de datos que el programa, sin cambiar nada en ella.\n"
    "\n"
    "  --desde, --hasta  primer y último día del periodo, los dos incluidos; sin ellos, el mes\n"
    "                    anterior al de hoy\n"
    "  --tipo            llenas (barricas llenas), vacias (barricas vacías) o cubas; se puede\n"
    "                    repetir; sin él, los tres\n"
    "  --help            esta ayuda\n"
    "\n"
    "SALIDA.pdf no debe existir: el informe nunca se escribe sobre otro archivo.\n"
    "\n"
    "Estado de salida:\n"
    "  0  informe escrito (también el de un periodo sin aplicaciones)\n"
    "  1  no se ha podido escribir el informe\n"
    "  2  no se ha podido leer la base de datos\n"
    "  3  uso incorrecto, o SALIDA.pdf ya existe\n";

int usoIncorrecto(const QString& motivo)
{
    escribir(stderr, QStringLiteral("corvan-informe: %1\n\n").arg(motivo) + QString::fromUtf8(kUso));
    return kUsoIncorrecto;
}

struct Orden
{
    sulfitado::PeticionInforme peticion;
    QString salida;
    bool ayuda = false;
};

// The command line into o; the reason it is not usable otherwise.
QString leerOrden(const QStringList& args, Orden& o)
{
    std::optional<QDate> desde, hasta;
    QList<int> modos;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help")) {
            o.ayuda = true;
            return {};
        }
        if (a == QLatin1String("--desde") || a == QLatin1String("--hasta") || a == QLatin1String("--tipo")) {
            if (i + 1 >= args.size())
                return QStringLiteral("falta el valor de %1").arg(a);
            const QString valor = args[++i];
            if (a == QLatin1String("--tipo")) {
                const int modo = valor == QLatin1String("llenas") ? 1
                    : valor == QLatin1String("vacias")            ? 2
                    : valor == QLatin1String("cubas")             ? 3
                                                                  : 0;
                if (modo == 0)
                    return QStringLiteral("tipo desconocido: %1").arg(valor);
                if (!modos.contains(modo))
                    modos << modo;
                continue;
            }
            const QDate dia = QDate::fromString(valor, QStringLiteral("yyyy-MM-dd"));
            if (!dia.isValid())
                return QStringLiteral("fecha no válida en %1: %2 (AAAA-MM-DD)").arg(a, valor);
            (a == QLatin1String("--desde") ? desde : hasta) = dia;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-"))
            return QStringLiteral("opción desconocida: %1").arg(a);
        if (!o.salida.isEmpty())
            return QStringLiteral("sobra un argumento: %1").arg(a);
        o.salida = a;
    }
    if (o.salida.isEmpty())
        return QStringLiteral("falta el archivo SALIDA.pdf");
    if (desde.has_value() != hasta.has_value())
        return QStringLiteral("indique --desde y --hasta juntos");
    o.peticion = sulfitado::peticionPorDefecto(QDate::currentDate());
    if (desde) {
        if (*hasta < *desde)
            return QStringLiteral("--hasta es anterior a --desde");
        o.peticion.primerDia = *desde;
        o.peticion.ultimoDia = *hasta;
    }
    if (!modos.isEmpty())
        o.peticion.modos = modos;
    return {};
}

// The cellar as the program opens it (the file, or the server of BaseDatos/Servidor), then
// refusing every write.
bool abrirSoloLectura(db::Database& baseDatos, QString& problema)
{
    const QString servidor = ajustes::servidorBaseDatos();
    const QString ruta = ajustes::carpetaDatos() + QString::fromLatin1(db::kDatabaseFileName);
    const bool abierta = (servidor.isEmpty() ? clave::abrirBodega(baseDatos, ruta)
                                             : db::openServerCellar(baseDatos, servidor, ajustes::claveServidor(),
                                                                    ajustes::esperaServidor()))
        && db::soloLectura(baseDatos);
    if (!abierta)
        // The server as the layer names it, never the setting's text, which may hold a password.
        problema = QStringLiteral("No se ha podido leer la base de datos %1:\n%2")
                       .arg(servidor.isEmpty() ? ruta : baseDatos.path(), shell::textoErrorBaseDatos(baseDatos.lastError()));
    return abierta;
}

} // namespace

int main(int argc, char** argv)
{
    // The command line is read before Qt is touched: help and bad usage need no window system.
    QStringList argumentos;
    for (int i = 0; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);
    Orden orden;
    const QString problema = leerOrden(argumentos, orden);
    if (orden.ayuda) {
        escribir(stdout, QString::fromUtf8(kUso));
        return kEscrito;
    }
    if (!problema.isEmpty())
        return usoIncorrecto(problema);

    // Fonts and the PDF writer need a GUI application, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvan"));
    if (QFileInfo::exists(orden.salida) || QFileInfo(orden.salida).isSymLink()) {
        escribir(stderr, QStringLiteral("corvan-informe: ya existe %1; el informe nunca se escribe sobre otro archivo.\n")
                             .arg(orden.salida));
        return kUsoIncorrecto;
    }

    db::Database baseDatos;
    QString motivo;
    if (!abrirSoloLectura(baseDatos, motivo)) {
        escribir(stderr, motivo + QLatin1Char('\n'));
        return kSinBaseDatos;
    }
    const QDateTime hecho = db::ahora();
    const sulfitado::ResultadoInforme r = sulfitado::escribirPdf(baseDatos, orden.peticion, hecho, orden.salida);
    if (!r.hecho) {
        if (r.error.isError()) {
            escribir(stderr, r.mensaje + QLatin1Char('\n') + shell::textoErrorBaseDatos(r.error) + QLatin1Char('\n'));
            return kSinBaseDatos;
        }
        escribir(stderr, r.mensaje + QLatin1Char('\n'));
        return kNoEscrito;
    }
    escribir(stdout, QStringLiteral("%1: %2 aplicaciones, %3 páginas, huella SHA-256 %4\n")
                         .arg(orden.salida)
                         .arg(r.aplicaciones)
                         .arg(r.paginas)
                         .arg(r.huella));
    return kEscrito;
}
