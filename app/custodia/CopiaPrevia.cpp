// SPDX-License-Identifier: GPL-3.0-or-later
#include "custodia/CopiaPrevia.h"

#include "clave/AperturaBodega.h"
#include "clave/Huella.h"

#include "db/Database.h"
#include "ajustes/Ajustes.h"
#include "shell/Cajas.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/Espera.h"
#include "shell/Formatos.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace corvan::custodia {

namespace {

QString textoFallo(const backup::Opciones& opciones, const backup::ResultadoCopia& r, const QString& consecuencia)
{
    QString texto = QStringLiteral("No se ha podido hacer la copia de seguridad de la base de datos en:\n%1\n\n%2")
                        .arg(QDir::toNativeSeparators(opciones.carpeta), r.problema);
    if (r.error.isError())
        texto += QStringLiteral("\n\n") + shell::textoErrorBaseDatos(r.error);
    return texto + QStringLiteral("\n\n") + consecuencia;
}

// The copy is made; only its second copy, off this PC, is not: a warning, the action goes on.
void avisarFuera(QWidget* padre, const backup::ResultadoCopia& r)
{
    if (r.hecha && !r.avisoFuera.isEmpty())
        shell::mostrarCaja(padre, QMessageBox::Warning, QStringLiteral("Copia de seguridad"),
                           QStringLiteral("La copia de seguridad se ha hecho en este PC, pero no fuera de él.\n\n%1\n\n"
                                          "Compruebe el disco o la carpeta del ajuste BaseDatos/CopiasFuera.")
                               .arg(r.avisoFuera));
}

constexpr int kDiasCopiaFuera = 7;

// A large cellar takes some seconds (bench_copias): the user sees that a copy is being made.
backup::ResultadoCopia copiaConEspera(QWidget* padre, db::Database& baseDatos, backup::Motivo motivo, const QString& accion,
                              const backup::Opciones& opciones)
{
    backup::ResultadoCopia r;
    shell::conEspera(padre, QStringLiteral("Haciendo la copia de seguridad de la base de datos…"),
                     [&] { r = backup::hacerCopia(baseDatos, motivo, accion, opciones); });
    return r;
}

} // namespace

bool copiaAntesDe(QWidget* padre, db::Database& baseDatos, const QString& accion,
                  const QString& consecuencia)
{
    if (!backup::copiasPropias(baseDatos))
        return true;
    const backup::Opciones opciones = backup::opcionesDeAjustes(baseDatos);
    const backup::ResultadoCopia r = copiaConEspera(padre, baseDatos, backup::Motivo::Importacion, accion, opciones);
    if (r.hecha) {
        avisarFuera(padre, r);
        return true;
    }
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
    if (!backup::copiasPropias(baseDatos))
        return;
    backup::Opciones opciones = backup::opcionesDeAjustes(baseDatos);
    if (backup::hayCopiaDiaria(opciones.carpeta, QDate::currentDate()))
        return;
    const backup::ResultadoCopia r = copiaConEspera(padre, baseDatos, backup::Motivo::Diaria, QStringLiteral("Inicio"), opciones);
    if (r.hecha) {
        avisarFuera(padre, r);
        return;
    }
    shell::mostrarCaja(padre, QMessageBox::Warning, QStringLiteral("Copia de seguridad"),
                       textoFallo(opciones, r,
                                  QStringLiteral("Corvan sigue funcionando; las descargas y las "
                                                 "series de barricas no empezarán mientras no se "
                                                 "pueda hacer la copia.")));
}

QString avisoCopiasFuera(const db::Database& baseDatos, const QDateTime& ahora)
{
    if (!backup::copiasPropias(baseDatos))
        return {};
    const QString carpeta = backup::opcionesDeAjustes(baseDatos).carpetaFuera;
    if (carpeta.isEmpty())
        return {};
    const std::optional<backup::Copia> ultima = backup::copiaMasNueva(carpeta);
    if (!ultima)
        return QStringLiteral("No hay ninguna copia fuera de este PC en %1").arg(QDir::toNativeSeparators(carpeta));
    if (ultima->fecha.daysTo(ahora) < kDiasCopiaFuera)
        return {};
    return QStringLiteral("La última copia fuera de este PC es del %1").arg(shell::textoFechaHora(ultima->fecha));
}

} // namespace corvan::custodia
