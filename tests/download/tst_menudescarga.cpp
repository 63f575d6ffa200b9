// SPDX-License-Identifier: GPL-3.0-or-later
// "Descargar Corvan" in the main menu opens the download window modally over the main window,
// on the program's device link object and cellar database, with the device poll paused for
// the whole visit and resumed afterwards.
#include "CellarFixture.h"
#include "PruebaDescarga.h"

#include "download/Descarga.h"
#include "Wiring.h"

#include "../progress/SimRig.h"
#include "SimProcess.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <QAction>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

// Runs the menu entry end to end against a simulated device that holds one record. The main window
// is built on the simulator's link object and a fresh cellar, and then the entry is triggered. A
// callback samples the poll timer, the modality and the status text while the download window
// shows its summary. The checks after the trigger compare those samples with the state left
// behind.
class TestMenuDescarga : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }
    void cleanup()
    {
        // Qt Test runs cleanup() even when a failed QVERIFY has left the test early.
        shell::olvidarVentanas();
    }

    void theMenuEntryDownloadsWithThePollPaused()
    {
        QTemporaryDir dir;
        db::Database baseDatos;
        QVERIFY(!testing::newCellar(dir, baseDatos).isEmpty());
        testing::SimRig rig;
        // Mode 1 with storage 2 is counted in summary cell 4 * 1 + 2 = 6 and stored in
        // DetalleLotes, both checked below.
        QVERIFY(rig.model().addGasRecord(1, 2, registroGas(125, 3, momento(2013, 1, 1, 0, 0, 0), QStringLiteral("0000LOTE01"))));
        registrarVentanas(baseDatos, *rig.comm);

        shell::Principal principal(*rig.comm);
        principal.cargar();
        auto* sondeo = principal.findChild<QTimer*>(QStringLiteral("Timer1"));
        auto* estado = principal.findChild<QLabel*>(QStringLiteral("Panel1"));
        QVERIFY(sondeo && sondeo->isActive());
        const QString estadoAntes = estado->text();
        QCOMPARE(estadoAntes, QStringLiteral("Corvan: 1000-01"));

        QAction* entrada = principal.findChild<QAction*>(QStringLiteral("mnu_descargar"));
        // Triggering a disabled action does nothing, so this is ruled out first.
        QVERIFY(entrada && entrada->isEnabled());
        // Each starting value is the opposite of what is expected, so a callback that never runs
        // fails the checks.
        bool sondeoDurante = true;
        bool modalSobrePrincipal = false;
        QString estadoDurante;
        Vigilante v;
        v.alVerResumen = [&](Descarga& ventana) {
            sondeoDurante = sondeo->isActive();
            modalSobrePrincipal = ventana.isModal() && ventana.parentWidget() == &principal;
            estadoDurante = estado->text();
        };
        entrada->trigger();

        QCOMPARE(v.resumenesVistos, 1);
        QCOMPARE(v.resumen.at(6), QStringLiteral("1"));   // Barrica Llena / Lotes
        QVERIFY(!sondeoDurante);
        QVERIFY(modalSobrePrincipal);
        QCOMPARE(estadoDurante, estadoAntes);
        QVERIFY(sondeo->isActive());
        QCOMPARE(testing::countRows(baseDatos, QStringLiteral("DetalleLotes")), 1);
        QCOMPARE(registrosEnEquipo(rig.model()), 0);
        // The window must be destroyed by now, not just hidden, or it would still be found as a
        // child.
        QVERIFY(!principal.findChild<Descarga*>());
    }

private:
    testing::IsolatedSettings m_ajustes;
};

QTEST_MAIN(TestMenuDescarga)
#include "tst_menudescarga.moc"
