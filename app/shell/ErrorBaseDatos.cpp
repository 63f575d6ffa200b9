// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBaseDatos.h"

#include <QStringList>

#include "db/Database.h"
#include "db/Schema.h"

#include <sqlcipher/sqlite3.h>

namespace corvan::shell {

namespace {

// Turns a database failure into the text of a message box. The explanation is looked up in two
// tables, the server's rows by SQLSTATE and then the engine's rows by primary result code, and may
// come back empty. textoErrorBaseDatos joins it with the caller's note on the data and the raw
// error, and mostrarErrorBaseDatos shows the result, so the raw error reaches the user even when
// neither table has a row for it.
struct Explicacion
{
    int numero;          // the engine's primary result code
    const char* texto;
};

// The one table of the engine's errors told in Spanish. The engine cannot tell a wrong password
// from a file that is not a cellar at all: its text says both.
constexpr Explicacion kExplicaciones[] = {
    {SQLITE_FULL,
     "El disco donde está la base de datos está lleno: libere espacio en él y vuelva a intentarlo."},
    {SQLITE_READONLY,
     "La base de datos no se puede modificar: el archivo o su carpeta es de solo lectura para su "
     "usuario."},
    {SQLITE_CANTOPEN,
     "No se puede abrir el archivo de la base de datos: no existe, o su usuario no tiene permiso "
     "para abrirlo o para escribir en su carpeta."},
    {SQLITE_BUSY,
     "La base de datos está ocupada por otro programa o por otra ventana de Corvan: espere un "
     "momento y vuelva a intentarlo."},
    {SQLITE_LOCKED,
     "La base de datos está ocupada por otro programa o por otra ventana de Corvan: espere un "
     "momento y vuelva a intentarlo."},
    {SQLITE_NOTADB,
     "El archivo no es una base de datos de Corvan, o la clave no es la suya: revise los ajustes "
     "BaseDatos/Clave (la clave de la base de datos) y BaseDatos/Carpeta (la carpeta donde está "
     "Corvan.db)."},
    {SQLITE_CORRUPT,
     "La base de datos está dañada. No siga trabajando con ella: consulte al soporte de Corvan "
     "y recupere una copia de seguridad."},
};

// A row matches when its estado is a prefix of the reported SQLSTATE, so a two-character estado
// covers a whole class and a five-character one a single state.
struct ExplicacionServidor
{
    const char* estado;  // the server's SQLSTATE, or its two-character class
    const char* texto;
};

// The server's errors told in Spanish, by SQLSTATE (first) or class.
constexpr ExplicacionServidor kExplicacionesServidor[] = {
    {db::kEstadoConexionNoValida,
     "La conexión indicada en BaseDatos/Servidor no es válida: escríbala como palabras clave "
     "(host=… dbname=… user=…) o como un URI postgresql://, con los caracteres especiales del URI "
     "escritos como %XX."},
    {db::kEstadoServidorSinTls,
     "El servidor de la base de datos no admite conexiones cifradas (TLS): actívelas en el servidor "
     "(ssl = on en postgresql.conf, con su certificado; vea docs/servidor.md) o, solo en una red de "
     "confianza y a sabiendas, añada sslmode=disable al ajuste BaseDatos/Servidor."},
    {db::kEstadoCertificadoNoReconocido,
     "El certificado del servidor de la base de datos no está firmado por una autoridad (CA) que "
     "este PC reconozca: el ajuste sslrootcert de BaseDatos/Servidor debe nombrar el certificado "
     "raíz (CA) con que se firmó el del servidor."},
    {db::kEstadoCertificadoOtroNombre,
     "El certificado del servidor de la base de datos se emitió para otro nombre: el host de "
     "BaseDatos/Servidor debe ser uno de los nombres del certificado, y sslrootcert el certificado "
     "raíz (CA) que lo firmó."},
    {db::kEstadoSinBodega,
     "La base de datos no tiene las tablas de Corvan: revise que BaseDatos/Servidor nombre la base "
     "de datos de la bodega, o créela con corvan-mkdb --servidor."},
    {db::kEstadoOtraVersion,
     "La base de datos es de otra versión de Corvan, que este programa no sabe usar: instale la "
     "versión del programa que corresponde a ella."},
    {"57014", "El servidor de la base de datos ha tardado demasiado en responder (otro puesto puede "
              "estar usando los mismos datos): vuelva a intentarlo en un momento."},
    {"53100", "El disco del servidor de la base de datos está lleno: avise a quien administra el "
              "servidor."},
    {"25006", "El servidor de la base de datos solo admite lecturas: revise el ajuste "
              "BaseDatos/Servidor, que debe nombrar el servidor principal."},
    {"42501", "El usuario del servidor no tiene permiso para esta operación: avise a quien "
              "administra el servidor."},
    {"08007", "Se perdió la conexión con el servidor de la base de datos cuando confirmaba los datos, "
              "y no se sabe si quedaron guardados: compruébelo cuando el servidor vuelva a estar en marcha."},
    {"08006", "Se ha perdido la conexión con el servidor de la base de datos: cuando el servidor vuelva "
              "a estar en marcha, compruebe lo que quedó guardado y vuelva a intentarlo."},
    {"08", "No se puede conectar con el servidor de la base de datos: revise que el servidor esté "
           "en marcha, que la red llegue a él y el ajuste BaseDatos/Servidor."},
    {"28", "El servidor de la base de datos no ha aceptado el usuario o la clave: revise el ajuste "
           "BaseDatos/ClaveServidor o el archivo de claves de PostgreSQL (~/.pgpass)."},
    {"40", "Otro puesto estaba modificando los mismos datos a la vez: vuelva a intentarlo."},
    {"57", "El servidor de la base de datos ha cortado la conexión: vuelva a intentarlo cuando el "
           "servidor esté en marcha."},
};

} // namespace

QString explicacionErrorBaseDatos(const db::DbError& error)
{
    // A cellar of an earlier version is updated by a writer that opens it: the file by the
    // program (or corvan-descarga), the server by its administrator.
    if (db::needsUpdate(error))
        return error.sqlState.isEmpty()
            ? QStringLiteral("La base de datos es de una versión anterior de Corvan: ábrala una vez con el "
                             "programa Corvan, que la actualiza después de hacer una copia de seguridad.")
            : QStringLiteral("La base de datos del servidor es de una versión anterior a la de este programa: "
                             "su administrador debe actualizarla con «corvan-mkdb --actualizar CONEXIÓN».");
    if (!error.sqlState.isEmpty()) {
        for (const ExplicacionServidor& e : kExplicacionesServidor) {
            if (error.sqlState.startsWith(QLatin1String(e.estado)))
                return QString::fromUtf8(e.texto);
        }
        // Other server errors (a unique code, a check) read as the file's of the same kind.
    }
    for (const Explicacion& e : kExplicaciones) {
        if (e.numero == (error.number & 0xff))
            return QString::fromUtf8(e.texto);
    }
    return {};
}

QString textoErrorBaseDatos(const db::DbError& error, const QString& consecuencia)
{
    const QString servidor = error.servidor.isEmpty() ? QString()
                                                      : QStringLiteral("Servidor: %1").arg(error.servidor);
    QStringList partes{explicacionErrorBaseDatos(error), servidor, consecuencia,
                       QStringLiteral("Error de la base de datos: %1").arg(error.toString())};
    partes.removeAll(QString());
    return partes.join(QStringLiteral("\n\n"));
}

} // namespace corvan::shell
