// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/ImportarBodega.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/CabeceraJet.h"
#include "legacy/Importacion.h"
#include "legacy/Orden.h"

#include "ajustes/Ajustes.h"
#include "custodia/CopiaPrevia.h"
#include "clave/AperturaBodega.h"
#include "ErrorBaseDatos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

#include <optional>

namespace corvan::legacy {

namespace {

// Takes the user through the import of an old database, from the first check to the closing
// message. importarBodegaAnterior is a chain in which each step needs the one before: an empty
// cellar, a file, its format and password from the first page, the rows read by a child process,
// their rules, the user's consent, a backup, and last the transaction in importar. A step that
// fails or is cancelled ends the chain. claveQueAbre and leerEnProceso show their own boxes, so
// the caller just returns when they give nothing.
constexpr int kIntentosClave = 3;


QString titulo()
{
    return QString::fromUtf8(kTituloImportacion);
}

void avisar(QWidget* padre, const QString& texto)
{
    QMessageBox::information(padre, titulo(), texto);
}

// For a reader that does not start, hangs, crashes or answers with data that cannot be understood.
// Refusals with an ordinary reason, such as a wrong format or password, go through avisar.
void fallar(QWidget* padre, const QString& texto)
{
    QMessageBox::critical(padre, titulo(), texto);
}

QString elegirArchivo(QWidget* padre)
{
    // Qt's own dialog, the same on every desktop (and one a test can answer).
    return QFileDialog::getOpenFileName(padre, titulo(), ajustes::carpetaDatos(),
                                        QStringLiteral("Bases de datos de Access (*.mdb);;Todos los archivos (*)"),
                                        nullptr, QFileDialog::DontUseNativeDialog);
}

// The password the file opens with: the setting's, or one the user types (three tries).
// Empty optional: the user gave up, or three wrong tries (already told).
std::optional<QString> claveQueAbre(QWidget* padre, const CabeceraJet& cabecera, const QString& nombre)
{
    const QString configurada = clave::claveActual();
    if (claveAbre(cabecera, configurada))
        return configurada;
    for (int intento = 1; intento <= kIntentosClave; ++intento) {
        QInputDialog dialogo(padre);
        dialogo.setObjectName(QString::fromUtf8(kNombreDialogoClave));
        dialogo.setWindowTitle(titulo());
        dialogo.setInputMode(QInputDialog::TextInput);
        dialogo.setTextEchoMode(QLineEdit::Password);
        dialogo.setLabelText(
            intento == 1 ? QStringLiteral("La base de datos %1 tiene una contraseña distinta de la "
                                          "configurada. Escriba su contraseña:").arg(nombre)
                         : QStringLiteral("La contraseña no es correcta. Escriba la contraseña de la "
                                          "base de datos %1 (intento %2 de %3):")
                               .arg(nombre).arg(intento).arg(kIntentosClave));
        if (dialogo.exec() != QDialog::Accepted)
            return std::nullopt;
        const QString clave = dialogo.textValue();
        if (claveAbre(cabecera, clave))
            return clave;
    }
    avisar(padre, QStringLiteral("La contraseña no es correcta. Después de %1 intentos la importación "
                                 "se ha detenido y no se ha cambiado nada.").arg(kIntentosClave));
    return std::nullopt;
}

// The tool's words on standard error, without its name.
QString motivoDe(const QByteArray& error)
{
    QString texto = QString::fromLocal8Bit(error).trimmed();
    // Removes the prefix wherever it occurs, so also from later lines when the tool writes
    // several.
    texto.replace(QStringLiteral("corvan-mkdb: "), QString());
    return texto;
}

// Runs the tool with --leer and the path, and rebuilds the contents from its standard output. The
// password goes in as one line on standard input, since command-line arguments can be seen by
// other processes. The call blocks until the tool ends or the time runs out, and every return
// without contents comes after a box.
std::optional<ContenidoAntiguo> leerEnProceso(QWidget* padre, const QString& herramienta,
                                              const QString& ruta, QString clave, int segundos)
{
    QProcess proceso;
    proceso.setProgram(herramienta);
    proceso.setArguments({QStringLiteral("--leer"), ruta});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    proceso.start();
    const bool arrancado = proceso.waitForStarted();
    if (arrancado) {
        QByteArray linea = clave.toUtf8() + '\n';
        proceso.write(linea);
        linea.fill('\0');
        clave.fill(QChar(0));
        // Gives the reader its end of input once the line has been written; a reader that waits
        // for that end would otherwise sit there until the time limit.
        proceso.closeWriteChannel();
        // The limit is in milliseconds: 300 seconds become 300000. While waiting, QProcess
        // collects the output in its own buffers, so a large result does not block the child on a
        // full pipe.
        if (!proceso.waitForFinished(segundos * 1000)) {
            proceso.kill();
            // kill only requests the end; this wait lets the child finish before the QProcess is
            // destroyed.
            proceso.waitForFinished();
            QApplication::restoreOverrideCursor();
            fallar(padre, QStringLiteral("La lectura del archivo %1 no ha terminado en %2 segundos: el "
                                         "archivo está dañado. No se ha cambiado nada.")
                              .arg(QFileInfo(ruta).fileName()).arg(segundos));
            return std::nullopt;
        }
    }
    // Override cursors stack, so the one set above needs exactly one restore on each path. The
    // timeout branch returns earlier and does its own, also before its box.
    QApplication::restoreOverrideCursor();
    if (!arrancado) {
        fallar(padre, QStringLiteral("No se puede ejecutar el lector de bases de datos anteriores "
                                     "(%1): %2. No se ha cambiado nada.").arg(herramienta, proceso.errorString()));
        return std::nullopt;
    }
    // Comes before the exit code, which has no meaning after a crash.
    if (proceso.exitStatus() != QProcess::NormalExit) {
        fallar(padre, QStringLiteral("La lectura del archivo %1 ha terminado de forma anormal: el "
                                     "archivo está dañado o no es lo que parece. No se ha cambiado nada.")
                          .arg(QFileInfo(ruta).fileName()));
        return std::nullopt;
    }
    // The tool ended in order but refused the file, so its own reason from standard error is what
    // the user reads.
    if (proceso.exitCode() != kSalidaHecho) {
        avisar(padre, motivoDe(proceso.readAllStandardError())
                          + QStringLiteral("\n\nNo se ha cambiado nada."));
        return std::nullopt;
    }
    auto contenido = deserializar(proceso.readAllStandardOutput());
    if (!contenido)
        fallar(padre, QStringLiteral("El lector de bases de datos anteriores ha devuelto datos que no "
                                     "se entienden. No se ha cambiado nada."));
    return contenido;
}

// The rows the cellar refuses: a listing the user may send to support, so its text can be
// selected and copied, with the support address when the installation names one.
void avisarIncumplimientos(QWidget* padre, const QStringList& rotas)
{
    QString texto = textoIncumplimientos(rotas)
        + QStringLiteral(" El texto de este mensaje se puede seleccionar y copiar.");
    if (const QString soporte = ajustes::textosAcercaDe().soporte; !soporte.isEmpty())
        texto += QStringLiteral("\nSoporte técnico: ") + soporte;
    QMessageBox caja(QMessageBox::Information, titulo(), texto, QMessageBox::Ok, padre);
    caja.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    caja.exec();
}

int filasDe(const ContenidoAntiguo& contenido)
{
    int n = 0;
    for (const FilasTabla& t : contenido)
        n += int(t.filas.size());
    return n;
}

} // namespace

QString herramientaImportacion()
{
    // Needs the application object to exist. Whether the tool is there is not checked here: if it
    // is missing, leerEnProceso reports that it could not be started.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvan-mkdb");
}

void importarBodegaAnterior(QWidget* padre, db::Database& db, const QString& herramienta,
                            int segundosLectura)
{
    // The cellar must be new: say so before the user looks for a file.
    if (const QString motivo = motivoBodegaNoVacia(db); !motivo.isEmpty()) {
        avisar(padre, motivo);
        return;
    }
    const QString ruta = elegirArchivo(padre);
    if (ruta.isEmpty())
        return;
    const QString nombre = QFileInfo(ruta).fileName();

    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) {
        avisar(padre, QStringLiteral("No se puede abrir el archivo %1: %2").arg(nombre, archivo.errorString()));
        return;
    }
    const CabeceraJet cabecera = leerCabecera(archivo.read(kTamanoPaginaJet4));
    archivo.close();
    if (const QString rechazo = motivoRechazo(cabecera); !rechazo.isEmpty()) {
        avisar(padre, rechazo + QStringLiteral("\n\nNo se ha cambiado nada."));
        return;
    }
    const std::optional<QString> clave = claveQueAbre(padre, cabecera, nombre);
    if (!clave)
        return;

    const std::optional<ContenidoAntiguo> contenido = leerEnProceso(padre, herramienta, ruta, *clave, segundosLectura);
    if (!contenido)
        return;
    if (const QStringList rotas = incumplimientos(*contenido); !rotas.isEmpty()) {
        avisarIncumplimientos(padre, rotas);
        return;
    }
    const auto respuesta = QMessageBox::question(
        padre, titulo(),
        QStringLiteral("Se importarán %1 filas de %2 en la bodega abierta.\n\n"
                       "Los datos del propietario y los nombres de los operadores del archivo "
                       "reemplazarán los de esta bodega. ¿Desea continuar?")
            .arg(filasDe(*contenido))
            .arg(nombre),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (respuesta != QMessageBox::Yes)
        return;
    // Like every action that changes many rows at once: a copy first, or no import.
    if (!custodia::copiaAntesDe(padre, db, titulo()))
        return;

    const Importacion hecha = importar(db, *contenido);
    switch (hecha.resultado) {
    case ResultadoImportacion::Hecha:
        avisar(padre, QStringLiteral("Importación terminada. Filas importadas:\n") + textoFilas(hecha.filas));
        break;
    case ResultadoImportacion::ErrorBaseDatos:
        shell::mostrarErrorBaseDatos(padre, titulo(), hecha.error);
        break;
    default:
        avisar(padre, hecha.texto);
        break;
    }
}

} // namespace corvan::legacy
