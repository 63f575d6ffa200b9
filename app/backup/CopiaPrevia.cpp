// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/CopiaPrevia.h"

#include "db/Database.h"
#include "shell/Ajustes.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace corvan::backup {

namespace {

// Makes the copies that nobody asks for and turns a failed one into a message box. Both entry
// points go the same way: copiasPropias rules out a cellar on a server, opcionesDeAjustes gathers
// folder, key and count, hacerCopia does the work, and textoFallo words a failure. They differ in
// what a failure means: copiaAntesDe returns false so that its caller stops, while copiaDiaria
// warns and lets start-up go on.
QString textoFallo(const Opciones& opciones, const ResultadoCopia& r, const QString& consecuencia)
{
    QString texto = QStringLiteral("No se ha podido hacer la copia de seguridad de la base de datos en:\n%1\n\n%2")
                        .arg(QDir::toNativeSeparators(opciones.carpeta), r.problema);
    if (r.error.isError())
        texto += QStringLiteral("\n\n") + shell::textoErrorBaseDatos(r.error);
    return texto + QStringLiteral("\n\n") + consecuencia;
}

} // namespace

bool copiaAntesDe(QWidget* padre, db::Database& baseDatos, const QString& accion,
                  const QString& consecuencia)
{
    // For a server cellar, true means that the action may start, not that a copy exists.
    if (!copiasPropias(baseDatos))
        return true;
    const Opciones opciones = opcionesDeAjustes(baseDatos);
    // A large cellar takes some seconds (bench_copias), with no window of its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ResultadoCopia r = hacerCopia(baseDatos, Motivo::Importacion, accion, opciones);
    // Override cursors stack, so this undoes the one set above, and does so before the box below
    // can appear.
    QApplication::restoreOverrideCursor();
    if (r.hecha)
        return true;
    shell::mostrarCaja(padre, QMessageBox::Critical, accion,
                       textoFallo(opciones, r,
                                  (consecuencia.isEmpty()
                                       ? QStringLiteral("No se ha hecho nada: la base de datos sigue como estaba.")
                                       : consecuencia)
                                      + QStringLiteral(" Libere espacio en el disco o elija otra "
                                                       "carpeta en el ajuste BaseDatos/Copias y "
                                                       "vuelva a intentarlo.")));
    return false;
}

void copiaDiaria(QWidget* padre, db::Database& baseDatos)
{
    if (!copiasPropias(baseDatos))
        return;
    Opciones opciones = opcionesDeAjustes(baseDatos);
    // The local date is the right one to compare, because copies are named with the PC's wall
    // clock. A second start on the same day ends here.
    if (hayCopiaDiaria(opciones.carpeta, QDate::currentDate()))
        return;
    const ResultadoCopia r = hacerCopia(baseDatos, Motivo::Diaria, QStringLiteral("Inicio"), opciones);
    if (r.hecha)
        return;
    shell::mostrarCaja(padre, QMessageBox::Warning, QStringLiteral("Copia de seguridad"),
                       textoFallo(opciones, r,
                                  QStringLiteral("Corvan sigue funcionando; las descargas y las "
                                                 "series de barricas no empezarán mientras no se "
                                                 "pueda hacer la copia.")));
}

} // namespace corvan::backup
