// SPDX-License-Identifier: GPL-3.0-or-later
// The general configuration window against the in-process simulator: the device clock shown
// and set, with and without a device; the owner fields; and the initialisation of the six lot
// and barrel tables, asked first, written in order, and a failing one named.
#include "PruebaProgramacion.h"

#include "programming/Config.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace corvan;
using namespace corvan::testing;
using programming::Config;

// Opens the configuration window on a simulated device and a fresh cellar, presses its buttons by
// object name and checks three places: the fields and message boxes the user sees, the requests
// that went over the link, and the state left in the device or database. Faults and hooks placed
// on the simulator decide which requests go unanswered. A test that counts requests clears the
// link's record after opening the window, because opening talks to the device as well.
class TestConfig : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> m_banco;
    // Built on the communication object and database of m_banco, so cleanup() destroys it first.
    std::unique_ptr<Config> m_ventana;

    // Loads the fields before showing the window, so whatever a test wants found at opening
    // (clock, owner, faults) must be set up before this call.
    Config& abrir()
    {
        m_ventana = std::make_unique<Config>(*m_banco->rig.comm, m_banco->bodega.db);
        m_ventana->cargar();
        m_ventana->show();
        return *m_ventana;
    }
    // Valid only after abrir(); a name the window does not have aborts the run inside control().
    QLineEdit* campo(const char* nombre) { return control<QLineEdit>(*m_ventana, nombre); }
    void pulsar(const char* nombre) { control<QPushButton>(*m_ventana, nombre)->click(); }
    sim::DeviceModel& equipo() { return m_banco->rig.model(); }
    // Every lot and barrel table of modes 1 to 3 with two records.
    void llenarTablas()
    {
        // Three modes by two storages, 2 for lots and 3 for barrels, with two records each: twelve
        // old records that an initialisation has to replace.
        for (int op = 1; op <= 3; ++op)
            for (int alm = 2; alm <= 3; ++alm)
                for (int i = 0; i < 2; ++i)
                    QVERIFY(equipo().addTableRecord(op, alm, registroTabla(QStringLiteral("VIEJO0000%1").arg(i), 50, 7)));
    }

private slots:
    // An English default locale, so that the Spanish month names checked below cannot come from
    // the locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init()
    {
        m_banco = std::make_unique<Banco>();
        QVERIFY(m_banco->bodega.abierta());
    }
    void cleanup()
    {
        // The window goes before the bench whose link and database it uses.
        m_ventana.reset();
        m_banco.reset();
    }

    void relojYPropietarioAlAbrir()
    {
        QVERIFY(equipo().setClock(dt("2009-03-29 14:05:09")));
        QVERIFY(db::updatePropietario(m_banco->bodega.db, {QStringLiteral("Bodegas Ñandú"), QStringLiteral("José")}));
        abrir();
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Configuración general"));
        // Spanish months whatever the locale.
        QCOMPARE(campo("Text1")->text(), QStringLiteral("29-mar-2009 14:05:09"));
        QCOMPARE(campo("Text2")->text(), QStringLiteral("Bodegas Ñandú"));
        QCOMPARE(campo("Text3")->text(), QStringLiteral("José"));
        savePicture(*m_ventana, QStringLiteral("config"));
    }

    void sincronizarMuestraElRelojDelEquipo()
    {
        QVERIFY(equipo().setClock(dt("2009-03-29 14:05:09")));
        abrir();
        // Replaces the window's source of the current time, so the time sent to the device is
        // known to the second.
        m_ventana->fijarReloj([] { return dt("2026-12-18 21:07:33"); });
        // The device reports its clock a second on from what it was sent.
        sim::RequestMatch lectura;
        lectura.command = 22;
        // Moves the device clock when the read request (command 22) passes, after the window has
        // written 21:07:33. The field can then show 21:07:34 only if it was filled from the
        // device's answer and not from the time sent.
        m_banco->rig.link->addHook(lectura, [this](const auto&) {
            QVERIFY(equipo().setClock(dt("2026-12-18 21:07:34")));
        });
        pulsar("Command1");
        QCOMPARE(campo("Text1")->text(), QStringLiteral("18-dic-2026 21:07:34"));
    }

    void sinEquipo()
    {
        // Set before abrir(), so that the read at opening fails as well. The two failures read
        // differently: N/D when the clock could not be read, No Comm when it could not be set.
        m_banco->sinEquipo();
        abrir();
        QCOMPARE(campo("Text1")->text(), QStringLiteral("N/D"));
        pulsar("Command1");
        QCOMPARE(campo("Text1")->text(), QStringLiteral("No Comm"));
    }

    void escritoPeroNoLeido()
    {
        abrir();
        // Placed after opening, so only the read that follows the write goes unanswered. The field
        // falls back to N/D although command 21, the write, was sent once.
        m_banco->sinRespuestaA(22);
        pulsar("Command1");
        QCOMPARE(campo("Text1")->text(), QStringLiteral("N/D"));
        QCOMPARE(m_banco->rig.sentCount(21), 1);
    }

    void guardar_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<bool>("guardado");
        QTest::newRow("both") << "Viña Nueva" << "Ana" << true;
        QTest::newRow("no user") << "Viña Nueva" << "" << false;
        QTest::newRow("no company") << "" << "Ana" << false;
        // The apostrophe and the SQL in the company name must come back from the database
        // character for character, which needs the value to be passed as data and not pasted into
        // the statement.
        QTest::newRow("quote kept as text") << "O'Higgins'; DROP TABLE Lotes" << "x" << true;
    }
    void guardar()
    {
        QFETCH(QString, empresa);
        QFETCH(QString, usuario);
        QFETCH(bool, guardado);
        // Known old values, so a refused save can be told from one that stored blanks.
        QVERIFY(db::updatePropietario(m_banco->bodega.db, {QStringLiteral("Antes"), QStringLiteral("Antes")}));
        abrir();
        campo("Text2")->setText(empresa);
        campo("Text3")->setText(usuario);
        MessageBoxes cajas;
        pulsar("Command3");
        std::optional<db::Propietario> p;
        QVERIFY(db::readPropietario(m_banco->bodega.db, p));
        QVERIFY(p);
        if (guardado) {
            QVERIFY(cajas.seen().isEmpty());
            QCOMPARE(p->propietario, empresa);
            QCOMPARE(p->usuario, usuario);
        } else {
            // Either field left empty refuses the whole save: one information box, and the stored
            // owner stays as it was.
            QCOMPARE(cajas.texts(), QStringList{"La 'Información Propietario' no puede estar incompleta"});
            QCOMPARE(cajas.seen().first().title, QStringLiteral("Corvan"));
            QCOMPARE(cajas.seen().first().icon, QMessageBox::Information);
            QCOMPARE(p->propietario, QStringLiteral("Antes"));
        }
    }

    void sinFilaDePropietarioSeCrea()
    {
        // Without its row the window opens with an empty field, and saving must insert a row,
        // since an update alone would match none.
        QVERIFY(m_banco->bodega.db.exec(QStringLiteral("DELETE FROM DatosPropietario WHERE ID = 1")));
        abrir();
        QCOMPARE(campo("Text2")->text(), QString());
        campo("Text2")->setText(QStringLiteral("Nueva"));
        campo("Text3")->setText(QStringLiteral("Eva"));
        pulsar("Command3");
        std::optional<db::Propietario> p;
        QVERIFY(db::readPropietario(m_banco->bodega.db, p));
        QVERIFY(p);
        QCOMPARE(p->propietario, QStringLiteral("Nueva"));
    }

    void cienCaracteresComoMucho()
    {
        abrir();
        for (const char* nombre : {"Text2", "Text3"}) {
            QLineEdit* c = campo(nombre);
            c->clear();
            // Types 120 characters one key at a time; the last 20 must be refused, leaving 100.
            QTest::keyClicks(c, QString(120, u'a'));
            QCOMPARE(c->text().size(), 100);
        }
    }

    void inicializarPreguntaPrimero()
    {
        llenarTablas();
        abrir();
        // Drops the requests made by opening, so an empty record below means that answering No
        // sent nothing at all.
        m_banco->rig.link->clearSent();
        MessageBoxes cajas(QMessageBox::No);
        cajas.onBox = [](QMessageBox& caja, const SeenBox&) {
            // No is the default button, so a stray Enter does not wipe the tables.
            QCOMPARE(caja.defaultButton(), caja.button(QMessageBox::No));
        };
        pulsar("Command4");
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(m_banco->rig.link->sent().isEmpty());
        QCOMPARE(int(equipo().table(2, 3).size()), 2);
    }

    void inicializarEscribeSeisTablasEnOrden()
    {
        llenarTablas();
        abrir();
        m_banco->rig.link->clearSent();
        MessageBoxes cajas(QMessageBox::Yes);
        pulsar("Command4");
        // Two boxes: the question, answered Yes, and then the outcome.
        QCOMPARE(cajas.seen().size(), 2);
        QCOMPARE(cajas.seen().last().text, QStringLiteral("Corvan inicializado"));
        QCOMPARE(cajas.seen().last().title, QStringLiteral("Corvan"));
        QCOMPARE(m_banco->escriturasDeTabla(),
                 (QList<QPair<int, int>>{{1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {3, 3}}));
        // One record request (command 42) for each of the six tables, as each is rewritten with a
        // single record.
        QCOMPARE(m_banco->rig.sentCount(42), 6);
        for (int op = 1; op <= 3; ++op) {
            // The two old records are gone; in their place stands one record with code 0000000000,
            // dose 0 and total 0.
            QCOMPARE(equipo().table(op, 2), std::vector<sim::TableRecord>{registroTabla(QStringLiteral("0000000000"), 0, 0)});
            QCOMPARE(equipo().table(op, 3), std::vector<sim::TableRecord>{registroTabla(QStringLiteral("0000000000"), 0, 0)});
        }
    }

    void inicializarNombraLaTablaQueFalla()
    {
        llenarTablas();
        abrir();
        // Silences only the records of mode 2, storage 3, which the message names as the barrel
        // table of Barricas Vacías. The other five tables answer as usual.
        m_banco->sinRespuestaA(42, 2, 3);
        MessageBoxes cajas(QMessageBox::Yes);
        pulsar("Command4");
        QCOMPARE(cajas.seen().size(), 2);
        const QString t = cajas.seen().last().text;
        QVERIFY2(t.contains(QStringLiteral("Barricas Vacías, por barricas: Error de Comunicación.")), qPrintable(t));
        QVERIFY(!t.contains(QStringLiteral("Corvan inicializado")));
        // No lot table failed, so none may be named, and the success text must be missing too.
        QVERIFY(!t.contains(QStringLiteral("por lotes")));
        // The tables after the failed one were still written.
        QCOMPARE(m_banco->escriturasDeTabla(),
                 (QList<QPair<int, int>>{{1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {3, 3}}));
        // The last table of the order holds its new record, so the failure in the fourth did not
        // end the run.
        QCOMPARE(equipo().table(3, 3), std::vector<sim::TableRecord>{registroTabla(QStringLiteral("0000000000"), 0, 0)});
    }
};

CORVAN_WIDGET_TEST_MAIN(TestConfig)
#include "tst_config.moc"
