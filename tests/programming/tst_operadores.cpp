// SPDX-License-Identifier: GPL-3.0-or-later
// The operators window against the in-process simulator: the sixteen rows with the cellar's
// names, the typing rules of names and keys, the keys read from the device and shown only on
// request, and "Grabar Corvan" storing the names and writing the keys, read back.
#include "PruebaProgramacion.h"

#include "programming/Operadores.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace corvan;
using namespace corvan::testing;
using masterdata::GrillaMaestra;
using programming::Operadores;

namespace {

// Expected colour of the current cell in the name and key columns. The tecleo test compares
// against it, and expects kNegro for the label column and for a cell the cursor has left.
const QColor kAzulClaro(0, 0, 255);
const QColor kNegro(0, 0, 0);

// Turns the raw key bytes of the simulated device into sixteen four-character strings. Key k takes
// bytes 2k and 2k+1, low byte first, and each byte holds two digits, so 0x34 followed by 0x12
// reads "1234". This checks the device itself, without going through the window.
QStringList clavesDelEquipo(const sim::DeviceModel& m)
{
    QStringList out;
    const auto bytes = m.keyBytes();
    for (int k = 0; k < 16; ++k)
        out << QString::asprintf("%02x%02x", bytes[2 * k + 1], bytes[2 * k]);
    return out;
}

} // namespace

class TestOperadores : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> m_banco;
    // Built on the link and database of m_banco, and declared after it so that it is also
    // destroyed first.
    std::unique_ptr<Operadores> m_ventana;

    // Replaces any earlier window with a newly loaded one. Names, keys and link failures meant to
    // affect the opening must be set up before this call, and the helpers that look up controls
    // need it to have run.
    Operadores& abrir()
    {
        m_ventana = std::make_unique<Operadores>(*m_banco->rig.comm, m_banco->bodega.db);
        m_ventana->cargar();
        m_ventana->show();
        return *m_ventana;
    }
    GrillaMaestra* grilla() { return control<GrillaMaestra>(*m_ventana, "MSFlexGrid1"); }
    void pulsar(const char* nombre) { control<QPushButton>(*m_ventana, nombre)->click(); }
    void mostrarClaves(bool si) { control<QCheckBox>(*m_ventana, "Check1")->setChecked(si); }
    sim::DeviceModel& equipo() { return m_banco->rig.model(); }
    // Only updates, so the operator must already have a row: a number without one changes nothing
    // and still passes. A failed QVERIFY here leaves this helper, not the test that called it.
    void nombrar(int numero, const char* nombre)
    {
        db::Statement st = m_banco->bodega.db.prepare(
            QStringLiteral("UPDATE Operadores SET Nombre = :n WHERE ID_OperadorCorvan = :id"));
        QVERIFY(st.bindText(":n", QString::fromUtf8(nombre)) && st.bindInt(":id", numero) && st.run());
    }
    // Sends the keys one at a time to the given cell, with "<" as backspace. The call to
    // testing::teclear is qualified because this member hides the function of the same name.
    void teclear(int fila, int columna, const QString& teclas)
    {
        irA(grilla(), fila, columna);
        for (const QChar c : teclas) {
            if (c == u'<')
                QTest::keyClick(grilla(), Qt::Key_Backspace);
            else
                testing::teclear(grilla(), QString(c));
        }
    }

private slots:
    // Every test, and every data row of tecleo, gets its own database and device, so names, keys
    // and silenced commands do not carry over.
    void init()
    {
        m_banco = std::make_unique<Banco>();
        QVERIFY(m_banco->bodega.abierta());
    }
    void cleanup()
    {
        // The window goes before the database and link it was given.
        m_ventana.reset();
        m_banco.reset();
    }

    void dieciseisFilasConLosNombresDeLaBodega()
    {
        nombrar(0, "Ana");
        nombrar(15, "José Pérez");
        // A number with no row shows empty, as a null name does.
        QVERIFY(m_banco->bodega.db.exec(QStringLiteral("DELETE FROM Operadores WHERE ID_OperadorCorvan = 7")));
        QVERIFY(equipo().setKey(0, QStringLiteral("1234")));
        // Leading zeros are part of a key: this one must come back as "0042", not "42".
        QVERIFY(equipo().setKey(15, QStringLiteral("0042")));
        abrir();
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Operadores"));
        QStringList etiquetas;
        for (int n = 0; n < 16; ++n)
            etiquetas << QStringLiteral("Op. %1").arg(n);
        QCOMPARE(columna(grilla(), 0), etiquetas);
        // Null strings compare equal to empty ones, so the unnamed operators and the deleted
        // number 7 meet the same expectation.
        QStringList nombres(16, QString());
        nombres[0] = QStringLiteral("Ana");
        nombres[15] = QStringLiteral("José Pérez");
        QCOMPARE(columna(grilla(), 1), nombres);
        QCOMPARE(grilla()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Password"));
        // The keys the device holds, hidden until asked for.
        QCOMPARE(celda(grilla(), 0, 2), QStringLiteral("••••"));
        QCOMPARE(celda(grilla(), 15, 2), QStringLiteral("••••"));
        savePicture(*m_ventana, QStringLiteral("operadores"));
        mostrarClaves(true);
        QCOMPARE(celda(grilla(), 0, 2), QStringLiteral("1234"));
        QCOMPARE(celda(grilla(), 15, 2), QStringLiteral("0042"));
        // A key that was never set reads as "0000", which differs from the blank cell of a key
        // that could not be read.
        QCOMPARE(celda(grilla(), 1, 2), QStringLiteral("0000"));
    }

    void sinEquipoLasClavesQuedanVacias()
    {
        nombrar(3, "Luis");
        m_banco->sinEquipo();
        abrir();
        QCOMPARE(celda(grilla(), 3, 1), QStringLiteral("Luis"));
        QCOMPARE(columna(grilla(), 2), QStringList(16, QString()));
        MessageBoxes cajas;
        pulsar("Command2");
        QCOMPARE(cajas.texts(), QStringList{"No se pudieron leer las claves de Corvan: Corvan no ha respondido como se esperaba."});
        // The names are still stored; no key is asked of an absent device.
        cajas.forget();
        teclear(3, 1, QStringLiteral(" Mª"));
        pulsar("Command3");
        QCOMPARE(cajas.texts(), QStringList{"Los nombres se han guardado.\nNo hay claves que grabar: Corvan no las ha "
                                            "dado (pulse «Leer Corvan» con Corvan conectado). No se ha enviado "
                                            "ninguna clave a Corvan."});
        QCOMPARE(scalar(m_banco->bodega.db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 3")),
                 QStringLiteral("Luis M"));
    }

    // Each row gives the column, the name stored beforehand, the keys typed and the text expected
    // in the row of operator 4. The second value only seeds a name, so the key rows leave it
    // empty.
    void tecleo_data()
    {
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QString>("teclas");   // "<" stands for backspace
        QTest::addColumn<QString>("despues");
        QTest::newRow("name letters and digits") << 1 << "" << "Op3x" << "Op3x";
        QTest::newRow("name accents and ñ") << 1 << "" << "José Peña" << "José Peña";
        // The space at the start is refused, and so is the second of the two in the middle.
        QTest::newRow("name single spaces only") << 1 << "" << " Ana  Mar" << "Ana Mar";
        QTest::newRow("name punctuation refused") << 1 << "" << "a'b;c-d" << "abcd";
        // The b fills the fiftieth place; c and d are refused.
        QTest::newRow("name up to 50") << 1 << QString(49, u'a') << "bcd" << QString(49, u'a') + "b";
        // The length limit must not block deletion: 50 characters become 49.
        QTest::newRow("name backspace in a full cell") << 1 << QString(50, u'a') << "<" << QString(49, u'a');
        QTest::newRow("name backspace on empty") << 1 << "" << "<<" << "";
        QTest::newRow("key digits only") << 2 << "" << "1a2.3" << "123";
        QTest::newRow("key up to four") << 2 << "" << "123456" << "1234";
        QTest::newRow("key backspace") << 2 << "" << "12<3" << "13";
        QTest::newRow("label column ignores keys") << 0 << "" << "9<" << "Op. 4";
    }
    void tecleo()
    {
        QFETCH(int, columna);
        QFETCH(QString, antes);
        QFETCH(QString, teclas);
        QFETCH(QString, despues);
        // Without a device the key cells start blank, so the key rows can type from nothing
        // instead of meeting a full "0000".
        m_banco->sinEquipo();
        QVERIFY(m_banco->bodega.db.exec(QStringLiteral("UPDATE Operadores SET Nombre = NULL")));
        if (!antes.isEmpty()) {
            db::Statement st = m_banco->bodega.db.prepare(
                QStringLiteral("UPDATE Operadores SET Nombre = :n WHERE ID_OperadorCorvan = 4"));
            QVERIFY(st.bindText(":n", antes) && st.run());
        }
        abrir();
        // With the keys hidden the cell would give dots, not the digits to compare.
        mostrarClaves(true);
        teclear(4, columna, teclas);
        QCOMPARE(celda(grilla(), 4, columna), despues);
        QCOMPARE(colorDe(grilla(), 4, columna), columna == 0 ? kNegro : kAzulClaro);
        // Moving to the next row must give the cell its normal colour back.
        irA(grilla(), 5, columna);
        QCOMPARE(colorDe(grilla(), 4, columna), kNegro);
    }

    void grabarGuardaNombresYEscribeClaves()
    {
        // Sixteen different keys, 1000 to 1015, so a key written to the wrong operator would show.
        for (int k = 0; k < 16; ++k)
            QVERIFY(equipo().setKey(k, QStringLiteral("%1").arg(1000 + k)));
        abrir();
        mostrarClaves(true);
        // The cell already holds the four digits of 1002, so they must be deleted before new ones
        // fit.
        teclear(2, 2, QStringLiteral("<<<<9876"));
        // The trailing space can be typed, but the name is stored without it.
        teclear(2, 1, QStringLiteral("María José "));
        teclear(9, 1, QStringLiteral("Iñaki"));
        MessageBoxes cajas;
        pulsar("Command3");
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Operadores"));
        QCOMPARE(cajas.seen().first().text,
                 QStringLiteral("Los nombres se han guardado.\nLas claves se han grabado en Corvan."));
        QStringList esperadas;
        for (int k = 0; k < 16; ++k)
            esperadas << QString::number(1000 + k);
        esperadas[2] = QStringLiteral("9876");
        QCOMPARE(clavesDelEquipo(equipo()), esperadas);
        QCOMPARE(scalar(m_banco->bodega.db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 2")),
                 QStringLiteral("María José"));
        QCOMPARE(scalar(m_banco->bodega.db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 9")),
                 QStringLiteral("Iñaki"));
        // Sixteen rows less the two named ones: names left blank stay NULL and are not stored as
        // empty text.
        QCOMPARE(scalar(m_banco->bodega.db, QStringLiteral("SELECT count(*) FROM Operadores WHERE Nombre IS NULL")),
                 QStringLiteral("14"));

        // Read back: closing and opening again shows what was stored and written.
        m_ventana.reset();
        abrir();
        mostrarClaves(true);
        QCOMPARE(celda(grilla(), 2, 1), QStringLiteral("María José"));
        QCOMPARE(columna(grilla(), 2), esperadas);
        // Changed on the device while the window shows 1005, so only a new read by Command2 can
        // bring 5555 into the cell.
        equipo().setKey(5, QStringLiteral("5555"));
        pulsar("Command2");
        QCOMPARE(celda(grilla(), 5, 2), QStringLiteral("5555"));
    }

    void claveIncompletaNoSeEnviaNinguna()
    {
        // Saving must then insert a row for operator 11, as an update would find nothing to
        // change.
        QVERIFY(m_banco->bodega.db.exec(QStringLiteral("DELETE FROM Operadores WHERE ID_OperadorCorvan = 11")));
        for (int k = 0; k < 16; ++k)
            QVERIFY(equipo().setKey(k, QStringLiteral("1111")));
        abrir();
        // One backspace leaves three of the four digits, even though the keys are still hidden.
        teclear(6, 2, QStringLiteral("<"));
        teclear(11, 1, QStringLiteral("Nuevo"));
        // Drops the requests made while opening, so an empty list after the save proves that not
        // even the complete keys were sent.
        m_banco->rig.link->clearSent();
        MessageBoxes cajas;
        pulsar("Command3");
        QCOMPARE(cajas.texts(),
                 QStringList{"Los nombres se han guardado.\nLa clave de Op. 6 debe tener cuatro dígitos: no se ha "
                             "enviado ninguna clave a Corvan."});
        QVERIFY(m_banco->rig.link->sent().isEmpty());
        QCOMPARE(clavesDelEquipo(equipo()), QStringList(16, QStringLiteral("1111")));
        // The number that had no row got one.
        QCOMPARE(scalar(m_banco->bodega.db, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 11")),
                 QStringLiteral("Nuevo"));
    }

    void escrituraFallidaSeDice()
    {
        abrir();
        // Silenced only after the keys have been read, so the save has sixteen complete keys to
        // send and fails at the writing step. The names are stored all the same.
        m_banco->sinRespuestaA(23);
        MessageBoxes cajas;
        pulsar("Command3");
        QCOMPARE(cajas.texts(), QStringList{"Los nombres se han guardado.\nNo se pudieron grabar las claves en "
                                            "Corvan: Error de Comunicación."});
    }

    void cerrarYAbrirOlvidaLoTecleado()
    {
        nombrar(1, "Eva");
        abrir();
        // Three backspaces remove "Eva" before the new name is typed.
        teclear(1, 1, QStringLiteral("<<<Rosa"));
        QCOMPARE(celda(grilla(), 1, 1), QStringLiteral("Rosa"));
        pulsar("Command1");
        QVERIFY(!m_ventana->isVisible());
        // A new window reads the database again, where the name typed but not saved never arrived.
        abrir();
        QCOMPARE(celda(grilla(), 1, 1), QStringLiteral("Eva"));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestOperadores)
#include "tst_operadores.moc"
