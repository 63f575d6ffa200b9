// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/Orden.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/Importacion.h"
#include "legacy/LectorJet.h"

#include "clave/AperturaBodega.h"
#include "clave/ClaveTerminal.h"
#include "db/ArchivosSeguros.h"
#include "db/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace corvan::legacy {

namespace {

using clave::lineaDe;
using clave::preguntarEnTerminal;

// Runs the two import commands. ejecutarOrdenImportacion chooses between importarA and
// leerParaPrograma; both open the old file with a LectorJet and have leerBodega turn it into
// contents held in memory. importarA writes them to a new database under a temporary name and
// renames it at the end, while leerParaPrograma serializes them to standard output. Reasons for
// failure go to standard error, so that they never mix with those bytes, and the kSalida values
// travel up as the exit status.
void error(const QString& texto)
{
    std::fprintf(stderr, "corvan-mkdb: %s\n", texto.toLocal8Bit().constData());
}

// Opens the old file: the setting's password first, then the one(s) the user gives.
int abrirViejo(LectorJet& lector, const QString& viejo, bool claveEntrada)
{
    if (lector.abrir(viejo, clave::claveActual()))
        return kSalidaHecho;
    if (lector.fallo() != FalloLectura::Clave) {
        error(conAvisosLibmdb(QStringLiteral("%1: %2").arg(viejo, lector.error()), lector));
        return kSalidaFallo;
    }
    if (claveEntrada) {
        if (lector.abrir(viejo, lineaDe(stdin)))
            return kSalidaHecho;
    } else {
        for (int intento = 1; intento <= 3; ++intento) {
            const auto clave = preguntarEnTerminal(
                QStringLiteral("Contraseña de la base de datos %1: ").arg(QFileInfo(viejo).fileName()));
            if (!clave) {
                error(QStringLiteral("%1: la contraseña de la configuración no abre el archivo y no "
                                     "hay terminal en la que preguntarla (use --clave-entrada)")
                          .arg(viejo));
                return kSalidaClave;
            }
            if (lector.abrir(viejo, *clave))
                return kSalidaHecho;
            if (lector.fallo() != FalloLectura::Clave)
                break;
        }
    }
    error(conAvisosLibmdb(QStringLiteral("%1: %2").arg(viejo, lector.error()), lector));
    return lector.fallo() == FalloLectura::Clave ? kSalidaClave : kSalidaFallo;
}

// Deletes a database and the rollback journal that SQLite keeps beside it. The error codes are
// ignored, so a file that does not exist is no failure.
void borrar(const std::filesystem::path& p)
{
    std::error_code ec;
    std::filesystem::remove(p, ec);
    std::filesystem::remove(p.string() + "-journal", ec);
}

int importarA(const QString& viejo, const QString& nuevo, bool claveEntrada, bool claveNuevaEntrada)
{
    const std::filesystem::path destino = std::filesystem::absolute(nuevo.toStdString());
    if (std::filesystem::exists(destino)) {
        error(QStringLiteral("%1 ya existe; no se escribe encima de una bodega").arg(nuevo));
        return kSalidaFallo;
    }
    // The new cellar's key first: with both options it is the first line of standard input.
    QString claveNueva, aviso, problema;
    if (!clave::claveBodegaNueva(claveNuevaEntrada, claveNueva, aviso, problema)) {
        error(problema);
        return kSalidaUso;
    }
    LectorJet lector;
    if (const int r = abrirViejo(lector, viejo, claveEntrada); r != kSalidaHecho)
        return r;
    QString motivo;
    const auto contenido = leerBodega(lector, motivo);
    lector.cerrar();
    if (!contenido) {
        error(conAvisosLibmdb(QStringLiteral("%1: %2").arg(viejo, motivo), lector));
        return kSalidaFallo;
    }

    // A new cellar for its user alone, made under a name created exclusively, never through a
    // link, and given its name only where nothing is: an existing file is never replaced.
    const std::filesystem::path temporal = destino.string() + ".tmp";
    borrar(temporal);
    const QString temporalQ = QString::fromStdString(temporal.string());
    db::ArchivoTemporal archivo(temporalQ, 0600);
    if (!archivo.creado()) {
        error(archivo.problema());
        return kSalidaFallo;
    }
    Importacion hecha;
    {
        db::Database db;
        if (!db::createCellar(db, temporalQ, claveNueva)) {
            error(QStringLiteral("%1: %2").arg(nuevo, db.lastError().toString()));
            return kSalidaFallo;
        }
        hecha = importar(db, *contenido);
        db.close();
    }
    if (hecha.resultado != ResultadoImportacion::Hecha) {
        error(hecha.texto);
        return kSalidaFallo;
    }
    if (!archivo.publicar(QString::fromStdString(destino.string()), db::ArchivoTemporal::Reemplazo::Nunca)) {
        error(QStringLiteral("no se puede dar a %1 su nombre: %2").arg(nuevo, archivo.problema()));
        return kSalidaFallo;
    }
    std::printf("corvan-mkdb: %s importada en %s (esquema %d). Filas importadas:\n%s\n",
                viejo.toLocal8Bit().constData(), nuevo.toLocal8Bit().constData(), db::kSchemaVersion,
                textoFilas(hecha.filas).toLocal8Bit().constData());
    if (!aviso.isEmpty())
        error(aviso);
    return kSalidaHecho;
}

int leerParaPrograma(const QString& viejo)
{
    LectorJet lector;
    if (!lector.abrir(viejo, lineaDe(stdin))) {
        error(conAvisosLibmdb(lector.error(), lector));
        return lector.fallo() == FalloLectura::Clave ? kSalidaClave : kSalidaFallo;
    }
    QString motivo;
    const auto contenido = leerBodega(lector, motivo);
    if (!contenido) {
        error(conAvisosLibmdb(motivo, lector));
        return kSalidaFallo;
    }
    QFile salida;
    if (!salida.open(stdout, QIODevice::WriteOnly)) {
        error(QStringLiteral("no se puede escribir en la salida estándar"));
        return kSalidaFallo;
    }
    const QByteArray bytes = serializar(*contenido);
    if (salida.write(bytes) != bytes.size() || !salida.flush())
        return kSalidaFallo;
    return kSalidaHecho;
}

} // namespace

bool esOrdenImportacion(const QStringList& args)
{
    return !args.isEmpty() && (args.first() == QLatin1String("--importar") || args.first() == QLatin1String("--leer"));
}

int ejecutarOrdenImportacion(const QStringList& args)
{
    if (args.value(0) == QLatin1String("--leer") && args.size() == 2)
        return leerParaPrograma(args.at(1));
    QStringList resto = args.mid(1);
    const bool claveEntrada = resto.removeAll(QStringLiteral("--clave-entrada")) > 0;
    const bool claveNuevaEntrada = resto.removeAll(QStringLiteral("--clave-nueva-entrada")) > 0;
    if (args.value(0) == QLatin1String("--importar") && resto.size() == 2)
        return importarA(resto.at(0), resto.at(1), claveEntrada, claveNuevaEntrada);
    std::fprintf(stderr, "usage: corvan-mkdb --importar [--clave-nueva-entrada] [--clave-entrada] VIEJO.mdb NUEVO.db\n");
    return kSalidaUso;
}

} // namespace corvan::legacy
