// SPDX-License-Identifier: GPL-3.0-or-later
// The programming entries of the main menu over the in-process simulator: the dose programming
// window opens without blocking, with the poll paused while it opens and running again once it
// shows; the general configuration and operators windows are modal and leave the poll running.
#include "PruebaProgramacion.h"

#include "Wiring.h"
#include "programming/Config.h"
#include "programming/ConfiguraCorvan.h"
#include "programming/Operadores.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <QAction>
#include <QtTest>

using namespace corvan;
using namespace corvan::testing;

class TestMenuProgramacion : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { shell::olvidarVentanas(); }

    void entradasYSondeo()
    {
        Banco banco;
        QVERIFY(banco.bodega.abierta());
        registrarVentanas(banco.bodega.db, *banco.rig.comm);
        shell::Principal principal(*banco.rig.comm);
        principal.cargar();
        auto* sondeo = principal.findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(sondeo->isActive());
        // Whether the poll ran at each device request of these commands.
        QList<bool> sondeoEn37, sondeoEn22, sondeoEn24;
        const auto vigilar = [&](std::uint8_t comando, QList<bool>& donde) {
            sim::RequestMatch m;
            m.command = comando;
            banco.rig.link->addHook(m, [&donde, sondeo](const auto&) { donde << sondeo->isActive(); });
        };
        vigilar(37, sondeoEn37);
        vigilar(22, sondeoEn22);
        vigilar(24, sondeoEn24);

        for (const char* entrada : {"mnu_barr_vacia", "mnu_barr_llena", "mnu_cubas"}) {
            QAction* a = principal.findChild<QAction*>(QString::fromLatin1(entrada));
            QVERIFY(a->isVisible() && a->isEnabled());
            a->trigger();
            auto* v = principal.findChild<programming::ConfiguraCorvan*>();
            QVERIFY(v && v->isVisible() && !v->isModal());
            QVERIFY(sondeo->isActive());
        }
        // Read at the opening and at each switch of mode, with the poll paused.
        QCOMPARE(sondeoEn37, (QList<bool>{false, false, false}));
        QCOMPARE(principal.findChild<programming::ConfiguraCorvan*>()->windowTitle(), QStringLiteral("Cubas"));
        control<QPushButton>(*principal.findChild<programming::ConfiguraCorvan*>(), "Command5")->click();
        QTRY_VERIFY(!principal.findChild<programming::ConfiguraCorvan*>());

        bool modal = false;
        alAbrirse<programming::Config>("Command2", [&](programming::Config& c) { modal = c.isModal(); });
        principal.findChild<QAction*>(QStringLiteral("mnu_corvan"))->trigger();
        QVERIFY(modal);
        QCOMPARE(sondeoEn22, QList<bool>{true});

        modal = false;
        QAction* operadores = principal.findChild<QAction*>(QStringLiteral("mnu_operadores"));
        QVERIFY(operadores->isVisible() && operadores->isEnabled());
        alAbrirse<programming::Operadores>("Command1", [&](programming::Operadores& o) { modal = o.isModal(); });
        operadores->trigger();
        QVERIFY(modal);
        QCOMPARE(sondeoEn24, QList<bool>{true});
    }
};

CORVAN_WIDGET_TEST_MAIN(TestMenuProgramacion)
#include "tst_menuprogramacion.moc"
