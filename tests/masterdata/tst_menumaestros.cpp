// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu's entries "Lotes" and "Barricas" open the two windows, modally, on the
// cellar database the program wires them to, and unload them when they close.
#include "PruebaMaestros.h"

#include "Wiring.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <corvan/CorvanComm.h>

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace corvan;
using namespace corvan::testing;

// Drives the main menu as a user would and looks at what its entries open. Each data row gives the
// object name of a menu action, that of the dialog it must open, and the code expected in the
// first cell of the dialog's grid. The test stores one lot and one barrel, registers the windows
// on that database and triggers the action, while a timer queued beforehand inspects and closes
// the dialog from inside its modal loop.
class TestMenuMaestros : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Runs after each data row, so the next row registers its windows against its own database
        // and not on top of the previous ones.
        shell::olvidarVentanas();
    }

    void entradaAbreSuVentana_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("Lotes") << "mnu_lotes" << "AdminLotes" << "00000000L1";
        QTest::newRow("Barricas") << "mnu_barricas" << "AdminBarricas" << "0000000001";
    }

    void entradaAbreSuVentana()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, ventana);
        QFETCH(QString, codigo);

        Bodega bodega;
        QVERIFY(bodega.abierta());
        std::int64_t id = 0;
        QVERIFY(db::insertLote(bodega.db, QStringLiteral("00000000L1"), 4, id));
        QVERIFY(db::insertBarrica(bodega.db, QStringLiteral("0000000001"), id));
        CorvanComm corvan;
        registrarVentanas(bodega.db, corvan);
        shell::Principal principal(corvan);
        QAction* accion = principal.findChild<QAction*>(entrada);
        QVERIFY(accion);
        QVERIFY(accion->isEnabled());

        bool vista = false;
        QString primerCodigo;
        // Must be queued before trigger(), which does not return while the modal dialog is open;
        // the dialog's own event loop fires the timer. The findings go into locals because a
        // QVERIFY in here would only leave the lambda.
        QTimer::singleShot(0, [&] {
            auto* dialogo = principal.findChild<QDialog*>(ventana);
            // With no dialog, vista stays false and the check after trigger() fails.
            if (!dialogo)
                return;
            vista = dialogo->isVisible() && dialogo->isModal();
            const QAbstractItemModel* m = dialogo->findChild<QTableView*>(QStringLiteral("MSFlexGrid1"))->model();
            primerCodigo = m->data(m->index(0, 0)).toString();
            dialogo->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
        });
        accion->trigger();

        QVERIFY(vista);
        QCOMPARE(primerCodigo, codigo);
        // A dialog merely hidden would still be found as a child, so this proves it was destroyed.
        QVERIFY(!principal.findChild<QDialog*>(ventana));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestMenuMaestros)
#include "tst_menumaestros.moc"
