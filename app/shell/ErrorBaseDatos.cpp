#include "ErrorBaseDatos.h"

#include "Cajas.h"

#include <QMessageBox>
#include <QStringList>

#include <sqlcipher/sqlite3.h>

namespace corvan::shell {

namespace {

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

} // namespace

QString explicacionErrorBaseDatos(const db::DbError& error)
{
    for (const Explicacion& e : kExplicaciones) {
        if (e.numero == (error.number & 0xff))
            return QString::fromUtf8(e.texto);
    }
    return {};
}

QString textoErrorBaseDatos(const db::DbError& error, const QString& consecuencia)
{
    QStringList partes{explicacionErrorBaseDatos(error), consecuencia,
                       QStringLiteral("Error de la base de datos: %1").arg(error.toString())};
    partes.removeAll(QString());
    return partes.join(QStringLiteral("\n\n"));
}

void mostrarErrorBaseDatos(QWidget* padre, const QString& accion, const db::DbError& error,
                           const QString& consecuencia)
{
    mostrarCaja(padre, QMessageBox::Critical, accion, textoErrorBaseDatos(error, consecuencia));
}

} // namespace corvan::shell
