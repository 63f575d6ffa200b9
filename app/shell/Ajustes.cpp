#include "Ajustes.h"

#include "db/Schema.h"

#include <corvan/CorvanComm.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace corvan::shell::ajustes {

namespace {

// Answers where the cellar database and its backups are, which passwords open it and which texts
// the About window shows. Each setting is read from the INI file when it is asked for, through a
// short-lived QSettings, so nothing is cached between calls. Folders are handed on ending in "/",
// so that file names can simply be appended. copiarBaseDatosDeFabrica() fills the folder that
// carpetaDatos() names, so it has to run before the database is opened.
std::unique_ptr<QSettings> archivoAjustes()
{
    return std::make_unique<QSettings>(corvan::settingsFile(), QSettings::IniFormat);
}

// A value made only of blanks counts as unset and gives porDefecto.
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
    // cleanPath() resolves ".." steps and drops a final "/", hence the separator put back:
    // /opt/c/bin/ with ../share gives /opt/c/share/.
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
    const QString instalada = carpetaDatosInstalada(programa);
    if (!tieneBaseDatos(programa) && !instalada.isEmpty() && tieneBaseDatos(instalada))
        return instalada;
    return programa;
}

QString claveBaseDatos()
{
    // Not trimmed: blanks may be part of a password.
    const QString clave = archivoAjustes()->value(QLatin1String(kClave)).toString();
    return clave.isEmpty() ? QString::fromLatin1(db::kDefaultKey) : clave;
}

QString servidorBaseDatos()
{
    return archivoAjustes()->value(QLatin1String(kServidor)).toString().trimmed();
}

QString claveServidor()
{
    return archivoAjustes()->value(QLatin1String(kClaveServidor)).toString();
}

TextosAcercaDe textosAcercaDe()
{
    // Only the credit has a default; an unset contact stays empty, which the About window tests
    // for.
    return {texto(kCredito, QString::fromUtf8(kCreditoPorDefecto)), texto(kSoporte), texto(kWeb)};
}

} // namespace corvan::shell::ajustes
