// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the start-up window, the database opened once, the device link object, the main
// window with its first detection; and a database that cannot be opened.
#include "ajustes/Ajustes.h"
#include "Arranque.h"
#include "Bloqueo.h"
#include "Inicial.h"
#include "Principal.h"
#include "CellarFixture.h"
#include "ShellTest.h"
#include "Variables.h"

#include "ScriptedLink.h"
#include "class/LibraryState.h"
#include "corvan/CorvanComm.h"
#include "backup/Copias.h"
#include "db/BloqueoBodega.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "exchange/PortProblem.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QScreen>

using namespace corvan::shell;
using namespace corvan::testing;
using corvan::testing::installScriptedLink;
using corvan::testing::presence;

namespace {

// Runs the program's start-up with a scripted device link and checks its windows, message boxes,
// shared variables and exit status. init() clears the settings and the link problem, removes the
// database and points the data folder at m_datos, so a test that needs a cellar makes it itself.
// The link and the box helper are set up before Programa::iniciar() or ejecutar(), because
// detection and boxes happen inside those calls. Windows are found by object name among the
// visible top-level ones, which also shows when one has gone.
QWidget* ventanaVisible(const QString& nombre)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == nombre && w->isVisible())
            return w;
    return nullptr;
}

QString panel(Principal* principal)
{
    return principal->findChild<QLabel*>(QStringLiteral("Panel1"))->text();
}

// Two tests share this text: one expects it alone, the other with the port's problem after it.
const QString kSinEquipo = QStringLiteral(
    "No se ha encontrado un equipo Corvan conectado al computador. Solo tendrá acceso a las "
    "funciones que no requieren conexión a Corvan.");

// A Qt message handler is a plain function without captures, so what it collects has to live
// outside the test.
QStringList mensajes;
void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& mensaje)
{
    mensajes << mensaje;
}

} // namespace

class TestArranque : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        olvidarAjustes();
        corvan::clearLinkProblem();
        QVERIFY(m_datos.isValid());
        QFile::remove(m_datos.filePath("Corvan.db"));
        ajustar(corvan::ajustes::kCarpetaDatos, m_datos.path());
    }
    void cleanup() { corvan::resetLinkFactory(); }

    void startsWithDeviceAttached()
    {
        const QString ruta = nuevaBodega(m_datos);
        auto* link = installScriptedLink();
        // A single answer is queued, enough for the one CheckDevice that start-up is expected to
        // send.
        link->replies.push_back(presence());
        bool inicialDuranteDeteccion = false;
        // Looks for the start-up window at the moment of the exchange, because it has already gone
        // when iniciar() returns.
        link->onExchange = [&] { inicialDuranteDeteccion = ventanaVisible("Inicial") != nullptr; };

        MessageBoxes cajas;

        cajas.pictureEach(QStringLiteral("caja"));
        Programa programa;
        QVERIFY(programa.iniciar());

        // With a device attached, start-up must not ask or tell the user anything.
        QVERIFY(cajas.seen().isEmpty());
        QCOMPARE(link->count("CheckDevice"), 1);
        QVERIFY2(inicialDuranteDeteccion, "the main window loads while the start-up window shows");
        QVERIFY(!ventanaVisible("Inicial"));
        Principal* principal = programa.principal();
        QVERIFY(principal->isVisible());
        QCOMPARE(principal->windowTitle(), QStringLiteral("Software Corvan"));
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 1234-56"));

        const Variables& v = variables();
        QCOMPARE(v.identidadEquipo, QStringLiteral("1234-56"));
        QCOMPARE(v.idioma, idioma::Espanol);
        QCOMPARE(v.carpetaAplicacion, QCoreApplication::applicationDirPath() + '/');
        // QTemporaryDir gives its path without a final separator; the program keeps its folders
        // with one.
        QCOMPARE(v.carpetaDatos, m_datos.path() + '/');
        QCOMPARE(v.nombreBaseDatos, QStringLiteral("Corvan.db"));
        QVERIFY(v.baseDatos && v.baseDatos->isOpen());
        QCOMPARE(v.baseDatos->path(), ruta);
        QVERIFY(v.corvan);
        savePicture(*principal, QStringLiteral("principal-con-equipo"));
    }

    // The lock corvan-descarga looks at: held from start-up until the program ends.
    void holdsItsLockWhileItRuns()
    {
        nuevaBodega(m_datos);
        auto* link = installScriptedLink();
        link->replies.push_back(presence());
        MessageBoxes cajas;
        {
            // The inner block ends the program's life, and with it the lock, before the last
            // Bloqueo tries to take it.
            Programa programa;
            QVERIFY(programa.iniciar());
            // A second Bloqueo is refused even within the same process, and ocupado() then tells
            // that the lock is held.
            Bloqueo otro;
            QVERIFY(!otro.tomar());
            QVERIFY(otro.ocupado());
        }
        Bloqueo despues;
        QVERIFY(despues.tomar());
    }

    // A second program of the same session says that Corvan is open and ends, before it
    // touches the cellar or the device.
    void aSecondProgramEndsAtOnce()
    {
        nuevaBodega(m_datos);
        auto* link = installScriptedLink();
        link->replies.push_back(presence());
        MessageBoxes cajas;
        Programa primero;
        QVERIFY(primero.iniciar());
        QVERIFY(cajas.seen().isEmpty());

        Programa segundo;
        QVERIFY(!segundo.iniciar());
        QCOMPARE(segundo.estadoSalida(), Programa::kSalidaYaAbierto);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().text, QStringLiteral("Corvan ya está abierto en esta sesión: use esa ventana."));
        QCOMPARE(link->count("CheckDevice"), 1); // the first program's detection only
        QVERIFY(primero.principal()->isVisible());
    }

    // A cellar of an earlier version, with data, is updated at start-up: after a copy of it, and
    // every value kept. While another process has it open, it is not touched.
    void anOlderCellarIsUpdatedAfterACopy_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("enUso");
        QTest::newRow("version 1, nobody else has it") << 1 << false;
        QTest::newRow("version 2, nobody else has it") << 2 << false;
        QTest::newRow("version 1, another process has it open") << 1 << true;
    }
    void anOlderCellarIsUpdatedAfterACopy()
    {
        QFETCH(int, version);
        QFETCH(bool, enUso);
        QDir(m_datos.filePath(QStringLiteral("copias"))).removeRecursively();
        const QString ruta = nuevaBodega(m_datos);
        {
            corvan::db::Database vieja;
            QVERIFY(vieja.open(ruta, QString::fromLatin1(corvan::db::kDefaultKey)));
            QVERIFY(bajarAVersion(vieja, version));
            for (const char* sql : {"INSERT INTO Equipos (SerieCorvan) VALUES ('4711-08')",
                                    "INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (1, '2012-10-05 07:30:00')",
                                    "INSERT INTO DetalleLotes (ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote) "
                                    "VALUES (1, 12.5, 3, '2012-10-05 07:31:00', 2, 'AÑADA''09')"})
                QVERIFY2(vieja.exec(QString::fromUtf8(sql)), sql);
            if (version >= 2)
                QVERIFY(vieja.exec(QStringLiteral("INSERT INTO DescargasSinBorrar (ID_Descarga) VALUES (1)")));
        }
        QProcess otro;
        if (enUso) {
            otro.start(QStringLiteral("flock"), {QStringLiteral("--shared"), QStringLiteral("--no-fork"),
                                                 corvan::db::rutaBloqueoBodega(ruta), QStringLiteral("sleep"),
                                                 QStringLiteral("30")});
            QVERIFY(otro.waitForStarted());
            QTRY_VERIFY(!corvan::db::textoTitulares(ruta).isEmpty());
        }
        installScriptedLink()->replies.push_back(presence());
        MessageBoxes cajas;
        {
            Programa programa;
            const bool iniciado = programa.iniciar();
            QVERIFY2(iniciado == !enUso, qPrintable(cajas.texts().join(QLatin1Char('|'))));
        }
        otro.kill();
        otro.waitForFinished();

        corvan::db::Database leida;
        QVERIFY(leida.open(ruta, QString::fromLatin1(corvan::db::kDefaultKey)));
        const QString copias = m_datos.filePath(QStringLiteral("copias/"));
        if (enUso) {
            QCOMPARE(cajas.seen().size(), 1);
            QVERIFY2(cajas.seen().first().text.contains(QStringLiteral("hay que actualizarla, pero está en uso")),
                     qPrintable(cajas.seen().first().text));
            QVERIFY(cajas.seen().first().text.contains(QStringLiteral("(sleep)")));
            QCOMPARE(scalar(leida, QStringLiteral("PRAGMA user_version")), QString::number(version));
            QVERIFY(corvan::backup::listarCopias(copias).isEmpty());
            return;
        }
        QCOMPARE(scalar(leida, QStringLiteral("PRAGMA user_version")), QString::number(corvan::db::kSchemaVersion));
        QCOMPARE(scalar(leida, QStringLiteral("SELECT Usuario FROM DatosPropietario WHERE ID = 0")),
                 QString::number(corvan::db::kSchemaVersion));
        QVERIFY2(corvan::db::checkSchema(leida), qPrintable(leida.lastError().toString()));
        QCOMPARE(scalar(leida, QStringLiteral("SELECT count(*) FROM DescargasSinBorrar")),
                 QString::number(version >= 2 ? 1 : 0));
        QCOMPARE(scalar(leida, QStringLiteral("SELECT count(*) FROM TablasGuardadas")), QStringLiteral("0"));
        QCOMPARE(scalar(leida, QStringLiteral("SELECT SerieCorvan || '|' || ID FROM Equipos")), QStringLiteral("4711-08|1"));
        // The download keeps its values; what it could not know before is empty.
        QCOMPARE(scalar(leida, QStringLiteral("SELECT ID_Equipo || '|' || Fecha || '|' || "
                                              "(OcupacionMaxima IS NULL) || (DesfaseReloj IS NULL) || "
                                              "(PC IS NULL) || (UsuarioPC IS NULL) FROM Descargas")),
                 QStringLiteral("1|2012-10-05 07:30:00|1111"));
        QCOMPARE(scalar(leida, QStringLiteral("SELECT ID_Descarga || '|' || Dosis || '|' || ID_Op || '|' || Fecha || '|' "
                                              "|| Modo || '|' || Lote FROM DetalleLotes")),
                 QStringLiteral("1|12.5|3|2012-10-05 07:31:00|2|AÑADA'09"));
        // The copy before the update is of the earlier version, and holds the download.
        const QList<corvan::backup::Copia> hechas = corvan::backup::listarCopias(copias);
        const auto antes = std::find_if(hechas.begin(), hechas.end(), [](const corvan::backup::Copia& c) {
            return c.accion == QStringLiteral("Actualización de la base de datos");
        });
        QVERIFY(antes != hechas.end());
        QCOMPARE(antes->contenido.descargas, 1);
        corvan::db::Database copia;
        QVERIFY(copia.open(antes->ruta, QString::fromLatin1(corvan::db::kDefaultKey)));
        QCOMPARE(scalar(copia, QStringLiteral("PRAGMA user_version")), QString::number(version));
    }

    // The program holds its cellar's lock shared: a restore elsewhere is refused while it runs.
    void holdsTheCellarsLockWhileItRuns()
    {
        const QString ruta = nuevaBodega(m_datos);
        auto* link = installScriptedLink();
        link->replies.push_back(presence());
        MessageBoxes cajas;
        {
            Programa programa;
            QVERIFY(programa.iniciar());
            QVERIFY(corvan::db::bloqueadaPorEsteProceso(ruta));
        }
        QVERIFY(!corvan::db::bloqueadaPorEsteProceso(ruta));
    }

    void startsWithoutDevice()
    {
        nuevaBodega(m_datos);
        installScriptedLink();   // no answers: no device

        MessageBoxes cajas;

        cajas.pictureEach(QStringLiteral("caja"));
        // The main window loads before it shows: its box opens over the start-up window.
        QRect sobre;
        QPoint centroCaja;
        // Positions are taken while the box is open, since both windows are gone when iniciar()
        // returns. If no start-up window is visible, sobre stays an invalid QRect and the check
        // after start-up fails.
        cajas.onBox = [&](QMessageBox& caja, const SeenBox&) {
            if (QWidget* inicial = ventanaVisible("Inicial"))
                sobre = inicial->frameGeometry();
            centroCaja = caja.frameGeometry().center();
        };
        Programa programa;
        QVERIFY(programa.iniciar());
        QVERIFY2(sobre.isValid(), "the start-up window was not on screen with the box");
        // manhattanLength() adds the distances across and down: 25 and 10 give 35 and pass, 25 and
        // 20 give 45 and fail. The margin allows for small differences in placing the box.
        QVERIFY2((centroCaja - sobre.center()).manhattanLength() <= 40,
                 qPrintable(QStringLiteral("box centre %1,%2, start-up window centre %3,%4")
                                .arg(centroCaja.x()).arg(centroCaja.y())
                                .arg(sobre.center().x()).arg(sobre.center().y())));

        QCOMPARE(cajas.seen().size(), 1);
        const auto& caja = cajas.seen().first();
        QCOMPARE(caja.title, QStringLiteral("Conexión Corvan"));
        // An exact match: with no link problem recorded, nothing may follow the standard text.
        QCOMPARE(caja.text, kSinEquipo);
        QCOMPARE(caja.icon, QMessageBox::Information);
        QCOMPARE(caja.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(panel(programa.principal()), QStringLiteral("Corvan no detectado"));
        QVERIFY(variables().identidadEquipo.isEmpty());
        // The failed detection's error is left for the first poll to clear.
        QCOMPARE(variables().corvan->CODIGO_ERROR(), corvan::error::Communication);
        savePicture(*programa.principal(), QStringLiteral("principal-sin-equipo"));
    }

    void noDeviceBoxTellsWhyThePortWouldNotOpen()
    {
        nuevaBodega(m_datos);
        auto* link = installScriptedLink();
        const QString problema =
            QStringLiteral("No tiene permiso para abrir /dev/ttyUSB0: su usuario debe pertenecer "
                           "al grupo «dialout».");
        // The problem is recorded during the exchange, as when a port refuses to open while the
        // device is being looked for. The box must then read it after the detection and not
        // before.
        link->onExchange = [&] { corvan::setLinkProblem(problema); };

        MessageBoxes cajas;

        cajas.pictureEach(QStringLiteral("caja"));
        Programa programa;
        QVERIFY(programa.iniciar());
        QCOMPARE(cajas.seen().size(), 1);
        // The reason comes after the standard text, with one blank line between them.
        QCOMPARE(cajas.seen().first().text, kSinEquipo + QStringLiteral("\n\n") + problema);
    }

    void databaseThatCannotBeOpenedEndsTheProgram_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("missing file") << "falta";
        QTest::newRow("not a database") << "basura";
        QTest::newRow("database with another password") << "otraClave";
        QTest::newRow("setting with a wrong password") << "claveMala";
        QTest::newRow("database without the cellar's tables") << "sinTablas";
    }
    void databaseThatCannotBeOpenedEndsTheProgram()
    {
        QFETCH(QString, caso);
        const QString ruta = m_datos.filePath("Corvan.db");
        QString claveUsada = QStringLiteral("quorex");
        if (caso == "basura") {
            QFile archivo(ruta);
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            archivo.write(QByteArray(4096, 'x'));
        } else if (caso == "otraClave") {
            nuevaBodega(m_datos, QStringLiteral("otra"));
        } else if (caso == "claveMala") {
            nuevaBodega(m_datos);
            claveUsada = QStringLiteral("mala-clave-7");
            ajustar(corvan::ajustes::kClave, claveUsada);
        } else if (caso == "sinTablas") {
            corvan::db::Database vacia;
            QVERIFY(vacia.create(ruta, claveUsada));
            QVERIFY(vacia.exec(QStringLiteral("CREATE TABLE Otra (x INTEGER)")));
        }
        const QByteArray antes = fileBytes(ruta);

        // What the engine says about this file and password.
        corvan::db::Database prueba;
        QVERIFY(!corvan::db::openCellar(prueba, ruta, claveUsada));
        const QString motivo = prueba.lastError().toString();

        installScriptedLink();
        mensajes.clear();
        const auto anterior = qInstallMessageHandler(guardarMensaje);
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja"));
        const int estado = ejecutar({});
        qInstallMessageHandler(anterior);

        QCOMPARE(estado, Programa::kSalidaSinBaseDatos);
        QVERIFY(estado != 0);
        QCOMPARE(cajas.seen().size(), 1);
        const auto& caja = cajas.seen().first();
        QCOMPARE(caja.icon, QMessageBox::Critical);
        QCOMPARE(caja.title, QStringLiteral("Base de datos de Corvan"));
        QVERIFY2(caja.text.contains(ruta), qPrintable(caja.text));
        QVERIFY2(caja.text.contains(motivo), qPrintable(caja.text + " / " + motivo));
        QVERIFY(!caja.text.contains(claveUsada));
        for (const QString& m : std::as_const(mensajes))
            QVERIFY2(!m.contains(claveUsada), qPrintable(m));

        QVERIFY(!ventanaVisible("Principal"));
        QVERIFY(!ventanaVisible("Inicial"));
        QVERIFY(!variables().baseDatos);
        // Nothing was created or changed in its place.
        QCOMPARE(QFile::exists(ruta), caso != "falta");
        QCOMPARE(fileBytes(ruta), antes);
    }

    void startUpWindow()
    {
        Inicial inicial;
        QVERIFY(inicial.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(inicial.windowTitle().isEmpty());
        auto* etiqueta = inicial.findChild<QLabel*>("Label1");
        QCOMPARE(etiqueta->text(), QStringLiteral("Cargando/Loading......"));
        QVERIFY(!inicial.findChild<QLabel*>("Image1")->pixmap().isNull());
        auto* timer = inicial.findChild<QTimer*>("Timer1");
        QCOMPARE(timer->interval(), 1000);
        // The wait must not begin when the window is built, but when it is shown.
        QVERIFY(!timer->isActive());

        QElapsedTimer reloj;
        reloj.start();
        inicial.mostrarYEsperar();
        // Less than the full 1000 ms is accepted because Qt's default coarse timers may fire up to
        // 5% early, at about 950 ms.
        QVERIFY(reloj.elapsed() >= 900);
        QVERIFY(inicial.esperaCumplida());
        // The wait ends without hiding the window, so it can stay on screen while the main window
        // loads.
        QVERIFY(inicial.isVisible());
        const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
        // Halving odd sizes can move a centre by one pixel each way, so a sum of 2 is allowed.
        QVERIFY((inicial.frameGeometry().center() - pantalla.center()).manhattanLength() <= 2);
        QCOMPARE(etiqueta->text(), QStringLiteral("Cargando/Loading......"));
        savePicture(inicial, QStringLiteral("inicial"));
    }

    void languageChange_data()
    {
        QTest::addColumn<int>("idioma");
        QTest::addColumn<QString>("texto");
        QTest::newRow("English") << 2 << "Loading...";
        QTest::newRow("Spanish") << 1 << "Cargando/Loading......";
        // A code that is neither language falls back to the bilingual text and does not leave the
        // label empty.
        QTest::newRow("unknown code") << 7 << "Cargando/Loading......";
    }
    void languageChange()
    {
        QFETCH(int, idioma);
        QFETCH(QString, texto);
        Inicial inicial;
        // Set before CambioIdioma(), which takes no argument and goes by the shared variable.
        variables().idioma = std::int16_t(idioma);
        inicial.CambioIdioma();
        QCOMPARE(inicial.findChild<QLabel*>("Label1")->text(), texto);
        if (idioma == 2)
            savePicture(inicial, QStringLiteral("inicial-ingles"));
        // init() does not reset the variables here, so Spanish is put back for the tests that
        // follow. The name before :: is looked up among namespaces and types, so the local int
        // called idioma does not get in the way.
        variables().idioma = idioma::Espanol;
    }

private:
    // Gives no bytes when the file cannot be opened, which lets the missing-file case go through
    // the same comparison as the others.
    static QByteArray fileBytes(const QString& ruta)
    {
        QFile archivo(ruta);
        return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
    }

    // The folder lasts for the whole run, so the tests share one path and rely on init() to remove
    // the database from it.
    QTemporaryDir m_datos;
};

CORVAN_WIDGET_TEST_MAIN(TestArranque)
#include "tst_shell_arranque.moc"
