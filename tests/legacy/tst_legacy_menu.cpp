// SPDX-License-Identifier: GPL-3.0-or-later
// "Archivo → Importar base de datos anterior…": the whole import from the main menu, with its
// file dialog, password box and message boxes answered from the test; the About window then
// shows the imported owner. Refusals (a cellar in use, three wrong passwords, a "No", a reader
// that crashes, a file that is no cellar, rows our schema refuses) change nothing.
#include "BodegaJet.h"
#include "CellarFixture.h"
#include "Captions.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"

#include "backup/Copias.h"
#include "legacy/ImportarBodega.h"
#include "Wiring.h"

#include "corvan/CorvanComm.h"
#include "exchange/LinkSettings.h"
#include "shell/About.h"
#include "shell/Principal.h"
#include "shell/Variables.h"
#include "shell/Ventanas.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace corvan;
using namespace corvan::testing;

namespace {

// Answers the file dialog with a file and the password box with the next of its answers (none
// left: cancel), keeping what each password box asked.
class Contestador : public QObject
{
public:
    // The timer polls because importar() returns only once the import is over. Until then the test
    // is inside the dialogs' own event loops, and a tick handled there is its one chance to
    // answer. Build this object before calling importar().
    Contestador()
    {
        connect(&m_timer, &QTimer::timeout, this, &Contestador::mirar);
        m_timer.start(20);
    }

    QString archivo;
    QStringList claves;
    int dialogosArchivo = 0;
    // Holds the label of each password box in order of appearance, so its size is the number of
    // times the user was asked.
    QStringList preguntasClave;

private:
    void mirar()
    {
        // Hidden top-level widgets are passed over: a dialog can exist before it is shown or after
        // it has closed.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                responder(w);
    }

    void responder(QWidget* modal)
    {
        if (auto* dialogo = qobject_cast<QFileDialog*>(modal)) {
            // The mark is kept on the dialog itself. Ticks keep finding the same dialog until it
            // closes, and without the mark it would be counted again and closed twice. A new
            // dialog has no such property, which reads as false.
            if (dialogo->property("visto").toBool())
                return;
            dialogo->setProperty("visto", true);
            ++dialogosArchivo;
            // Typed in as a user would: the dialog's list of the folder loads in the background.
            auto* nombre = dialogo->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(nombre);
            nombre->setText(archivo);
            // Queued, so the dialog closes after this tick has returned. Going by name through the
            // meta-object reaches done() directly and bypasses accept().
            QMetaObject::invokeMethod(dialogo, "done", Qt::QueuedConnection, Q_ARG(int, QDialog::Accepted));
        } else if (auto* clave = qobject_cast<QInputDialog*>(modal);
                   clave && clave->objectName() == QLatin1String(legacy::kNombreDialogoClave)) {
            if (!clave->property("visto").toBool()) {
                clave->setProperty("visto", true);
                preguntasClave << clave->labelText();
                // The picture is taken before the answer, while the box is still open. The second
                // box is chosen because its label also carries the attempt count.
                if (preguntasClave.size() == 2)
                    savePicture(*clave, QStringLiteral("legacy-clave"));
                QVERIFY(clave->textEchoMode() == QLineEdit::Password);
                // With no answers left the box is cancelled, so a test that expects no question
                // still comes to an end and can then check preguntasClave.
                if (claves.isEmpty()) {
                    clave->reject();
                } else {
                    // Taking the answer out of the list gives the next box the next one.
                    clave->setTextValue(claves.takeFirst());
                    clave->accept();
                }
            }
        }
    }

    QTimer m_timer;
};

// Writes the password to the settings shared by the whole test process. The value outlives the
// test that set it, which is why init() writes it again first.
void configurarClave(const QString& clave)
{
    corvan::settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Clave"), clave);
}

} // namespace

class TestMenuImportacion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void importaDesdeElMenu();
    void claveDistintaDeLaConfigurada();
    void tresClavesEquivocadas();
    void respuestaNo();
    void bodegaConDescargas();
    void lectorQueSeRompe();
    void archivoQueNoEsBodega();
    void archivoDanado();
    void filasQueElEsquemaNoAdmite();
    void unaCopiaPrecedeLaImportacion();
    void sinCopiaNoHayImportacion();

private:
    // Triggers the menu entry (or runs the import with another reader) and waits for its end.
    void importar(const QString& herramienta = {}, int segundos = legacy::kSegundosLectura);
    QString lector(const char* nombre, const QByteArray& guion);
    void sinCambios();

    // Declared in the order they are built, each before what uses it, so that destruction in
    // reverse order is also valid. cleanup() follows that same reverse order explicitly.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<CorvanComm> m_corvan;
    std::unique_ptr<shell::Principal> m_principal;
    QString m_viejo;
};

void TestMenuImportacion::init()
{
    configurarClave(QString());
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<Database>();
    QVERIFY(!newCellar(*m_dir, *m_db).isEmpty());
    // A raw pointer: m_db keeps ownership, and cleanup() clears this before the database goes.
    shell::variables().baseDatos = m_db.get();
    m_corvan = std::make_unique<CorvanComm>();
    // The windows are registered with references to m_db and m_corvan, so both must exist by now
    // and outlive the registration, which olvidarVentanas() ends.
    registrarVentanas(*m_db, *m_corvan);
    m_principal = std::make_unique<shell::Principal>(*m_corvan);
    m_viejo = m_dir->filePath(QStringLiteral("Corvan.mdb"));
    // The argument sets the number of rows in the detail tables, so 100 here is the 100 that the
    // tests later expect in DetalleDosis, DetalleLotes and DetalleIndividual.
    guardarJet(bodegaJet(100), m_viejo);
}

void TestMenuImportacion::cleanup()
{
    // The window goes first because it holds m_corvan. The registered windows and the global
    // pointer are dropped before the objects they refer to, and the folder goes last, once the
    // database in it is closed.
    m_principal.reset();
    shell::olvidarVentanas();
    shell::variables().baseDatos = nullptr;
    m_corvan.reset();
    m_db.reset();
    m_dir.reset();
}

QString TestMenuImportacion::lector(const char* nombre, const QByteArray& guion)
{
    const QString ruta = m_dir->filePath(QLatin1String(nombre));
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + guion) < 0)
        qFatal("cannot write %s", qPrintable(ruta));
    // The import runs this path as a program, so it needs the execute bit. The file is closed when
    // the function returns, which matters because a file still open for writing cannot be
    // executed.
    f.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);
    return ruta;
}

// Without a reader the import goes through the real menu entry, with the program's own reader and
// time limit, and segundos is not used. With one, the import function is called directly. Both
// block until the end, so callers can check results on the next line.
void TestMenuImportacion::importar(const QString& herramienta, int segundos)
{
    if (herramienta.isEmpty()) {
        QAction* entrada = m_principal->findChild<QAction*>(QStringLiteral("mnu_importar"));
        // trigger() does nothing on a disabled action, so this tells a disabled entry apart from
        // an import that showed no boxes.
        QVERIFY(entrada && entrada->isEnabled());
        entrada->trigger();
    } else {
        legacy::importarBodegaAnterior(m_principal.get(), *m_db, herramienta, segundos);
    }
}

// The owner is checked as well as the rows, since an import that stopped after DatosPropietario
// would leave these three tables empty. It fits only tests that add no rows of their own.
void TestMenuImportacion::sinCambios()
{
    QCOMPARE(countRows(*m_db, QStringLiteral("Descargas")) + countRows(*m_db, QStringLiteral("Lotes"))
                 + countRows(*m_db, QStringLiteral("DetalleDosis")),
             0);
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT Propietario FROM DatosPropietario WHERE ID = 1")),
             QString::fromUtf8(db::kNewCellarOwner));
}

void TestMenuImportacion::importaDesdeElMenu()
{
    // The entry sits in "Archivo", right after "Corvan".
    auto* archivo = m_principal->menuBar()->findChild<QMenu*>(QStringLiteral("mnu_archivo"));
    QVERIFY(archivo);
    const QList<QAction*> acciones = archivo->actions();
    QVERIFY(acciones.size() >= 2);
    QCOMPARE(acciones.at(1)->objectName(), QStringLiteral("mnu_importar"));
    QCOMPARE(withoutMnemonic(acciones.at(1)->text()), QStringLiteral("Importar base de datos anterior…"));

    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("legacy"));
    importar();

    QCOMPARE(contestador.dialogosArchivo, 1);
    QVERIFY(contestador.preguntasClave.isEmpty()); // the setting's password opened it
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen().at(0).icon, QMessageBox::Question);
    QCOMPARE(cajas.seen().at(0).title, QStringLiteral("Importar base de datos anterior"));
    // The rows' keys are database IDs, nothing a user knows: the question does not speak of them.
    QVERIFY(cajas.seen().at(0).text.startsWith(QStringLiteral("Se importarán 359 filas de Corvan.mdb en la bodega abierta.\n\n")));
    QVERIFY(!cajas.seen().at(0).text.contains(QStringLiteral("clave")));
    QVERIFY(cajas.seen().at(0).text.contains(QStringLiteral("Los datos del propietario y los nombres de los operadores")));
    QCOMPARE(cajas.seen().at(1).text,
             QStringLiteral("Importación terminada. Filas importadas:\nDatosPropietario: 1\nOperadores: 16\nLotes: 4\n"
                            "Barricas: 30\nEquipos: 2\nDescargas: 5\nDetalleDosis: 100\nDetalleLotes: 100\n"
                            "DetalleIndividual: 100"));
    QCOMPARE(countRows(*m_db, QStringLiteral("DetalleIndividual")), 100);
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 0")), QStringLiteral("Begoña"));

    shell::About about(*m_db, m_principal.get());
    QVERIFY(about.cargar());
    auto* propietario = about.findChild<QLabel*>(QStringLiteral("lblPropietario"));
    QVERIFY(propietario);
    QVERIFY2(propietario->text().contains(QStringLiteral("Bodegas Peñalba López")), qPrintable(propietario->text()));
    about.show();
    QVERIFY(!savePicture(about, QStringLiteral("legacy-acercade")).isEmpty());
}

void TestMenuImportacion::claveDistintaDeLaConfigurada()
{
    configurarClave(QStringLiteral("otra"));
    Contestador contestador;
    contestador.archivo = m_viejo;
    // The configured password fails first, then QUOREX is refused and the second answer opens the
    // file, which makes two questions.
    contestador.claves = {QStringLiteral("QUOREX"), QString::fromLatin1(kClaveBodegaJet)};
    MessageBoxes cajas(QMessageBox::Yes);
    importar();
    QCOMPARE(contestador.preguntasClave.size(), 2);
    QVERIFY(contestador.preguntasClave.at(0).contains(QStringLiteral("distinta de la configurada")));
    // The count covers typed answers only: the configured password had already failed, yet the
    // second box is still attempt 2.
    QVERIFY(contestador.preguntasClave.at(1).contains(QStringLiteral("(intento 2 de 3)")));
    QCOMPARE(cajas.seen().size(), 2);
    QVERIFY(cajas.seen().at(1).text.startsWith(QStringLiteral("Importación terminada.")));
    QCOMPARE(countRows(*m_db, QStringLiteral("DetalleLotes")), 100);
    // Neither the password that worked nor the configured one may appear in a message.
    for (const SeenBox& caja : cajas.seen())
        QVERIFY(!caja.text.contains(QLatin1String(kClaveBodegaJet)) && !caja.text.contains(QLatin1String("otra")));
}

void TestMenuImportacion::tresClavesEquivocadas()
{
    configurarClave(QStringLiteral("otra"));
    Contestador contestador;
    contestador.archivo = m_viejo;
    // The fourth answer is the right one. If a fourth box were shown the import would succeed, so
    // the test would notice a limit that is too generous.
    contestador.claves = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString::fromLatin1(kClaveBodegaJet)};
    MessageBoxes cajas(QMessageBox::Yes);
    importar();
    QCOMPARE(contestador.preguntasClave.size(), 3);
    // Comparing the full list also proves that the confirmation question was never reached.
    QCOMPARE(cajas.texts(), QStringList {QStringLiteral("La contraseña no es correcta. Después de 3 intentos la "
                                                        "importación se ha detenido y no se ha cambiado nada.")});
    sinCambios();
}

void TestMenuImportacion::respuestaNo()
{
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::No);
    importar();
    // Just the question: after a "No" there is no closing message.
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen().at(0).icon, QMessageBox::Question);
    sinCambios();
}

void TestMenuImportacion::bodegaConDescargas()
{
    QVERIFY(addDownload(*m_db, QStringLiteral("1234-56"), dt("2021-05-01 08:00:00")) > 0);
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("legacy"));
    importar();
    QCOMPARE(contestador.dialogosArchivo, 0); // told before choosing a file
    QCOMPARE(cajas.seen().size(), 1);
    // The box names the cellar it refuses, by the setting that chose it.
    const QString donde = testing::testEngine() == db::Engine::Server
        ? QStringLiteral("en el servidor %1 (ajuste BaseDatos/Servidor)").arg(m_db->path())
        : QStringLiteral("en la carpeta %1 (ajuste BaseDatos/Carpeta)").arg(m_dir->path());
    QVERIFY2(cajas.seen().at(0).text.startsWith(QStringLiteral("La bodega abierta, %1, ya tiene datos (1 descargas, "
                                                               "0 lotes, 0 barricas)").arg(donde)),
             qPrintable(cajas.seen().at(0).text));
    QVERIFY(cajas.seen().at(0).text.contains(testing::testEngine() == db::Engine::Server
                                                 ? QStringLiteral("corvan-mkdb --servidor")
                                                 : QStringLiteral("corvan-mkdb --importar")));
    QCOMPARE(countRows(*m_db, QStringLiteral("Descargas")), 1);
    QCOMPARE(countRows(*m_db, QStringLiteral("Lotes")), 0);
}

void TestMenuImportacion::lectorQueSeRompe()
{
    // A reader that dies of a crash, as libmdb could on a damaged file.
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    // The script reads its input to the end before it kills itself, so the crash comes after the
    // program has finished writing to it and not in the middle.
    importar(lector("lector-roto", "cat >/dev/null\nkill -SEGV $$\n"));
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen().at(0).icon, QMessageBox::Critical);
    QVERIFY2(cajas.seen().at(0).text.contains(QStringLiteral("ha terminado de forma anormal")), qPrintable(cajas.seen().at(0).text));
    sinCambios();

    // The four cases share one cellar and one MessageBoxes. Forgetting the earlier boxes lets each
    // case expect exactly one, and sinCambios() after each shows which case altered something.
    cajas.forget();
    importar(m_dir->filePath(QStringLiteral("no-existe")));
    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY(cajas.seen().at(0).text.startsWith(QStringLiteral("No se puede ejecutar el lector")));
    sinCambios();

    // One that never ends is stopped.
    cajas.forget();
    // exec replaces the shell with sleep, so stopping the reader stops the sleeping process itself
    // and leaves no child behind. The limit of 1 second is the number quoted in the message.
    importar(lector("lector-colgado", "exec sleep 60\n"), 1);
    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY2(cajas.seen().at(0).text.contains(QStringLiteral("no ha terminado en 1 segundos")), qPrintable(cajas.seen().at(0).text));
    sinCambios();

    // One that answers what is not a cellar's contents.
    cajas.forget();
    // This script ends normally with status 0, so a good exit status must not be enough for its
    // output to be accepted.
    importar(lector("lector-raro", "cat >/dev/null\necho hola\n"));
    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY(cajas.seen().at(0).text.contains(QStringLiteral("datos que no se entienden")));
    sinCambios();
}

void TestMenuImportacion::archivoQueNoEsBodega()
{
    Contestador contestador;
    contestador.archivo = QStringLiteral(CORVAN_MUESTRAS "/access2000-password.mdb");
    contestador.claves = {QStringLiteral("password")};
    MessageBoxes cajas(QMessageBox::Yes);
    importar();
    QCOMPARE(contestador.preguntasClave.size(), 1);
    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY2(cajas.seen().at(0).text.startsWith(QStringLiteral("El archivo no es una base de datos de bodega de Corvan. "
                                                               "Le falta: la tabla DatosPropietario;")),
             qPrintable(cajas.seen().at(0).text));
    QVERIFY(cajas.seen().at(0).text.endsWith(QStringLiteral("No se ha cambiado nada.")));
    sinCambios();

    // A file of another format says what it is.
    const QString ceros = m_dir->filePath(QStringLiteral("ceros.mdb"));
    {
        QFile f(ceros);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, '\0'));
    }
    contestador.archivo = ceros;
    cajas.forget();
    importar();
    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY2(cajas.seen().at(0).text.startsWith(QStringLiteral("El archivo no es una base de datos de Access. Solo")),
             qPrintable(cajas.seen().at(0).text));
}

// The reader's Spanish reason comes first; libmdb's own lines follow, for support.
void TestMenuImportacion::archivoDanado()
{
    {
        QFile f(m_viejo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conMapasDeUsoRotos(escribirJet4(bodegaJet(100))));
    }
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("legacy"));
    importar();
    QCOMPARE(cajas.seen().size(), 1);
    const QString texto = cajas.seen().at(0).text;
    QVERIFY2(texto.startsWith(QStringLiteral("El catálogo de la base de datos no se puede leer: el archivo está "
                                             "incompleto o dañado.\n\nMensajes de libmdb, la biblioteca que lee el "
                                             "archivo (en inglés, para el soporte técnico):\n")),
             qPrintable(texto));
    QVERIFY(texto.endsWith(QStringLiteral("\n\nNo se ha cambiado nada.")));
    sinCambios();
}

void TestMenuImportacion::filasQueElEsquemaNoAdmite()
{
    ArchivoJet a = bodegaJet(30);
    tablaDe(a, QStringLiteral("Descargas")).filas[0][1] = 44;
    guardarJet(a, m_viejo);
    corvan::settings::corvanSettings()->setValue(QStringLiteral("AcercaDe/Soporte"), QStringLiteral("soporte@bodega.example"));
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("legacy"));
    Qt::TextInteractionFlags seleccion;
    cajas.onBox = [&seleccion](QMessageBox& caja, const SeenBox&) { seleccion = caja.textInteractionFlags(); };
    importar();
    corvan::settings::corvanSettings()->remove(QStringLiteral("AcercaDe/Soporte"));
    QCOMPARE(cajas.seen().size(), 1);
    const QString texto = cajas.seen().at(0).text;
    QVERIFY2(texto.contains(QStringLiteral("- Descargas (ID 10): ID_Equipo 44 no existe en Equipos")), qPrintable(texto));
    // What the user can do next, and the listing ready to be copied for support.
    QVERIFY2(texto.contains(QStringLiteral("\n\nCorrija esas filas en el programa anterior y vuelva a importar el archivo, "
                                           "o envíe esta lista al soporte técnico. El texto de este mensaje se puede "
                                           "seleccionar y copiar.\nSoporte técnico: soporte@bodega.example")),
             qPrintable(texto));
    QVERIFY(seleccion.testFlag(Qt::TextSelectableByMouse));
    QVERIFY(seleccion.testFlag(Qt::TextSelectableByKeyboard));
    sinCambios();
}

// The cellar as it was before the import is a copy, made once the user has said yes.
void TestMenuImportacion::unaCopiaPrecedeLaImportacion()
{
    if (testing::testEngine() == db::Engine::Server)
        QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    importar();
    QCOMPARE(countRows(*m_db, QStringLiteral("Descargas")), 5);
    const QList<backup::Copia> copias = backup::listarCopias(m_dir->path() + QStringLiteral("/copias/"));
    QCOMPARE(copias.size(), 1);
    QCOMPARE(copias[0].motivo, backup::Motivo::Importacion);
    QCOMPARE(copias[0].accion, QStringLiteral("Importar base de datos anterior"));
    // The cellar now has 5 downloads and the copy has 0, which shows that the copy was taken
    // before the rows went in.
    QCOMPARE(copias[0].contenido.descargas, 0);
    Database copia;
    // Opening the copy with the cellar's key proves that it is a working cellar and not just a
    // file in the list.
    QVERIFY(db::openCellar(copia, copias[0].ruta, defaultKey()));
    QCOMPARE(countRows(copia, QStringLiteral("DetalleDosis")), 0);
}

void TestMenuImportacion::sinCopiaNoHayImportacion()
{
    if (testing::testEngine() == db::Engine::Server)
        QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
    // With a file where the folder for copies should be, no copy can be written there.
    corvan::settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Copias"), m_viejo);   // a file
    Contestador contestador;
    contestador.archivo = m_viejo;
    MessageBoxes cajas(QMessageBox::Yes);
    importar();
    // Removed before the checks, because a failing QCOMPARE returns at once and would leave the
    // setting to the tests that follow. init() resets only the password.
    corvan::settings::corvanSettings()->remove(QStringLiteral("BaseDatos/Copias"));
    // The question comes first and the error second: the copy is attempted after the "Yes", and
    // its failure stops the import.
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen().at(1).icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen().at(1).title, QStringLiteral("Importar base de datos anterior"));
    QVERIFY2(cajas.seen().at(1).text.startsWith(QStringLiteral("No se ha podido hacer la copia de seguridad")),
             qPrintable(cajas.seen().at(1).text));
    sinCambios();
}

CORVAN_WIDGET_TEST_MAIN(TestMenuImportacion)
#include "tst_legacy_menu.moc"
