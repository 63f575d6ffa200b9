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
#include "shell/Formatos.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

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

    // A clock that drifts is set from the summary through the configuration window's own path:
    // the device then runs on the PC's time, and the summary says what the device reports.
    void theSummarysButtonSetsTheClock()
    {
        QTemporaryDir dir;
        db::Database baseDatos;
        QVERIFY(!testing::newCellar(dir, baseDatos).isEmpty());
        testing::SimRig rig;
        QVERIFY(rig.model().addGasRecord(1, 1, registroGas(125, 3, momento(2013, 1, 1, 0, 0, 0))));
        QVERIFY(rig.model().setClock(rig.model().clock().addSecs(-600)));
        registrarVentanas(baseDatos, *rig.comm);
        shell::Principal principal(*rig.comm);
        principal.cargar();

        QString antes, despues;
        bool botonVisible = false, botonActivoDespues = true;
        Vigilante v;
        v.alVerResumen = [&](Descarga& ventana) {
            auto* reloj = ventana.findChild<QLabel*>(QStringLiteral("LabelReloj"));
            auto* boton = ventana.findChild<QPushButton*>(QStringLiteral("CommandReloj"));
            QVERIFY(reloj && boton);
            antes = reloj->text();
            botonVisible = !boton->isHidden();
            boton->click();
            despues = reloj->text();
            botonActivoDespues = boton->isEnabled();
        };
        principal.findChild<QAction*>(QStringLiteral("mnu_descargar"))->trigger();

        QCOMPARE(v.resumenesVistos, 1);
        QCOMPARE(antes, QStringLiteral("El reloj de Corvan va 10 minutos atrasado"));
        QVERIFY(botonVisible);
        QVERIFY(!botonActivoDespues);
        const QDateTime local = QDateTime::currentDateTime();
        const QDateTime pc(local.date(), local.time(), Qt::UTC);
        QVERIFY2(std::abs(rig.model().clock().secsTo(pc)) <= 2, qPrintable(rig.model().clock().toString()));
        // The device's clock stands still in this rig: what it reports is what the summary shows.
        QCOMPARE(despues, QStringLiteral("Reloj de Corvan: ") + shell::textoFechaHora(rig.model().clock()));
        // The PC's clock ran on from the set-up to the read.
        const int desfase = testing::scalar(baseDatos, QStringLiteral("SELECT DesfaseReloj FROM Descargas")).toInt();
        QVERIFY2(desfase <= -600 && desfase >= -603, qPrintable(QString::number(desfase)));
    }

    // The status bar keeps the log's figure of the newest download, across a restart, until a
    // download finds it below 80 %.
    void theStatusBarKeepsTheLogsFigureUntilTheNextDownload()
    {
        QTemporaryDir dir;
        db::Database baseDatos;
        QVERIFY(!testing::newCellar(dir, baseDatos).isEmpty());
        testing::SimRig rig;
        for (int i = 0; i < 850; ++i)
            QVERIFY(rig.model().addGasRecord(4, 1, registroGas(50, 0, momento(2013, 1, 1, 0, 0, 0).addSecs(i))));
        const QString aviso =
            QStringLiteral("El registro de Corvan estaba al 84 % en la última descarga: descárguelo más a menudo");
        const auto panelDe = [](shell::Principal& p) { return p.findChild<QPushButton*>(QStringLiteral("PanelOcupacion")); };
        {
            registrarVentanas(baseDatos, *rig.comm);
            shell::Principal principal(*rig.comm);
            principal.cargar();
            QVERIFY(panelDe(principal) && panelDe(principal)->isHidden());
            Vigilante v;
            principal.findChild<QAction*>(QStringLiteral("mnu_descargar"))->trigger();
            QCOMPARE(v.resumenesVistos, 1);
            QCOMPARE(v.cajas.seen().size(), 1);   // the new device's notice: no box below 95 %
            QVERIFY(!panelDe(principal)->isHidden());
            QCOMPARE(panelDe(principal)->text(), aviso);
        }
        shell::olvidarVentanas();
        registrarVentanas(baseDatos, *rig.comm);
        shell::Principal otra(*rig.comm);
        otra.cargar();
        QVERIFY(!panelDe(otra)->isHidden());
        QCOMPARE(panelDe(otra)->text(), aviso);

        // The log was cleared: the next download finds it empty.
        Vigilante v;
        otra.findChild<QAction*>(QStringLiteral("mnu_descargar"))->trigger();
        QCOMPARE(v.resumenesVistos, 1);
        QVERIFY(panelDe(otra)->isHidden());
    }

private:
    testing::IsolatedSettings m_ajustes;
};

QTEST_MAIN(TestMenuDescarga)
#include "tst_menudescarga.moc"
