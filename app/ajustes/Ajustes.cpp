// SPDX-License-Identifier: GPL-3.0-or-later
#include "ajustes/Ajustes.h"

#include "db/ArchivosSeguros.h"
#include "db/Schema.h"

#include <corvan/CorvanComm.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>

namespace corvan::ajustes {

namespace {

std::unique_ptr<QSettings> archivoAjustes()
{
    return std::make_unique<QSettings>(corvan::settingsFile(), QSettings::IniFormat);
}

QString texto(const char* clave, const QString& porDefecto = {})
{
    const QString valor =
        archivoAjustes()->value(QLatin1String(clave)).toString().trimmed();
    return valor.isEmpty() ? porDefecto : valor;
}

bool tieneBaseDatos(const QString& carpeta)
{
    return QFileInfo(carpeta + QLatin1String(db::kDatabaseFileName)).isFile();
}

// Where an installation puts the shipped database, relative to the program's folder; the
// build passes it from its install layout.
QString carpetaDatosInstalada(const QString& programa)
{
#ifdef CORVAN_DATOS_INSTALADOS
    return conSeparadorFinal(QDir::cleanPath(programa + QStringLiteral(CORVAN_DATOS_INSTALADOS)));
#else
    return {};
#endif
}

} // namespace

QString conSeparadorFinal(const QString& carpeta)
{
    if (carpeta.endsWith(QLatin1Char('/')))
        return carpeta;
    return carpeta + QLatin1Char('/');
}

QString carpetaPrograma()
{
    return conSeparadorFinal(QCoreApplication::applicationDirPath());
}

QString carpetaDatos()
{
    return carpetaDatos(carpetaPrograma());
}

QString carpetaDatos(const QString& programa)
{
    const QString elegida = texto(kCarpetaDatos);
    if (!elegida.isEmpty())
        return conSeparadorFinal(QDir(programa).absoluteFilePath(elegida));
    if (tieneBaseDatos(programa))
        return programa;
    const QString usuario = carpetaUsuario();
    if (tieneBaseDatos(usuario) || !baseDatosDeFabrica(programa).isEmpty())
        return usuario;
    return programa;
}

QString carpetaUsuario()
{
    return conSeparadorFinal(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             + QStringLiteral("/Corvan"));
}

QString baseDatosDeFabrica(const QString& programa)
{
    const QString instalada = carpetaDatosInstalada(programa);
    if (instalada.isEmpty() || !tieneBaseDatos(instalada))
        return {};
    return instalada + QLatin1String(db::kDatabaseFileName);
}

bool copiarBaseDatosDeFabrica(const QString& programa)
{
    if (!texto(kCarpetaDatos).isEmpty() || !servidorBaseDatos().isEmpty() || !texto(kServidorUsado).isEmpty())
        return true;
    const QString carpeta = carpetaDatos(programa);
    const QString fabrica = baseDatosDeFabrica(programa);
    if (tieneBaseDatos(carpeta) || fabrica.isEmpty() || carpeta != carpetaUsuario())
        return true;
    if (!QDir().mkpath(carpeta))
        return false;
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Copied under another name and renamed, so that a failed copy leaves no half cellar; the
    // name is created exclusively, never through a link, and a cellar that appeared meanwhile
    // is never replaced.
    const QString destino = carpeta + QLatin1String(db::kDatabaseFileName);
    const QString rutaParcial = destino + QStringLiteral(".nueva");
    if (QFileInfo(rutaParcial).isSymLink() || QFileInfo::exists(rutaParcial))
        QFile::remove(rutaParcial);
    db::ArchivoTemporal parcial(rutaParcial, 0600);
    return parcial.creado() && parcial.copiarDe(fabrica)
        && parcial.publicar(destino, db::ArchivoTemporal::Reemplazo::Nunca);
}

QString claveBaseDatos()
{
    // Not trimmed: blanks may be part of a password.
    const QString clave = archivoAjustes()->value(QLatin1String(kClave)).toString();
    return clave.isEmpty() ? QString::fromLatin1(db::kDefaultKey) : clave;
}

QString carpetaCopias(const QString& carpetaBaseDatos)
{
    const QString elegida = texto(kCopias, QStringLiteral("copias"));
    return conSeparadorFinal(QDir(carpetaBaseDatos).absoluteFilePath(elegida));
}

QString carpetaCopiasFuera(const QString& carpetaBaseDatos)
{
    const QString elegida = texto(kCopiasFuera);
    return elegida.isEmpty() ? QString() : conSeparadorFinal(QDir(carpetaBaseDatos).absoluteFilePath(elegida));
}

int copiasGuardadas()
{
    bool numero = false;
    const int guardadas = texto(kCopiasGuardadas).toInt(&numero);
    if (!numero)
        return kCopiasGuardadasPorDefecto;
    return guardadas < 1 ? 1 : guardadas;
}

QString servidorBaseDatos()
{
    return archivoAjustes()->value(QLatin1String(kServidor)).toString().trimmed();
}

QString claveServidor()
{
    return archivoAjustes()->value(QLatin1String(kClaveServidor)).toString();
}

int esperaServidor()
{
    bool numero = false;
    const int segundos = archivoAjustes()->value(QLatin1String(kEsperaServidor)).toInt(&numero);
    return numero && segundos >= 1 && segundos <= db::kEsperaServidorPorDefecto ? segundos
                                                                              : db::kEsperaServidorPorDefecto;
}

void recordarServidorUsado(const QString& servidor)
{
    const auto ajustes = archivoAjustes();
    if (ajustes->value(QLatin1String(kServidorUsado)).toString() != servidor)
        ajustes->setValue(QLatin1String(kServidorUsado), servidor);
}

QString servidorOlvidado()
{
    const QString usado = texto(kServidorUsado);
    if (usado.isEmpty() || !servidorBaseDatos().isEmpty())
        return {};
    return QStringLiteral("Este PC trabaja con la bodega del servidor %1, pero el ajuste BaseDatos/Servidor "
                          "ya no está en el archivo de ajustes %2: vuelva a escribirlo para seguir con la "
                          "bodega del servidor. Si este PC debe volver a usar el archivo Corvan.db, borre "
                          "antes el ajuste BaseDatos/ServidorUsado.")
        .arg(usado, archivoAjustes()->fileName());
}

TextosAcercaDe textosAcercaDe()
{
    return {texto(kCredito, QString::fromUtf8(kCreditoPorDefecto)), texto(kSoporte), texto(kWeb)};
}

} // namespace corvan::ajustes
