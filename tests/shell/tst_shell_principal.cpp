// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its menu, the poll of the device and its pauses, the entries of the
// windows that plug in, and the two ways the program ends.
#include "Principal.h"
#include "ShellTest.h"
#include "Variables.h"
#include "Ventanas.h"

#include "ScriptedLink.h"
#include "class/LibraryState.h"
#include "corvan/CorvanComm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QMenuBar>
#include <QPushButton>

#include <memory>

using namespace corvan::shell;
using namespace corvan::testing;
using corvan::testing::installScriptedLink;
using corvan::testing::presence;
using corvan::testing::ScriptedLink;

// Drives a real Principal over a CorvanComm whose link is scripted, so the device answers what a
// test has queued and nothing more. construir() makes the link, the CorvanComm and the window in
// that order, and cargar() then starts the poll. Tests that plug in a window register it before
// construir(). Poll ticks are fired by hand instead of waiting for the timer, and cleanup() resets
// the state shared through the window register, the link factory and variables(). Ventana is made
// a metatype so that it can be a column of a data table.
Q_DECLARE_METATYPE(corvan::shell::Ventana)

namespace {

struct EntradaEsperada
{
    QString nombre;
    QString texto;   // empty: a separator
    bool visible;
};

struct MenuEsperado
{
    QString nombre;
    QString titulo;
    QList<EntradaEsperada> entradas;
};

const QList<MenuEsperado> kMenu = {
    {"mnu_archivo", "Archivo",
     {{"mnu_corvan", "Corvan", true},
      {"mnu_importar", "Importar base de datos anterior…", true},
      {"mnu_copias", "Copias de seguridad…", true},
      {"mnu_clave", "Clave de la base de datos…", true},
      {"sep0", "", true},
      {"mnu_salir", "Salir", true}}},
    {"mnu_adm", "Administración de Sistema",
     {{"mnu_lotes", "Lotes", true},
      {"mnu_barricas", "Barricas", true},
      {"sep3", "", false},
      {"mnu_usuarios", "Usuarios", false}}},
    {"mnu_config", "Programación Corvan",
     {{"mnu_descargar", "Descargar Corvan", true},
      {"sep2", "", true},
      {"mnu_barr_vacia", "Barricas Vacias", true},
      {"mnu_barr_llena", "Barricas Llenas", true},
      {"mnu_cubas", "Cubas", true},
      {"mnu_tablas_anteriores", "Tablas anteriores…", true},
      {"sep1", "", true},
      {"mnu_operadores", "Operadores", true}}},
    {"mnuRegistros", "Registros",
     {{"mnu_reg_vacias", "Barricas Vacías", true},
      {"mnu_reg_llenas", "Barricas Llenas", true},
      {"mnu_reg_cubas", "Cubas", true},
      {"sep4", "", true},
      {"mnu_informe", "Informe de sulfitado…", true},
      {"mnu_pendientes", "Pendientes de sulfitar", true}}},
};

// Every entry that opens another part's window: the window, and whether the poll pauses.
struct EntradaVentana
{
    const char* nombre;
    Ventana ventana;
    bool pausa;
};
const QList<EntradaVentana> kEntradasVentana = {
    {"mnu_corvan", Ventana::Config, false},
    {"mnu_copias", Ventana::CopiasSeguridad, false},
    {"mnu_clave", Ventana::ClaveBaseDatos, false},
    {"mnu_lotes", Ventana::AdminLotes, false},
    {"mnu_barricas", Ventana::AdminBarricas, false},
    {"mnu_descargar", Ventana::Descarga, true},
    {"mnu_barr_vacia", Ventana::ProgramarBarricaVacia, true},
    {"mnu_barr_llena", Ventana::ProgramarBarricaLlena, true},
    {"mnu_cubas", Ventana::ProgramarCuba, true},
    {"mnu_tablas_anteriores", Ventana::TablasAnteriores, true},
    {"mnu_operadores", Ventana::Operadores, false},
    {"mnu_reg_vacias", Ventana::RegistrosBarricaVacia, false},
    {"mnu_reg_llenas", Ventana::RegistrosBarricaLlena, false},
    {"mnu_reg_cubas", Ventana::RegistrosCuba, false},
    {"mnu_informe", Ventana::InformeSulfitado, false},
    {"mnu_pendientes", Ventana::Pendientes, false},
    {"mnu_about", Ventana::AcercaDe, false},
    {"mnu_importar", Ventana::ImportarBodegaAnterior, false},
};

const QString kNoDisponible =
    QStringLiteral("Esta función aún no está disponible en esta versión de Corvan.");

} // namespace

class TestPrincipal : public QObject
{
    Q_OBJECT

private:
    // A main window over a scripted link; answers holds the presence answers for the load.
    void construir(int answersAtLoad)
    {
        // Installed before CorvanComm is made, so that it talks to the script and not to a real
        // device.
        m_link = installScriptedLink();
        // With 0 answers the load finds no device; with 1 it finds the one presence() describes.
        for (int i = 0; i < answersAtLoad; ++i)
            m_link->replies.push_back(presence());
        m_corvan = std::make_unique<CorvanComm>();
        m_principal = std::make_unique<Principal>(*m_corvan);
    }
    void cargar()
    {
        // Catches the boxes of the load alone. The object ends with this call, so the number of
        // boxes is kept in a member for the test to check.
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja"));
        m_principal->cargar();
        m_cajasAlCargar = cajas.seen().size();
    }
    // Found by its object name, as are the panel and the entries; renaming one in the window makes
    // these helpers return null.
    QTimer* timer() { return m_principal->findChild<QTimer*>("Timer1"); }
    // One tick of the poll, as its timer gives it.
    void tick() { QVERIFY(QMetaObject::invokeMethod(timer(), "timeout")); }
    QString panel() { return m_principal->findChild<QLabel*>("Panel1")->text(); }
    QAction* entrada(const char* nombre) { return m_principal->findChild<QAction*>(nombre); }
    // A hidden action is disabled whatever its own state: show the hidden entries (as a
    // later version may) to see whether they are usable.
    void mostrarOcultas()
    {
        for (QAction* accion : m_principal->findChildren<QAction*>())
            accion->setVisible(true);
    }

    // A plain pointer for queuing answers and counting calls; this class does not delete it, and
    // construir() sets it again.
    ScriptedLink* m_link = nullptr;
    std::unique_ptr<CorvanComm> m_corvan;
    // Declared after m_corvan, so that the window, which was given a reference to it, is destroyed
    // first.
    std::unique_ptr<Principal> m_principal;
    int m_cajasAlCargar = 0;

private slots:
    void init() { olvidarVentanas(); }
    void cleanup()
    {
        // The window goes before the CorvanComm it was given, for its timer must not outlive what
        // it polls.
        m_principal.reset();
        m_corvan.reset();
        corvan::resetLinkFactory();
        olvidarVentanas();
        // The poll writes the device's identity there, which the next test must not inherit.
        variables() = Variables();
    }

    void menuEntriesInOrder()
    {
        construir(1);
        const QList<QAction*> arriba = m_principal->menuBar()->actions();
        QCOMPARE(arriba.size(), kMenu.size() + 1);
        for (int m = 0; m < kMenu.size(); ++m) {
            const MenuEsperado& esperado = kMenu[m];
            QMenu* menu = arriba[m]->menu();
            QVERIFY2(menu, qPrintable(esperado.nombre));
            QCOMPARE(menu->objectName(), esperado.nombre);
            QCOMPARE(menu->title(), esperado.titulo);
            const QList<QAction*> acciones = menu->actions();
            QCOMPARE(acciones.size(), esperado.entradas.size());
            for (int e = 0; e < acciones.size(); ++e) {
                const EntradaEsperada& ee = esperado.entradas[e];
                QCOMPARE(acciones[e]->objectName(), ee.nombre);
                QCOMPARE(acciones[e]->isSeparator(), ee.texto.isEmpty());
                // Captions without their mnemonic marks.
                QCOMPARE(QString(acciones[e]->text()).remove(u'&'), ee.texto);
                QCOMPARE(acciones[e]->isVisible(), ee.visible);
            }
        }
        QAction* acercaDe = arriba.last();
        QVERIFY(!acercaDe->menu());
        QCOMPARE(acercaDe->objectName(), QStringLiteral("mnu_about"));
        QCOMPARE(acercaDe->text(), QStringLiteral("Acerca de..."));
        // The About window is plugged in like every other (app/Wiring.cpp).
        QVERIFY(!acercaDe->isEnabled());
        QVERIFY(entrada("mnu_salir")->isEnabled());
    }

    void windowEntriesWaitForTheirWindow()
    {
        // No window is registered, so the entries in the table have to be disabled and carry the
        // tip.
        construir(1);
        mostrarOcultas();
        for (const EntradaVentana& e : kEntradasVentana) {
            QVERIFY2(!entrada(e.nombre)->isEnabled(), e.nombre);
            QCOMPARE(entrada(e.nombre)->statusTip(), kNoDisponible);
        }
        // The tip shows in the status bar as the pointer rests on the entry.
        m_principal->show();
        // Sends the tip to the window directly, so the test does not depend on where the pointer
        // is.
        entrada("mnu_reg_cubas")->showStatusText(m_principal.get());
        QCOMPARE(m_principal->statusBar()->currentMessage(), kNoDisponible);
        // Waits until the window is on the screen and painted, or the picture could come out
        // blank.
        QVERIFY(QTest::qWaitForWindowExposed(m_principal.get()));
        QCoreApplication::processEvents();
        savePicture(*m_principal, QStringLiteral("principal-entrada-no-disponible"));
    }

    void registeredEntryHasNoTip()
    {
        // Registered before the window is built, when the entry is given its state. The entry next
        // to it must keep its tip, which shows that registering one window does not free the
        // others.
        registrarVentana(Ventana::AdminLotes, [](Principal&) {});
        construir(1);
        QVERIFY(entrada("mnu_lotes")->isEnabled());
        QVERIFY(entrada("mnu_lotes")->statusTip().isEmpty());
        QCOMPARE(entrada("mnu_barricas")->statusTip(), kNoDisponible);
    }

    void registeredWindowOpensFromItsEntry_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<Ventana>("ventana");
        QTest::addColumn<bool>("pausa");
        for (const EntradaVentana& e : kEntradasVentana)
            QTest::newRow(e.nombre) << QString::fromLatin1(e.nombre) << e.ventana << e.pausa;
    }
    void registeredWindowOpensFromItsEntry()
    {
        QFETCH(QString, nombre);
        QFETCH(Ventana, ventana);
        QFETCH(bool, pausa);
        // Filled in by the registered function, which refers to these locals; it is called from
        // trigger() while they are alive, and cleanup() forgets it afterwards.
        int aperturas = 0;
        bool sondeoDurante = false;
        Principal* recibida = nullptr;
        registrarVentana(ventana, [&](Principal& p) {
            ++aperturas;
            recibida = &p;
            // Read while the window would be open, the one moment when a pause can be seen.
            sondeoDurante = p.findChild<QTimer*>("Timer1")->isActive();
        });
        construir(1);
        cargar();
        mostrarOcultas();

        QAction* accion = entrada(nombre.toLatin1().constData());
        QVERIFY(accion->isEnabled());
        // Counts the other entries that became usable. It must be 0: two entries tied to the same
        // window would show up here.
        const int otras = int(std::count_if(kEntradasVentana.begin(), kEntradasVentana.end(),
                                            [&](const EntradaVentana& e) {
                                                return e.nombre != nombre
                                                       && entrada(e.nombre)->isEnabled();
                                            }));
        QCOMPARE(otras, 0);

        accion->trigger();
        QCOMPARE(aperturas, 1);
        QCOMPARE(recibida, m_principal.get());
        // mnu_descargar has pausa true, so the timer must be stopped during the call; mnu_lotes
        // has false, so it must go on running.
        QCOMPARE(sondeoDurante, !pausa);
        // Whether it was paused or not, the poll runs again once the window returns.
        QVERIFY(timer()->isActive());
    }

    // Each notice has its own panel, shown while its text is not empty, read at the load and
    // after a download; a click opens its window.
    void noticesShowInTheirOwnPanels()
    {
        QString copias = QStringLiteral("La última copia fuera de este PC es del 01-dic-2026 10:00:00");
        registrarAviso(Aviso::CopiasFuera, [&copias] { return copias; });
        registrarAviso(Aviso::Pendientes, [] { return QString(); });
        int copiasAbiertas = 0;
        registrarVentana(Ventana::CopiasSeguridad, [&](Principal&) { ++copiasAbiertas; });
        registrarVentana(Ventana::Descarga, [&](Principal&) { copias.clear(); });
        construir(1);
        cargar();
        auto* panelCopias = m_principal->findChild<QPushButton*>("PanelCopias");
        auto* panelPendientes = m_principal->findChild<QPushButton*>("PanelPendientes");
        QVERIFY(panelCopias && panelPendientes);
        QVERIFY(!panelCopias->isHidden());
        QCOMPARE(panelCopias->text(), copias);
        QVERIFY(panelPendientes->isHidden());
        panelCopias->click();
        QCOMPARE(copiasAbiertas, 1);

        entrada("mnu_descargar")->trigger(); // the download made a copy off this PC
        QVERIFY(panelCopias->isHidden());
    }

    void pollTimerRunsFromTheLoad()
    {
        construir(1);
        // The timer exists from the construction but stands still until the load.
        QVERIFY(!timer()->isActive());
        cargar();
        QCOMPARE(m_cajasAlCargar, 0);
        // In milliseconds, so one poll every ten seconds.
        QCOMPARE(timer()->interval(), 10000);
        QVERIFY(timer()->isActive());
    }

    void deviceAttachedLaterShowsAtTheNextRealPoll()
    {
        construir(0);
        cargar();
        // The missing device is told once, in a box at the load; the polls that follow just change
        // the panel.
        QCOMPARE(m_cajasAlCargar, 1);
        QCOMPARE(panel(), QStringLiteral("Corvan no detectado"));

        m_link->replies.push_back(presence());   // plugged in
        // The load's error is still pending: this poll fails at once and clears it.
        tick();
        // Still the one request of the load: the first tick met the pending error and sent
        // nothing, so the queued answer is left for the next.
        QCOMPARE(m_link->count("CheckDevice"), 1);
        QCOMPARE(panel(), QStringLiteral("Corvan no detectado"));
        tick();
        QCOMPARE(m_link->count("CheckDevice"), 2);
        QCOMPARE(panel(), QStringLiteral("Corvan: 1234-56"));
        QCOMPARE(variables().identidadEquipo, QStringLiteral("1234-56"));
    }

    void unpluggedDeviceClearsItsOwnError()
    {
        construir(1);
        cargar();
        QCOMPARE(panel(), QStringLiteral("Corvan: 1234-56"));

        tick();   // no answer: unplugged
        QCOMPARE(panel(), QStringLiteral("Corvan no detectado"));
        QVERIFY(variables().identidadEquipo.isEmpty());
        // One request from the load and one from the tick that got no answer.
        QCOMPARE(m_link->count("CheckDevice"), 2);

        // Its error is cleared, so the very next poll detects again.
        m_link->replies.push_back(presence(QByteArray("\x09\x08\x07\x06\x05\x04", 6)));
        tick();
        QCOMPARE(m_link->count("CheckDevice"), 3);
        // Each byte of the queued answer gives one digit, 9 8 7 6 5 4, with a hyphen after the
        // fourth.
        QCOMPARE(panel(), QStringLiteral("Corvan: 9876-54"));
    }

    void pollSkipsWhileTheLinkIsBusy()
    {
        construir(1);
        cargar();
        QCOMPARE(panel(), QStringLiteral("Corvan: 1234-56"));

        // Another window's exchange waits for its answer when the timer fires.
        m_link->replies.push_back(presence());
        m_link->onExchange = [this] {
            // The hook removes itself first, so that an exchange started by the tick could not
            // enter it again.
            m_link->onExchange = nullptr;
            tick();
        };
        QVERIFY(m_corvan->CORVAN_DETECT());
        // One request from the load and one from this detection; the tick in between added none
        // and did not take the queued answer.
        QCOMPARE(m_link->count("CheckDevice"), 2);
        QCOMPARE(panel(), QStringLiteral("Corvan: 1234-56"));
        // The skipped poll must also leave no error behind, or the exchange under way would appear
        // to have failed.
        QCOMPARE(m_corvan->CODIGO_ERROR(), corvan::error::None);
    }

    void pausesNestAndResumeOnce()
    {
        construir(1);
        cargar();
        // The check after the inner call is the one that matters: the end of a nested pause must
        // not restart the timer while the outer pause lasts.
        m_principal->conSondeoEnPausa([&] {
            QVERIFY(!timer()->isActive());
            m_principal->conSondeoEnPausa([&] { QVERIFY(!timer()->isActive()); });
            QVERIFY(!timer()->isActive());
        });
        QVERIFY(timer()->isActive());
    }

    void salirEndsTheProgram()
    {
        construir(1);
        cargar();
        m_principal->show();
        // A zero delay fires once the event loop of exec() is running, since leaving a loop that
        // has not started would have no effect.
        QTimer::singleShot(0, entrada("mnu_salir"), &QAction::trigger);
        // Turns a program that does not end into a failed comparison, 99 against 0, instead of a
        // test that hangs.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });   // should Salir fail
        QCOMPARE(QApplication::exec(), 0);
    }

    void closingTheMainWindowEndsTheProgram()
    {
        construir(1);
        cargar();
        m_principal->show();
        // Qt ends the program by itself when the last visible window closes. With this one still
        // open that does not happen, so the main window has to end the program on its own.
        QWidget otraVentana;   // a window of the program left open
        otraVentana.show();
        QTimer::singleShot(0, m_principal.get(), &QWidget::close);
        QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QApplication::exec(), 0);
    }
};

CORVAN_WIDGET_TEST_MAIN(TestPrincipal)
#include "tst_shell_principal.moc"
