// SPDX-License-Identifier: GPL-3.0-or-later
#include "Arranque.h"

#include "ajustes/Ajustes.h"
#include "Bloqueo.h"
#include "Cajas.h"
#include "ErrorBaseDatos.h"
#include "Inicial.h"
#include "Principal.h"
#include "Recursos.h"
#include "Traducciones.h"
#include "Variables.h"

#include "clave/AperturaBodega.h"
#include "corvan/CorvanComm.h"
#include "backup/ActualizacionBodega.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <unistd.h>

namespace corvan::shell {

namespace {

// Starts the program in a fixed order and keeps its long-lived objects until the end. ejecutar()
// makes a Programa, whose iniciar() shows the start-up window, settles the folders, opens the
// database, takes the lock, makes the device link object, runs the wiring function and only then
// builds the main window. variables() holds plain pointers to the database and the link object,
// which Programa owns, so they must be cleared when those objects go. A database that does not
// open, or a database file in a read-only folder, ends the start-up with a message box and a
// non-zero status.
const QString kTituloBaseDatos = QStringLiteral("Base de datos de Corvan");

// Both values go into one arg() call, so a "%2" inside the path is not taken for a marker.
void avisarSinBaseDatos(const QString& ruta, const db::DbError& error)
{
    mostrarCaja(
        nullptr, QMessageBox::Critical, kTituloBaseDatos,
        QStringLiteral("No se ha podido abrir la base de datos:\n%1\n\n%2\n\nEl programa se cerrará.")
            .arg(QDir::toNativeSeparators(ruta), textoErrorBaseDatos(error)));
}

// The engine writes its journal beside the database at every write: a cellar whose folder the
// user cannot write opens, and then fails at the first write, a download included.
bool carpetaEscribible(const QString& carpeta)
{
    // Creating a file in a folder needs both write and search permission, hence W_OK with X_OK.
    return ::access(QFile::encodeName(carpeta).constData(), W_OK | X_OK) == 0;
}

void avisarCarpetaSoloLectura(const QString& carpeta)
{
    mostrarCaja(nullptr, QMessageBox::Critical, kTituloBaseDatos,
                QStringLiteral("No se puede escribir en la carpeta de la base de datos:\n%1\n\n"
                               "Corvan necesita crear allí, junto a Corvan.db, los archivos con los "
                               "que guarda los datos sin perderlos. Copie Corvan.db a una carpeta en "
                               "la que su usuario pueda escribir e indíquela en el ajuste "
                               "BaseDatos/Carpeta.\n\nEl programa se cerrará.")
                    .arg(QDir::toNativeSeparators(carpeta)));
}

void avisarSinServidor(const QString& servidor, const db::DbError& error)
{
    mostrarCaja(
        nullptr, QMessageBox::Critical, kTituloBaseDatos,
        QStringLiteral("No se ha podido abrir la base de datos del servidor:\n%1\n\n%2\n\nEl programa se cerrará.")
            .arg(servidor, textoErrorBaseDatos(error)));
}

void avisarServidorAnterior(const QString& servidor)
{
    mostrarCaja(nullptr, QMessageBox::Critical, kTituloBaseDatos,
                QStringLiteral("La base de datos del servidor es de una versión anterior a la de este "
                               "programa:\n%1\n\nSu administrador debe actualizarla con «corvan-mkdb "
                               "--actualizar CONEXIÓN» (con el usuario administrador del servidor).\n\nEl "
                               "programa se cerrará.")
                    .arg(servidor));
}

void avisarServidorOlvidado(const QString& aviso)
{
    mostrarCaja(nullptr, QMessageBox::Critical, kTituloBaseDatos,
                QStringLiteral("%1\n\nEl programa se cerrará.").arg(aviso));
}

void avisarYaAbierto()
{
    mostrarCaja(nullptr, QMessageBox::Information, QStringLiteral("Corvan"),
                QStringLiteral("Corvan ya está abierto en esta sesión: use esa ventana."));
}

void avisarBodegaEnUso(const QString& problema)
{
    mostrarCaja(nullptr, QMessageBox::Critical, kTituloBaseDatos,
                QStringLiteral("No se ha podido abrir la base de datos.\n\n%1\n\nEl programa se cerrará.")
                    .arg(problema));
}

} // namespace

Programa::Programa(Cableado cableado)
    : m_cableado(std::move(cableado))
{
}

Programa::~Programa()
{
    m_principal.reset();
    m_corvan.reset();
    m_baseDatos.reset();
    m_bloqueoBodega.reset();
    variables() = Variables();
}

bool Programa::iniciar()
{
    variables() = Variables();
    cargarTraducciones();
    QApplication::setWindowIcon(iconoPrograma());

    auto inicial = std::make_unique<Inicial>();
    variables().idioma = idioma::Espanol;
    inicial->mostrarYEsperar();

    // One program per session: it holds the device's port for its whole run.
    m_bloqueo = std::make_unique<Bloqueo>();
    if (!m_bloqueo->tomar() && m_bloqueo->ocupado()) {
        m_bloqueo.reset();
        inicial.reset();
        avisarYaAbierto();
        m_estadoSalida = kSalidaYaAbierto;
        return false;
    }

    Variables& v = variables();
    v.carpetaAplicacion = ajustes::carpetaPrograma();
    const bool servidor = !ajustes::servidorBaseDatos().isEmpty();
    const QString olvidado = ajustes::servidorOlvidado();
    if (!olvidado.isEmpty()) {
        inicial.reset();
        avisarServidorOlvidado(olvidado);
        m_estadoSalida = kSalidaSinBaseDatos;
        return false;
    }
    // A copy that fails shows as the database that cannot be opened, naming its path.
    ajustes::copiarBaseDatosDeFabrica(v.carpetaAplicacion);
    v.carpetaDatos = ajustes::carpetaDatos();
    v.nombreBaseDatos = QString::fromLatin1(db::kDatabaseFileName);
    db::DbError error;
    const bool archivo = !servidor && QFileInfo::exists(v.rutaBaseDatos());
    if (archivo && !carpetaEscribible(v.carpetaDatos)) {
        inicial.reset();
        avisarCarpetaSoloLectura(v.carpetaDatos);
        m_estadoSalida = kSalidaSinBaseDatos;
        return false;
    }
    // The cellar's lock, held shared while the program has the cellar open, taken before it
    // opens it: a restore elsewhere then waits for the program to end, and the program for a
    // restore under way to end.
    if (archivo) {
        m_bloqueoBodega = std::make_unique<db::BloqueoBodega>(v.rutaBaseDatos());
        if (!m_bloqueoBodega->tomar()) {
            inicial.reset();
            avisarBodegaEnUso(m_bloqueoBodega->problema());
            m_estadoSalida = kSalidaSinBaseDatos;
            return false;
        }
    }
    if (!abrirBaseDatos(error)) {
        inicial.reset();
        if (servidor && db::needsUpdate(error))
            avisarServidorAnterior(m_nombreServidor);
        else if (servidor)
            avisarSinServidor(m_nombreServidor, error);
        else if (!m_problemaActualizacion.isEmpty())
            avisarBodegaEnUso(m_problemaActualizacion);
        else
            avisarSinBaseDatos(v.rutaBaseDatos(), error);
        m_estadoSalida = kSalidaSinBaseDatos;
        return false;
    }
    m_corvan = std::make_unique<CorvanComm>();
    v.corvan = m_corvan.get();
    if (m_cableado)
        m_cableado(*m_baseDatos, *m_corvan);

    m_principal = std::make_unique<Principal>(*m_corvan);
    m_principal->cargar();
    m_principal->show();
    inicial.reset();
    return true;
}

bool Programa::abrirBaseDatos(db::DbError& error)
{
    auto baseDatos = std::make_unique<db::Database>();
    const QString servidor = ajustes::servidorBaseDatos();
    // A file cellar of an earlier version is updated here, after a copy (backup/ActualizacionBodega.h).
    const bool abierta = servidor.isEmpty()
        ? backup::abrirBodegaActualizada(*baseDatos, variables().rutaBaseDatos(),
                                         m_problemaActualizacion)
        : db::openServerCellar(*baseDatos, servidor, ajustes::claveServidor(), ajustes::esperaServidor());
    if (!abierta) {
        error = baseDatos->lastError();
        // The server as the layer names it (user, host, port, database), never the setting's
        // text, which may hold a password.
        m_nombreServidor = baseDatos->path();
        return false;
    }
    if (!servidor.isEmpty())
        ajustes::recordarServidorUsado(baseDatos->path());
    m_baseDatos = std::move(baseDatos);
    variables().baseDatos = m_baseDatos.get();
    return true;
}

int ejecutar(const Cableado& cableado)
{
    Programa programa(cableado);
    if (!programa.iniciar())
        return programa.estadoSalida();
    // programa is destroyed only after the event loop has ended, so the main window and the
    // database stay alive while events are handled.
    return QApplication::exec();
}

} // namespace corvan::shell
