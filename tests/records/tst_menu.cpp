// SPDX-License-Identifier: GPL-3.0-or-later
// The three "Registros" entries of the main menu open the browser modally, each in its mode, and
// unload it when it closes.
#include "PruebaRegistros.h"

#include "WidgetTestMain.h"
#include "Wiring.h"
#include "records/Registros.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <corvan/CorvanComm.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace corvan;
using namespace corvan::testing;

class TestMenuRegistros : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { shell::olvidarVentanas(); }

    void entrada_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<int>("filas");
        QTest::newRow("vacías") << "mnu_reg_vacias" << "Registro aplicaciones a Barricas Vacías" << 2;
        QTest::newRow("llenas") << "mnu_reg_llenas" << "Registro aplicaciones a Barricas Llenas" << 9;
        QTest::newRow("cubas") << "mnu_reg_cubas" << "Registro aplicaciones a Cubas" << 2;
    }

    void entrada()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, titulo);
        QFETCH(int, filas);
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        CorvanComm corvan;
        registrarVentanas(bodega.db, corvan);
        shell::Principal principal(corvan);
        QAction* accion = principal.findChild<QAction*>(entrada);
        QVERIFY(accion);
        QVERIFY(accion->isEnabled());

        bool modal = false;
        QString visto;
        int halladas = -1;
        QTimer::singleShot(0, [&] {
            auto* r = principal.findChild<records::Registros*>(QStringLiteral("Registros"));
            if (!r)
                return;
            modal = r->isVisible() && r->isModal();
            visto = r->windowTitle();
            r->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(2);
            r->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            halladas = r->findChild<QTableView*>(QStringLiteral("MSFlexGrid1"))->model()->rowCount();
            r->close();
        });
        accion->trigger();
        QVERIFY(modal);
        QCOMPARE(visto, titulo);
        QCOMPARE(halladas, filas);
        QVERIFY(!principal.findChild<records::Registros*>());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestMenuRegistros)
#include "tst_menu.moc"
