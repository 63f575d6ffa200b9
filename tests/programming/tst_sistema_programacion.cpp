// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system: the main window's menu, the three programming windows, the library with
// its real serial component and framing, and corvan-sim on a pseudo-terminal. Each entry opens
// its window against the device; what is edited and written, a code with "€" among it, is what
// a later read shows, and a write undone from the kept tables leaves the old ones on the device.
#include "PruebaProgramacion.h"

#include "Wiring.h"
#include "programming/Config.h"
#include "programming/ConfiguraCorvan.h"
#include "programming/Operadores.h"
#include "programming/VentanaTablasAnteriores.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include "SimProcess.h"

#include <corvan/CorvanComm.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace corvan;
using namespace corvan::testing;
using masterdata::GrillaMaestra;
using programming::ConfiguraCorvan;

namespace {

// Scenario for the simulator, with values the first test expects back. The clock is stopped so
// that the time can be compared to the second. Only three keys are given, so the fourth shows what
// an unset key reads as. There is one lot and one barrel, so whatever the test adds lands in row 1
// of each grid.
QByteArray escenario()
{
    const QJsonObject raiz{
        {QStringLiteral("identity"), QStringLiteral("2468-10")},
        {QStringLiteral("clock"), QStringLiteral("2009-03-29 14:05:09")},
        {QStringLiteral("clockRuns"), false},
        {QStringLiteral("keys"), QJsonArray{"1234", "0000", "4321"}},
        {QStringLiteral("memoryDoses"),
         QJsonObject{{"1", QJsonArray{"05.0", "07.5", "10.0", "12.5", "15.0", "17.5", "20.0", "22.5", "25.0", "25.5"}}}},
        {QStringLiteral("lots"),
         QJsonObject{{"1", QJsonArray{QJsonObject{{"code", "0000000L01"}, {"dose", "12.5"}, {"total", 25}}}}}},
        {QStringLiteral("barrels"),
         QJsonObject{{"1", QJsonArray{QJsonObject{{"code", "0000000001"}, {"dose", "10.0"}}}}}},
    };
    return QJsonDocument(raiz).toJson();
}

} // namespace

class TestSistemaProgramacion : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<Bodega> m_bodega;

private slots:
    // Creates the simulator object without starting it, because each test passes its own scenario
    // to arrancar.
    void init()
    {
        m_bodega = std::make_unique<Bodega>();
        QVERIFY(m_bodega->abierta());
        m_sim = std::make_unique<SimProcess>();
    }
    // Qt Test does not run this slot as a test, since it takes a parameter. Both tests call it
    // before they create their CorvanComm, so the port is configured by then. A failed start
    // leaves only this helper, with the process's error text as the message.
    void arrancar(const QByteArray& json)
    {
        QVERIFY2(m_sim->start(json), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
    }
    void cleanup()
    {
        // The registrations were made with this test's database and link, so they are dropped
        // before the database goes and the next test makes its own.
        shell::olvidarVentanas();
        m_sim.reset();
        m_bodega.reset();
    }

    void cadaEntradaAbreSuVentanaYLoGrabadoSeLeeDespues()
    {
        arrancar(escenario());
        std::int64_t id = 0;
        // This lot and the barrel below exist only in the database, not on the device, so the
        // window offers them in its lists. The "€" in the code tests the character conversion in
        // both directions.
        QVERIFY(db::insertLote(m_bodega->db, QStringLiteral("€URO000L02"), 10, id));
        QVERIFY(db::insertBarrica(m_bodega->db, QStringLiteral("0000000002"), id));
        CorvanComm corvan;
        registrarVentanas(m_bodega->db, corvan);
        // Declared after corvan, so the main window is destroyed before the link it uses.
        shell::Principal principal(corvan);
        principal.cargar();
        QCOMPARE(principal.findChild<QLabel*>(QStringLiteral("Panel1"))->text(), QStringLiteral("Corvan: 2468-10"));
        // Finds a menu entry and insists that a user could choose it. It stops with qFatal because
        // QVERIFY expands to a plain return, which does not fit a lambda that returns a pointer.
        const auto entrada = [&](const char* nombre) {
            QAction* a = principal.findChild<QAction*>(QString::fromLatin1(nombre));
            if (!a || !a->isEnabled() || !a->isVisible())
                qFatal("entry %s not usable", nombre);
            return a;
        };

        // Dose programming, full barrels: read, edit, write, read again.
        entrada("mnu_barr_llena")->trigger();
        ConfiguraCorvan* v = principal.findChild<ConfiguraCorvan*>();
        QVERIFY(v && v->isVisible());
        QCOMPARE(v->windowTitle(), QStringLiteral("Barricas Llenas"));
        GrillaMaestra* memoria = control<GrillaMaestra>(*v, "MSFlexGrid1");
        GrillaMaestra* lotes = control<GrillaMaestra>(*v, "MSFlexGrid2");
        GrillaMaestra* barricas = control<GrillaMaestra>(*v, "MSFlexGrid3");
        // The device's "05.0" shows as "5" in this grid, while the doses of lots and barrels keep
        // the device's form, such as "10.0".
        QCOMPARE(columna(memoria, 1), (QStringList{"5", "7.5", "10", "12.5", "15", "17.5", "20", "22.5", "25", "25.5"}));
        QCOMPARE(columna(lotes, 0), QStringList{"0000000L01"});
        QCOMPARE(columna(lotes, 2), QStringList{"12.5"});
        QCOMPARE(columna(barricas, 2), QStringList{"10.0"});
        savePicture(*v, QStringLiteral("sistema-configuracorvan"));

        irA(memoria, 0, 1);
        // One backspace empties the cell, which holds just "5".
        QTest::keyClick(memoria, Qt::Key_Backspace);
        QTest::keyClicks(memoria, QStringLiteral("4.5"));
        // Command1 moves the lot chosen in List1 into the grid as row 1, which must exist before a
        // dose can be typed there. List2 and Command6 do the same for the barrel.
        control<QListWidget>(*v, "List1")->setCurrentRow(0);
        control<QPushButton>(*v, "Command1")->click();
        irA(lotes, 1, 2);
        QTest::keyClicks(lotes, QStringLiteral("3"));
        control<QListWidget>(*v, "List2")->setCurrentRow(0);
        control<QPushButton>(*v, "Command6")->click();
        irA(barricas, 1, 2);
        QTest::keyClicks(barricas, QStringLiteral("20.5"));
        {
            // Writing is silent when it succeeds, so any box here is a failure and its text
            // becomes the test's message. The block ends the recording before the window is
            // closed.
            MessageBoxes cajas;
            control<QPushButton>(*v, "Command4")->click();
            QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        }
        control<QPushButton>(*v, "Command5")->click();
        // The closed window may be deleted only once events are processed. Without this wait, the
        // next findChild could return the old window instead of a new one.
        QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());

        // The new window has to read the device again, so the values below have made the whole
        // trip: the dose typed as "3" returns as "03.0".
        entrada("mnu_barr_llena")->trigger();
        v = principal.findChild<ConfiguraCorvan*>();
        QVERIFY(v);
        memoria = control<GrillaMaestra>(*v, "MSFlexGrid1");
        lotes = control<GrillaMaestra>(*v, "MSFlexGrid2");
        barricas = control<GrillaMaestra>(*v, "MSFlexGrid3");
        QCOMPARE(columna(memoria, 1).first(), QStringLiteral("4.5"));
        QCOMPARE(columna(lotes, 0), (QStringList{"0000000L01", "€URO000L02"}));
        QCOMPARE(columna(lotes, 1), (QStringList{"25", "10"}));
        QCOMPARE(columna(lotes, 2), (QStringList{"12.5", "03.0"}));
        QCOMPARE(columna(barricas, 0), (QStringList{"0000000001", "0000000002"}));
        QCOMPARE(columna(barricas, 2), (QStringList{"10.0", "20.5"}));
        // The one stored lot and the one stored barrel are now on the device, so neither list has
        // anything left to offer.
        QCOMPARE(control<QListWidget>(*v, "List1")->count(), 0);
        QCOMPARE(control<QListWidget>(*v, "List2")->count(), 0);

        // The same window, now for vats.
        entrada("mnu_cubas")->trigger();
        // Choosing another entry while the window is open reuses the same object and changes what
        // it shows.
        QCOMPARE(principal.findChild<ConfiguraCorvan*>(), v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Cubas"));
        QVERIFY(!control<QTabWidget>(*v, "SSTab1")->isTabEnabled(1));
        control<QPushButton>(*v, "Command5")->click();
        QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());
        entrada("mnu_barr_vacia")->trigger();
        v = principal.findChild<ConfiguraCorvan*>();
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Barricas Vacias"));
        QVERIFY(control<QTabWidget>(*v, "SSTab1")->isEnabled());
        control<QPushButton>(*v, "Command5")->click();
        QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());

        // General configuration: the clock as the device holds it.
        QString hora;
        // Set up before the trigger, because a modal window holds trigger() until it closes. The
        // value is copied out so that it can be checked afterwards.
        alAbrirse<programming::Config>("Command2", [&](programming::Config& c) {
            hora = control<QLineEdit>(c, "Text1")->text();
            savePicture(c, QStringLiteral("sistema-config"));
        });
        entrada("mnu_corvan")->trigger();
        QCOMPARE(hora, QStringLiteral("29-mar-2009 14:05:09"));

        // Operators: keys read, one changed, written, read back; the names stored.
        QStringList claves;
        // Must exist before the window opens, since the box appears during the click on Command3
        // inside the lambda.
        MessageBoxes cajas;
        alAbrirse<programming::Operadores>("Command1", [&](programming::Operadores& o) {
            auto* g = control<GrillaMaestra>(o, "MSFlexGrid1");
            control<QCheckBox>(o, "Check1")->setChecked(true);
            // Copied before any editing, so the check after the trigger sees the keys as the
            // device first held them.
            claves = columna(g, 2);
            savePicture(o, QStringLiteral("sistema-operadores"));
            irA(g, 2, 2);
            // The key "4321" fills its cell, and new digits are refused until there is room.
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(g, Qt::Key_Backspace);
            QTest::keyClicks(g, QStringLiteral("8642"));
            irA(g, 2, 1);
            teclear(g, QStringLiteral("Íñigo"));
            control<QPushButton>(o, "Command3")->click();
        });
        entrada("mnu_operadores")->trigger();
        QCOMPARE(claves.mid(0, 4), (QStringList{"1234", "0000", "4321", "0000"}));
        QCOMPARE(cajas.texts(), QStringList{"Los nombres se han guardado.\nLas claves se han grabado en Corvan."});
        QCOMPARE(scalar(m_bodega->db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 2")),
                 QStringLiteral("Íñigo"));
        // A second opening reads the keys from the device again: only operator 2 has changed, from
        // 4321 to 8642.
        alAbrirse<programming::Operadores>("Command1", [&](programming::Operadores& o) {
            control<QCheckBox>(o, "Check1")->setChecked(true);
            claves = columna(control<GrillaMaestra>(o, "MSFlexGrid1"), 2);
        });
        entrada("mnu_operadores")->trigger();
        QCOMPARE(claves.mid(0, 4), (QStringList{"1234", "0000", "8642", "0000"}));
    }

    // A write undone from "Tablas anteriores…": the device holds the old tables again.
    void unaGrabacionSeDeshaceDesdeLaLista()
    {
        arrancar(escenario());
        CorvanComm corvan;
        registrarVentanas(m_bodega->db, corvan);
        shell::Principal principal(corvan);
        principal.cargar();
        const auto abrirLlenas = [&] {
            principal.findChild<QAction*>(QStringLiteral("mnu_barr_llena"))->trigger();
            return principal.findChild<ConfiguraCorvan*>();
        };
        ConfiguraCorvan* v = abrirLlenas();
        QVERIFY(v);
        GrillaMaestra* memoria = control<GrillaMaestra>(*v, "MSFlexGrid1");
        irA(memoria, 0, 1);
        QTest::keyClicks(memoria, QStringLiteral("1"));
        irA(memoria, 1, 1);
        control<QPushButton>(*v, "Command9")->click();   // the barrel grid emptied
        {
            MessageBoxes cajas;
            control<QPushButton>(*v, "Command4")->click();
            QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        }
        control<QPushButton>(*v, "Command5")->click();
        QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());

        QStringList filas;
        MessageBoxes cajas(QMessageBox::Yes);
        alAbrirse<programming::VentanaTablasAnteriores>("Command2", [&](programming::VentanaTablasAnteriores& t) {
            auto* lista = control<QTreeWidget>(t, "List1");
            for (int i = 0; i < lista->topLevelItemCount(); ++i)
                filas << lista->topLevelItem(i)->text(1) + QStringLiteral(" | ") + lista->topLevelItem(i)->text(2);
            lista->setCurrentItem(lista->topLevelItem(0));
            control<QPushButton>(t, "Command1")->click();
        });
        principal.findChild<QAction*>(QStringLiteral("mnu_tablas_anteriores"))->trigger();
        QCOMPARE(filas, QStringList{"Dosis antes de «Grabar Corvan» | Barricas Llenas"});
        QCOMPARE(cajas.seen().size(), 2);
        QVERIFY2(cajas.texts().last().startsWith(QStringLiteral("Se han grabado en Corvan")), qPrintable(cajas.texts().join(u'\n')));

        v = abrirLlenas();
        QVERIFY(v);
        QCOMPARE(columna(control<GrillaMaestra>(*v, "MSFlexGrid1"), 1),
                 (QStringList{"5", "7.5", "10", "12.5", "15", "17.5", "20", "22.5", "25", "25.5"}));
        QCOMPARE(columna(control<GrillaMaestra>(*v, "MSFlexGrid2"), 0), QStringList{"0000000L01"});
        QCOMPARE(columna(control<GrillaMaestra>(*v, "MSFlexGrid3"), 0), QStringList{"0000000001"});
        QCOMPARE(columna(control<GrillaMaestra>(*v, "MSFlexGrid3"), 2), QStringList{"10.0"});
        control<QPushButton>(*v, "Command5")->click();
        QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());
    }

    // The demo device of ./run.sh: each programming entry opens on what it holds.
    void elEquipoDeDemostracion()
    {
        QFile demo(QStringLiteral(CORVAN_DEMO_SCENARIO));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        // The doses, lot counts and keys expected below come from this scenario, so a change to it
        // must be matched here.
        arrancar(demo.readAll());
        CorvanComm corvan;
        registrarVentanas(m_bodega->db, corvan);
        shell::Principal principal(corvan);
        principal.cargar();
        // For each entry: the window title, the first memory dose and the number of rows in the
        // lot grid.
        const struct
        {
            const char* entrada;
            QString titulo;
            QString primeraDosis;
            int lotes;
        } casos[] = {
            {"mnu_barr_llena", QStringLiteral("Barricas Llenas"), QStringLiteral("5"), 2},
            {"mnu_barr_vacia", QStringLiteral("Barricas Vacias"), QStringLiteral("2"), 12},
            {"mnu_cubas", QStringLiteral("Cubas"), QStringLiteral("50"), 0},
        };
        for (const auto& caso : casos) {
            principal.findChild<QAction*>(QString::fromLatin1(caso.entrada))->trigger();
            auto* v = principal.findChild<ConfiguraCorvan*>();
            QVERIFY(v);
            QCOMPARE(v->windowTitle(), caso.titulo);
            QCOMPARE(celda(control<GrillaMaestra>(*v, "MSFlexGrid1"), 0, 1), caso.primeraDosis);
            QCOMPARE(control<GrillaMaestra>(*v, "MSFlexGrid2")->model()->rowCount(), caso.lotes);
            savePicture(*v, QStringLiteral("demo-") + QString::fromLatin1(caso.entrada));
            control<QPushButton>(*v, "Command5")->click();
            // Each case must start from a new window, not from the previous one reused with
            // another title.
            QTRY_VERIFY(!principal.findChild<ConfiguraCorvan*>());
        }
        QString hora;
        alAbrirse<programming::Config>("Command2", [&](programming::Config& c) {
            hora = control<QLineEdit>(c, "Text1")->text();
        });
        principal.findChild<QAction*>(QStringLiteral("mnu_corvan"))->trigger();
        // Only the form of the time is checked, not its value: a text like "29-mar-2009 14:05:09"
        // has 11 characters of date, a space and 8 of time, 20 in all.
        QVERIFY2(hora.size() == 20 && hora != QStringLiteral("N/D"), qPrintable(hora));
        QStringList claves;
        alAbrirse<programming::Operadores>("Command1", [&](programming::Operadores& o) {
            control<QCheckBox>(o, "Check1")->setChecked(true);
            claves = columna(control<GrillaMaestra>(o, "MSFlexGrid1"), 2);
        });
        principal.findChild<QAction*>(QStringLiteral("mnu_operadores"))->trigger();
        // The demo device holds four keys from operator 0 on; the fifth is unset and reads "0000".
        QCOMPARE(claves.mid(0, 5), (QStringList{"1234", "2345", "3456", "4567", "0000"}));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestSistemaProgramacion)
#include "tst_sistema_programacion.moc"
