// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and poll against the virtual Corvan: the identity the device reports, an unplugged
// device, and the same device plugged back in; in process, and over a pseudo-terminal with
// corvan-sim, the real serial component and its framing.
#include "ajustes/Ajustes.h"
#include "Arranque.h"
#include "Principal.h"
#include "ShellTest.h"
#include "SimProcess.h"
#include "Variables.h"

#include "class/LibraryState.h"
#include "exchange/LinkSettings.h"
#include "sim/SimLink.h"
#include "sim/VirtualDevice.h"

#include <QLabel>

#include <memory>

using namespace corvan::shell;
using namespace corvan::testing;

class TestSimulador : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_datos;
    std::shared_ptr<corvan::sim::VirtualDevice> m_equipo;

    // Every link the factory makes is new but talks to the same device, so faults and identity set
    // by a test hold for links opened later. The factory keeps its own shared pointer to that
    // device.
    void conectarEquipo()
    {
        m_equipo = std::make_shared<corvan::sim::VirtualDevice>();
        // Six digits, one per element: the label shows the first four, a dash and the last two,
        // here 4321-09.
        QVERIFY(m_equipo->model().setIdentity({4, 3, 2, 1, 0, 9}));
        auto equipo = m_equipo;
        corvan::setLinkFactory([equipo] { return std::make_unique<corvan::sim::SimLink>(equipo); });
    }
    static QString panel(Principal* p) { return p->findChild<QLabel*>("Panel1")->text(); }
    // Emits the timer's signal directly, so its slots have run by the time this returns and the
    // label can be read on the next line.
    static void tick(Principal* p)
    {
        QVERIFY(QMetaObject::invokeMethod(p->findChild<QTimer*>("Timer1"), "timeout"));
    }

private slots:
    void initTestCase()
    {
        olvidarAjustes();
        nuevaBodega(m_datos);
        ajustar(corvan::ajustes::kCarpetaDatos, m_datos.path());
    }
    void cleanup() { corvan::resetLinkFactory(); }

    void identityOfTheDeviceThenUnpluggedThenBack()
    {
        conectarEquipo();
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja"));
        Programa programa;
        QVERIFY(programa.iniciar());
        QVERIFY(cajas.seen().isEmpty());
        Principal* principal = programa.principal();
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 4321-09"));

        corvan::sim::FaultRule desenchufado;
        desenchufado.kind = corvan::sim::FaultKind::Disconnect;
        m_equipo->faults().add(desenchufado);
        tick(principal);
        QCOMPARE(panel(principal), QStringLiteral("Corvan no detectado"));
        QVERIFY(variables().identidadEquipo.isEmpty());
        QVERIFY(!m_equipo->connected());

        // The rule goes before the reconnection, since a rule still in place could cut the device
        // off again.
        m_equipo->faults().clear();
        m_equipo->reconnect();
        tick(principal);   // the failed poll cleared its error: this one detects
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 4321-09"));
        QCOMPARE(variables().identidadEquipo, QStringLiteral("4321-09"));
    }

    void overThePseudoTerminal()
    {
        corvan::testing::SimProcess sim;
        QVERIFY2(sim.start(R"({"identity": "2468-13"})"), qPrintable(sim.errorText()));
        sim.configurePort();
        MessageBoxes cajas;
        Programa programa;
        QVERIFY(programa.iniciar());
        QVERIFY(cajas.seen().isEmpty());
        Principal* principal = programa.principal();
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 2468-13"));

        sim.stop();
        tick(principal);
        QCOMPARE(panel(principal), QStringLiteral("Corvan no detectado"));

        // The second run reports another identity, 14 instead of 13 at the end, so the label
        // cannot pass with a value left from the first. The port is not configured again.
        QVERIFY2(sim.start(R"({"identity": "2468-14"})"), qPrintable(sim.errorText()));
        tick(principal);
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 2468-14"));
        QVERIFY(cajas.seen().isEmpty());
        // The settings are forgotten only once, in initTestCase, so the simulator's port would
        // otherwise stay set for the next test.
        ajustar(corvan::settings::kPortKey, QStringLiteral("auto"));
    }

    void noDeviceAtStartThenPluggedIn()
    {
        conectarEquipo();
        corvan::sim::FaultRule ausente;
        ausente.kind = corvan::sim::FaultKind::Disconnect;
        // Added before the program exists, so that its very first detection fails.
        m_equipo->faults().add(ausente);

        MessageBoxes cajas;

        cajas.pictureEach(QStringLiteral("caja"));
        Programa programa;
        // A missing device gives a warning and start-up still succeeds, unlike a database that
        // cannot be opened.
        QVERIFY(programa.iniciar());
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Conexión Corvan"));
        Principal* principal = programa.principal();
        QCOMPARE(panel(principal), QStringLiteral("Corvan no detectado"));

        m_equipo->faults().clear();
        m_equipo->reconnect();
        // Counted after the reconnection, so the comparison covers the next tick alone.
        const int antes = m_equipo->exchanges();
        tick(principal);   // clears the error the start-up left pending, without an exchange
        QCOMPARE(m_equipo->exchanges(), antes);
        QCOMPARE(panel(principal), QStringLiteral("Corvan no detectado"));
        tick(principal);
        QCOMPARE(panel(principal), QStringLiteral("Corvan: 4321-09"));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestSimulador)
#include "tst_shell_simulador.moc"
