// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/Copias.h"

#include "db/ArchivosSeguros.h"
#include "db/BloqueoBodega.h"
#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>

#include <algorithm>

#include <sys/stat.h>

namespace corvan::backup {

namespace {

constexpr char kFormatoNombre[] = "yyyyMMdd-HHmmss";
// A copy being written, and a restored copy being checked beside the cellar.
constexpr char kSufijoParcial[] = ".parcial";
constexpr char kSufijoRestaurando[] = ".restaurando";
// The .ini's record of the fingerprint of the key a copy was made with.
constexpr char kHuella[] = "HuellaClave";
// Who may read a copy: whoever may read the cellar.
unsigned permisosDe(const QString& bodega)
{
    struct stat archivo {};
    if (::stat(QFile::encodeName(bodega).constData(), &archivo) != 0)
        return 0600;
    return unsigned(archivo.st_mode & 0666);
}

// What an interrupted copy or restore left behind (a killed process): removed before a copy
// checks the free space, so that it never counts against it. A restore's file beside the
// cellar only while this process holds the cellar's lock: no restore can then be under way.
void borrarRestos(const QString& carpeta, const QString& bodega)
{
    db::borrarTemporalesAbandonados(carpeta, {QString::fromLatin1(kSufijoParcial)});
    if (db::bloqueadaPorEsteProceso(bodega))
        db::borrarTemporalesAbandonados(QFileInfo(bodega).absolutePath(), {QString::fromLatin1(kSufijoRestaurando)});
}
const QRegularExpression& patronNombre()
{
    static const QRegularExpression patron(QStringLiteral(
        "^Corvan-(\\d{8}-\\d{6})(?:-(\\d+))?-(importacion|diaria|restauracion|clave)\\.db$"));
    return patron;
}

const Motivo kMotivos[] = {Motivo::Importacion, Motivo::Diaria, Motivo::Restauracion, Motivo::CambioClave};

struct Nombre
{
    QString archivo;
    QDateTime fecha;
    int orden = 0;
    Motivo motivo = Motivo::Importacion;
};

bool leerNombre(const QString& archivo, Nombre& nombre)
{
    const auto encaje = patronNombre().match(archivo);
    if (!encaje.hasMatch())
        return false;
    nombre.archivo = archivo;
    nombre.fecha = QDateTime::fromString(encaje.captured(1), QLatin1String(kFormatoNombre));
    // fromString takes the digits as local time. Changing the specification keeps the digits and
    // only relabels them, so they compare directly with the times relojPC makes.
    nombre.fecha.setTimeSpec(Qt::UTC);
    // An absent order is an empty string, which toInt turns into 0, the order nombreLibre gives a
    // name without a number.
    nombre.orden = encaje.captured(2).toInt();
    for (const Motivo m : kMotivos) {
        if (encaje.captured(3) == nombreMotivo(m))
            nombre.motivo = m;
    }
    return nombre.fecha.isValid();
}

// Newest first. Copies made within one second share their date, so the order decides: 2 comes
// before 1, and 1 before the name without a number.
bool masNueva(const Nombre& a, const Nombre& b)
{
    if (a.fecha != b.fecha)
        return a.fecha > b.fecha;
    return a.orden > b.orden;
}

QList<Nombre> nombresEn(const QString& carpeta)
{
    QList<Nombre> nombres;
    const QStringList archivos =
        QDir(carpeta).entryList({QStringLiteral("Corvan-*.db")}, QDir::Files, QDir::Name);
    for (const QString& archivo : archivos) {
        Nombre nombre;
        // The .ini is written last, so a .db without one is not a complete copy and is left out.
        // Being left out here also keeps it from being pruned.
        if (leerNombre(archivo, nombre) && QFileInfo::exists(carpeta + archivo + QLatin1String(".ini")))
            nombres.append(nombre);
    }
    std::sort(nombres.begin(), nombres.end(), masNueva);
    return nombres;
}

QString rutaDatos(const QString& rutaCopia)
{
    return rutaCopia + QLatin1String(".ini");
}

QString nombreLibre(const QString& carpeta, const QDateTime& ahora, Motivo motivo)
{
    const QString base = QStringLiteral("Corvan-") + ahora.toString(QLatin1String(kFormatoNombre));
    for (int orden = 0;; ++orden) {
        const QString archivo = (orden == 0 ? base : base + QStringLiteral("-%1").arg(orden))
            + QLatin1Char('-') + nombreMotivo(motivo) + QLatin1String(".db");
        // A link at either name counts as taken: it is never followed nor replaced.
        const QFileInfo final(carpeta + archivo), parcial(carpeta + archivo + QLatin1String(kSufijoParcial));
        if (!final.exists() && !final.isSymLink() && !parcial.exists() && !parcial.isSymLink())
            return archivo;
    }
}

bool escribirDatos(const Copia& copia)
{
    QSettings datos(rutaDatos(copia.ruta), QSettings::IniFormat);
    datos.setValue(QStringLiteral("Fecha"), db::formatDateTime(copia.fecha));
    datos.setValue(QStringLiteral("Motivo"), nombreMotivo(copia.motivo));
    datos.setValue(QStringLiteral("Accion"), copia.accion);
    datos.setValue(QStringLiteral("Descargas"), qlonglong(copia.contenido.descargas));
    datos.setValue(QStringLiteral("Aplicaciones"), qlonglong(copia.contenido.aplicaciones));
    if (!copia.huella.isEmpty())
        datos.setValue(QLatin1String(kHuella), copia.huella);
    datos.sync();
    return datos.status() == QSettings::NoError;
}

Copia leerCopia(const QString& carpeta, const Nombre& nombre)
{
    Copia copia;
    copia.ruta = carpeta + nombre.archivo;
    copia.motivo = nombre.motivo;
    QSettings datos(rutaDatos(copia.ruta), QSettings::IniFormat);
    copia.fecha = db::parseDateTime(datos.value(QStringLiteral("Fecha")).toString());
    if (!copia.fecha.isValid())
        copia.fecha = nombre.fecha;
    copia.accion = datos.value(QStringLiteral("Accion")).toString();
    copia.contenido.descargas = datos.value(QStringLiteral("Descargas")).toLongLong();
    copia.contenido.aplicaciones = datos.value(QStringLiteral("Aplicaciones")).toLongLong();
    copia.huella = datos.value(QLatin1String(kHuella)).toString();
    return copia;
}

void borrarCopia(const QString& ruta)
{
    QFile::remove(ruta);
    QFile::remove(rutaDatos(ruta));
}

// The copy just made counts as the newest whatever its name says: a PC clock set back would
// otherwise date it before older copies and prune it at once.
void podar(const QString& carpeta, Motivo motivo, int guardadas, const QString& nueva)
{
    // Starts at 1 because the new copy already takes one place. With guardadas at 3 and four older
    // copies, the count goes 2, 3, 4, 5: the two newest of the old ones stay and the other two are
    // removed.
    int vistas = 1;
    for (const Nombre& nombre : nombresEn(carpeta)) {
        // Each kind has its own quota: many import copies do not push out the daily ones.
        if (nombre.motivo != motivo || carpeta + nombre.archivo == nueva)
            continue;
        if (++vistas > guardadas)
            borrarCopia(carpeta + nombre.archivo);
    }
}


// The copy just made, also written to the folder off this PC, under the same name where it is
// free, and checked as the first was. An empty text when done (ruta then names it); otherwise
// why not.
QString copiarFuera(const Copia& copia, const Opciones& opciones, QString& ruta)
{
    const QString carpeta = opciones.carpetaFuera;
    if (!QDir().mkpath(carpeta))
        return QStringLiteral("La carpeta de las copias fuera de este PC no está disponible: %1")
            .arg(QDir::toNativeSeparators(carpeta));
    db::borrarTemporalesAbandonados(carpeta, {QString::fromLatin1(kSufijoParcial)});
    const QStorageInfo disco(carpeta);
    if (disco.isValid() && disco.bytesAvailable() >= 0 && disco.bytesAvailable() < QFileInfo(copia.ruta).size())
        return QStringLiteral("El disco de la carpeta de las copias fuera de este PC está lleno: %1")
            .arg(QDir::toNativeSeparators(carpeta));
    Copia fuera = copia;
    fuera.ruta = carpeta + nombreLibre(carpeta, copia.fecha, copia.motivo);
    db::ArchivoTemporal parcial(fuera.ruta + QLatin1String(kSufijoParcial), permisosDe(copia.ruta));
    db::DbError error;
    if (!parcial.creado() || !parcial.copiarDe(copia.ruta))
        return QStringLiteral("No se ha podido escribir la copia fuera de este PC: %1").arg(parcial.problema());
    if (!comprobarCopia(parcial.ruta(), opciones.clave, error))
        return QStringLiteral("La copia escrita fuera de este PC no ha superado la comprobación de integridad: %1")
            .arg(error.toString());
    if (!parcial.publicar(fuera.ruta, db::ArchivoTemporal::Reemplazo::Nunca) || !escribirDatos(fuera)) {
        borrarCopia(fuera.ruta);
        return QStringLiteral("No se ha podido escribir la copia fuera de este PC: %1").arg(parcial.problema());
    }
    if (opciones.podar)
        podar(carpeta, copia.motivo, std::max(1, opciones.guardadas), fuera.ruta);
    ruta = fuera.ruta;
    return {};
}

ResultadoCopia fallo(const QString& problema, const db::DbError& error = {})
{
    ResultadoCopia r;
    r.problema = problema;
    r.error = error;
    return r;
}

// The file at ruta re-keyed from clave to nueva, then checked under nueva.
bool recifrar(const QString& ruta, const QString& clave, const QString& nueva, db::DbError& error)
{
    {
        db::Database archivo;
        if (!db::openCellar(archivo, ruta, clave) || !archivo.rekey(nueva)) {
            error = archivo.lastError();
            return false;
        }
    }
    return comprobarCopia(ruta, nueva, error);
}

} // namespace

bool recifrarCopia(const Copia& copia, const QString& clave, const QString& nueva,
                   const QString& huellaNueva, db::DbError& error)
{
    if (!recifrar(copia.ruta, clave, nueva, error))
        return false;
    Copia recifrada = copia;
    recifrada.huella = huellaNueva;
    if (escribirDatos(recifrada))
        return true;
    error.number = SQLITE_IOERR;
    error.text = QStringLiteral("No se ha podido escribir %1").arg(rutaDatos(copia.ruta));
    return false;
}

void borrarCopia(const Copia& copia)
{
    borrarCopia(copia.ruta);
}

QString nombreMotivo(Motivo motivo)
{
    switch (motivo) {
    case Motivo::Importacion:
        return QStringLiteral("importacion");
    case Motivo::Diaria:
        return QStringLiteral("diaria");
    case Motivo::Restauracion:
        return QStringLiteral("restauracion");
    case Motivo::CambioClave:
        return QStringLiteral("clave");
    }
    return {};
}

QString textoMotivo(Motivo motivo)
{
    switch (motivo) {
    case Motivo::Importacion:
        return QStringLiteral("Antes de importar");
    case Motivo::Diaria:
        return QStringLiteral("Diaria");
    case Motivo::Restauracion:
        return QStringLiteral("Antes de restaurar");
    case Motivo::CambioClave:
        return QStringLiteral("Antes de cambiar la clave");
    }
    return {};
}

bool comprobarCopia(const QString& ruta, const QString& clave, db::DbError& error)
{
    // A copy of a cellar of an earlier version is a sound copy too: it is updated when it is
    // restored and opened.
    db::Database copia;
    const bool esBodega = copia.open(ruta, clave) && (db::checkSchema(copia) || db::needsUpdate(copia.lastError()));
    if (!esBodega || !db::comprobarPaginas(copia)) {
        error = copia.lastError();
        return false;
    }
    return true;
}

ResultadoCopia hacerCopia(db::Database& baseDatos, Motivo motivo, const QString& accion,
                          const Opciones& opciones)
{
    const QString carpeta = opciones.carpeta;
    if (!QDir().mkpath(carpeta))
        return fallo(QStringLiteral("No se ha podido crear la carpeta de las copias de seguridad."));
    borrarRestos(carpeta, baseDatos.path());
    const QStorageInfo disco(carpeta);
    const qint64 tamano = QFileInfo(baseDatos.path()).size();
    if (disco.isValid() && disco.bytesAvailable() >= 0 && disco.bytesAvailable() < tamano)
        return fallo(QStringLiteral("El disco de la carpeta de las copias de seguridad está lleno."));

    Copia copia;
    copia.motivo = motivo;
    copia.accion = accion;
    copia.huella = opciones.huella;
    copia.fecha = opciones.ahora.isValid() ? opciones.ahora : db::ahora();
    if (!db::contarContenido(baseDatos, copia.contenido))
        return fallo(QStringLiteral("No se ha podido leer la base de datos."), baseDatos.lastError());

    copia.ruta = carpeta + nombreLibre(carpeta, copia.fecha, motivo);
    // A copy may be read by whoever may read the cellar, and by no one else.
    db::ArchivoTemporal parcial(copia.ruta + QLatin1String(kSufijoParcial), permisosDe(baseDatos.path()));
    if (!parcial.creado())
        return fallo(QStringLiteral("No se ha podido crear la copia: %1").arg(parcial.problema()));
    if (!db::exportarCopia(baseDatos, parcial.ruta(), opciones.clave))
        return fallo(QStringLiteral("No se ha podido escribir la copia."), baseDatos.lastError());
    db::DbError error;
    const Comprobacion comprobar = opciones.comprobar ? opciones.comprobar : comprobarCopia;
    if (!comprobar(parcial.ruta(), opciones.clave, error))
        return fallo(QStringLiteral("La copia escrita no ha superado la comprobación de integridad."), error);
    if (!parcial.publicar(copia.ruta, db::ArchivoTemporal::Reemplazo::Nunca) || !escribirDatos(copia)) {
        borrarCopia(copia.ruta);
        return fallo(QStringLiteral("No se ha podido escribir la copia."));
    }

    if (opciones.podar)
        podar(carpeta, motivo, std::max(1, opciones.guardadas), copia.ruta);
    ResultadoCopia r;
    r.hecha = true;
    r.copia = copia;
    if (!opciones.carpetaFuera.isEmpty())
        r.avisoFuera = copiarFuera(copia, opciones, r.rutaFuera);
    return r;
}

void quitarCopia(const ResultadoCopia& hecha)
{
    if (!hecha.hecha)
        return;
    borrarCopia(hecha.copia.ruta);
    if (!hecha.rutaFuera.isEmpty())
        borrarCopia(hecha.rutaFuera);
}

void podarCopias(const ResultadoCopia& hecha, const Opciones& opciones)
{
    if (!hecha.hecha)
        return;
    const int guardadas = std::max(1, opciones.guardadas);
    podar(opciones.carpeta, hecha.copia.motivo, guardadas, hecha.copia.ruta);
    if (!hecha.rutaFuera.isEmpty())
        podar(opciones.carpetaFuera, hecha.copia.motivo, guardadas, hecha.rutaFuera);
}

QList<Copia> listarCopias(const QString& carpeta)
{
    QList<Copia> copias;
    for (const Nombre& nombre : nombresEn(carpeta))
        copias.append(leerCopia(carpeta, nombre));
    return copias;
}

std::optional<Copia> copiaMasNueva(const QString& carpeta)
{
    const QList<Nombre> nombres = nombresEn(carpeta);
    if (nombres.isEmpty())
        return std::nullopt;
    return leerCopia(carpeta, nombres.first());
}

// Decided from the names alone: no .ini value is read and no copy is opened.
bool hayCopiaDiaria(const QString& carpeta, const QDate& dia)
{
    const QList<Nombre> nombres = nombresEn(carpeta);
    return std::any_of(nombres.begin(), nombres.end(), [&dia](const Nombre& n) {
        return n.motivo == Motivo::Diaria && n.fecha.date() == dia;
    });
}

bool restaurarCopia(db::Database& baseDatos, const Copia& copia, const Opciones& opciones,
                    QString& problema, db::DbError& error, const QString& claveCopia)
{
    const QString claveEntrante = claveCopia.isEmpty() ? opciones.clave : claveCopia;
    const QString ruta = baseDatos.path();
    // Nobody else may have the cellar open while its file is replaced: a process writing into
    // it would go on writing into the replaced file, and its journal would be played onto the
    // restored one.
    const db::BloqueoExclusivo solo(ruta);
    if (!solo.tomado()) {
        problema = QStringLiteral("La base de datos está en uso. ") + solo.problema();
        return false;
    }
    // The older copies are pruned only once the restore is done: the copy chosen may be the oldest
    // of its kind, which the copy made now would otherwise push out before it is read.
    Opciones sinPodar = opciones;
    sinPodar.podar = false;
    const ResultadoCopia actual = hacerCopia(baseDatos, Motivo::Restauracion, QStringLiteral("Restaurar"), sinPodar);
    if (!actual.hecha) {
        problema = QStringLiteral("No se ha podido guardar una copia de la base de datos actual. ")
            + actual.problema;
        error = actual.error;
        return false;
    }

    // Beside the cellar, so that the rename that puts it in place cannot cross disks; the
    // restored cellar keeps who may read it.
    const QString rutaEntrante = ruta + QLatin1String(kSufijoRestaurando);
    // Under the exclusive hold, a file at that name is what an interrupted restore left.
    QFile::remove(rutaEntrante);
    QFile::remove(rutaEntrante + QStringLiteral("-journal"));
    db::ArchivoTemporal entrante(rutaEntrante, permisosDe(ruta));
    if (!entrante.creado() || !entrante.copiarDe(copia.ruta)) {
        problema = QStringLiteral("No se ha podido copiar la copia de seguridad junto a la base de datos. ")
            + entrante.problema();
        return false;
    }
    if (!comprobarCopia(entrante.ruta(), claveEntrante, error)) {
        problema = QStringLiteral("La copia de seguridad elegida no ha superado la comprobación de integridad.");
        return false;
    }
    if (claveEntrante != opciones.clave && !recifrar(entrante.ruta(), claveEntrante, opciones.clave, error)) {
        problema = QStringLiteral("No se ha podido poner la clave actual a la copia de seguridad elegida.");
        return false;
    }

    baseDatos.close();
    // rename(2) replaces the cellar in one step: there is never a moment without one.
    const bool puesta = entrante.publicar(ruta, db::ArchivoTemporal::Reemplazo::Si);
    if (puesta)
        podarCopias(actual, opciones);
    if (!puesta)
        problema = QStringLiteral("No se ha podido poner la copia en lugar de la base de datos. ")
            + entrante.problema();
    // A copy of an earlier version is brought up to this one, under the same exclusive hold (the
    // copy made before the restore keeps the cellar as it was).
    const bool abierta = db::openCellar(baseDatos, ruta, opciones.clave)
        || (db::needsUpdate(baseDatos.lastError()) && baseDatos.open(ruta, opciones.clave)
            && db::updateSchema(baseDatos) && db::checkSchema(baseDatos));
    if (!abierta) {
        error = baseDatos.lastError();
        baseDatos.close();
        problema = QStringLiteral("No se ha podido abrir de nuevo la base de datos.");
        return false;
    }
    return puesta;
}

} // namespace corvan::backup
