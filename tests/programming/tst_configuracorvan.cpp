// SPDX-License-Identifier: GPL-3.0-or-later
// The dose programming window against the in-process simulator: opening with and without a
// device, the three modes, typing and confirming doses, lots and barrels between list and
// grid with their totals, writing every table and reading it back, a row without a dose, a
// failed write named to the user, and the one window of the run.
#include "PruebaProgramacion.h"

#include "programming/ConfiguraCorvan.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

using namespace corvan;
using namespace corvan::testing;
using programming::ConfiguraCorvan;
using masterdata::GrillaMaestra;

namespace {

// Colours 9 and 0 of the sixteen-colour palette.
const QColor kAzulClaro(0, 0, 255);
// A cell returns to black once its dose is confirmed; the light blue above marks one still being
// typed.
const QColor kNegro(0, 0, 0);

QStringList textos(QListWidget* lista)
{
    QStringList out;
    for (int i = 0; i < lista->count(); ++i)
        out << lista->item(i)->text();
    return out;
}

// The record IDs the list items carry in Qt::UserRole, which the tests compare with the IDs
// returned when the lots and barrels were inserted.
QList<qlonglong> datos(QListWidget* lista)
{
    QList<qlonglong> out;
    for (int i = 0; i < lista->count(); ++i)
        out << lista->item(i)->data(Qt::UserRole).toLongLong();
    return out;
}

// Takes the full text, including the "(25 barricas)" part of a lot. Exactly one match is required,
// so a duplicate entry fails as a missing one does.
void elegir(QListWidget* lista, const QString& texto)
{
    const auto items = lista->findItems(texto, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(texto));
    lista->setCurrentItem(items.first());
}

} // namespace

class TestConfiguraCorvan : public QObject
{
    Q_OBJECT

    std::unique_ptr<Banco> m_banco;
    // A QPointer because the window can destroy itself when closed; the pointer then turns null,
    // and the delete in cleanup() does nothing.
    QPointer<ConfiguraCorvan> m_ventana;

    // Takes the mode as a pointer to BarricaLlena, BarricaVacia or Cuba. That call reads the
    // device and shows the window, so device contents and faults meant for the opening must be in
    // place beforehand.
    ConfiguraCorvan& abrir(void (ConfiguraCorvan::*operacion)())
    {
        m_ventana = new ConfiguraCorvan(*m_banco->rig.comm, m_banco->bodega.db);
        (m_ventana->*operacion)();
        return *m_ventana;
    }
    // This and the helpers below look the control up by object name on each call, in whatever
    // window m_ventana points to at that moment.
    GrillaMaestra* grilla(const char* nombre) { return control<GrillaMaestra>(*m_ventana, nombre); }
    QListWidget* lista(const char* nombre) { return control<QListWidget>(*m_ventana, nombre); }
    QString texto(const char* nombre) { return control<QLineEdit>(*m_ventana, nombre)->text(); }
    void pulsar(const char* nombre) { control<QPushButton>(*m_ventana, nombre)->click(); }
    sim::DeviceModel& equipo() { return m_banco->rig.model(); }

private slots:
    // A locale with a decimal comma, under which the doses must still be typed and shown with a
    // point.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void init()
    {
        m_banco = std::make_unique<Banco>();
        QVERIFY(m_banco->bodega.abierta());
    }
    void cleanup()
    {
        // Before the bench, whose link and database the window uses.
        delete m_ventana;
        m_banco.reset();
    }

    void sinEquipoMuestraLasListasYApagaLoDemas()
    {
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->barrica(QStringLiteral("0000000007"));
        // Before opening, so that the first read fails; the lists still fill, since they come from
        // the cellar and not from the device.
        m_banco->sinEquipo();
        abrir(&ConfiguraCorvan::BarricaLlena);
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Barricas Llenas"));
        QVERIFY(m_ventana->isVisible());
        QVERIFY(!m_ventana->isModal());
        QCOMPARE(textos(lista("List1")), QStringList{"0000000L01 (25 barricas)"});
        QCOMPARE(textos(lista("List2")), QStringList{"0000000007"});
        // With nothing read from the device, editing and writing (Command4) are switched off,
        // while reading (Command3) stays on as the way to try again.
        QVERIFY(!control<QTabWidget>(*m_ventana, "SSTab1")->isEnabled());
        QVERIFY(!control<QPushButton>(*m_ventana, "Command4")->isEnabled());
        QVERIFY(control<QPushButton>(*m_ventana, "Command3")->isEnabled());
        QCOMPARE(columna(grilla("MSFlexGrid1"), 0),
                 (QStringList{"M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9"}));
        // The ten memory rows remain, with blank doses rather than zeros that could be taken for
        // values read.
        QCOMPARE(columna(grilla("MSFlexGrid1"), 1), QStringList(10, QString()));
        QCOMPARE(grilla("MSFlexGrid2")->model()->rowCount(), 0);
        savePicture(*m_ventana, QStringLiteral("configuracorvan-sin-equipo"));

        // The device comes back: "Leer Corvan" tries it again rather than failing at once.
        m_banco->rig.device->faults().clear();
        m_banco->rig.device->reconnect();
        pulsar("Command3");
        QVERIFY(control<QTabWidget>(*m_ventana, "SSTab1")->isEnabled());
        QVERIFY(control<QPushButton>(*m_ventana, "Command4")->isEnabled());
    }

    void cabecerasYColumnasOcultas()
    {
        abrir(&ConfiguraCorvan::BarricaVacia);
        const auto cabeceras = [](GrillaMaestra* g) {
            QStringList out;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                out << g->model()->headerData(c, Qt::Horizontal).toString();
            return out;
        };
        QCOMPARE(cabeceras(grilla("MSFlexGrid1")), (QStringList{"Memoria", "Dosis (g)"}));
        QCOMPARE(cabeceras(grilla("MSFlexGrid2")), (QStringList{"Nº Lote", "Barricas", "Dosis (g)", "ID"}));
        QCOMPARE(cabeceras(grilla("MSFlexGrid3")), (QStringList{"Código Barrica", "Lote", "Dosis (g)", "ID"}));
        // Column 3 carries the record ID for the program's use and stays hidden in both grids. The
        // barrel grid hides its lot column too, while the lot grid shows its number of barrels.
        QVERIFY(grilla("MSFlexGrid2")->isColumnHidden(3));
        QVERIFY(!grilla("MSFlexGrid2")->isColumnHidden(1));
        QVERIFY(grilla("MSFlexGrid3")->isColumnHidden(1));
        QVERIFY(grilla("MSFlexGrid3")->isColumnHidden(3));
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Barricas Vacias"));
        QCOMPARE(m_ventana->modo(), 2);
    }

    void cubaSoloMemoria()
    {
        equipo().setMemoryDoses(3, {5, 0, 255, 100, 0, 0, 0, 0, 0, 1});
        abrir(&ConfiguraCorvan::Cuba);
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Cubas"));
        auto* pestanas = control<QTabWidget>(*m_ventana, "SSTab1");
        QVERIFY(pestanas->isEnabled());
        QVERIFY(pestanas->isTabEnabled(0));
        QVERIFY(!pestanas->isTabEnabled(1));
        QVERIFY(!pestanas->isTabEnabled(2));
        // Shortest decimal form: 005 shows 5.
        QCOMPARE(columna(grilla("MSFlexGrid1"), 1),
                 (QStringList{"5", "0", "255", "100", "0", "0", "0", "0", "0", "1"}));
        QCOMPARE(m_banco->rig.sentCount(43), 0); // no lot or barrel table is read for vats

        // Whole grams: the separator is refused with a hint, and so are the decimals after it,
        // so that 7.5 never becomes 75.
        GrillaMaestra* g = grilla("MSFlexGrid1");
        irA(g, 1, 1);
        QTest::keyClicks(g, QStringLiteral("7.5"));
        QCOMPARE(celda(g, 1, 1), QStringLiteral("7"));
        QCOMPARE(colorDe(g, 1, 1), kAzulClaro);
        QCOMPARE(control<QLabel>(*m_ventana, "Label1")->text(),
                 QStringLiteral("Las dosis de Cubas son gramos enteros, de 0 a 255: no llevan decimales."));
        irA(g, 2, 1);
        QCOMPARE(celda(g, 1, 1), QStringLiteral("007"));
        QCOMPARE(colorDe(g, 1, 1), kNegro);
        savePicture(*m_ventana, QStringLiteral("configuracorvan-cubas"));

        pulsar("Command4");
        const auto d = equipo().memoryDoses(3);
        QCOMPARE(d[0], 5);
        QCOMPARE(d[1], 7);
        QCOMPARE(d[2], 255);
        QCOMPARE(m_banco->rig.sentCount(47), 0);
    }

    void tecleoDeDosis_data()
    {
        QTest::addColumn<QString>("teclas");     // "<" stands for backspace
        QTest::addColumn<QString>("tecleado");   // the cell while typed, light blue
        QTest::addColumn<QString>("confirmado"); // once the cursor leaves it
        // A confirmed dose has two digits, a point and one decimal, so 7 becomes 07.0.
        QTest::newRow("whole grams") << "7" << "7" << "07.0";
        QTest::newRow("two decimals round") << "12.34" << "12.34" << "12.3";
        // The second point is dropped while typing, leaving 1.25, which rounds up to 1.3 and is
        // padded to 01.3.
        QTest::newRow("a second point refused") << "1.2.5" << "1.25" << "01.3";
        // From a1-b2 only the digits 1 and 2 get through, so the dose is 12.
        QTest::newRow("other keys ignored") << "a1-b2" << "12" << "12.0";
        // Once the first point is erased the cell holds 1, and a new point is accepted: 1.5.
        QTest::newRow("backspace of the point frees it") << "1.<.5" << "1.5" << "01.5";
        QTest::newRow("backspace on empty") << "<<3" << "3" << "03.0";
        // The length is free while typing; confirming goes by the value, so the leading zeros
        // vanish.
        QTest::newRow("no length limit") << "0000000000025.5" << "0000000000025.5" << "25.5";
        // A point with no digits counts as zero and is confirmed as 00.0.
        QTest::newRow("only a point") << "." << "." << "00.0";
    }
    void tecleoDeDosis()
    {
        QFETCH(QString, teclas);
        QFETCH(QString, tecleado);
        QFETCH(QString, confirmado);
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* g = grilla("MSFlexGrid1");
        irA(g, 3, 1);
        // Empty the cell first: the device's dose shows there.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(g, Qt::Key_Backspace);
        // Sends one key at a time, since each is accepted or refused according to what the cell
        // holds by then.
        for (const QChar c : teclas) {
            if (c == u'<')
                QTest::keyClick(g, Qt::Key_Backspace);
            else
                QTest::keyClicks(g, QString(c));
        }
        // Checked before the cursor leaves, while the text is still as typed and unrounded.
        QCOMPARE(celda(g, 3, 1), tecleado);
        QCOMPARE(colorDe(g, 3, 1), kAzulClaro);
        // Leaving by the focus confirms as moving the cursor does.
        QFocusEvent salida(QEvent::FocusOut);
        // The event goes straight to the grid and is handled before sendEvent() returns, so the
        // result does not depend on whether the test window really has the focus.
        QApplication::sendEvent(g, &salida);
        QCOMPARE(celda(g, 3, 1), confirmado);
        QCOMPARE(colorDe(g, 3, 1), kNegro);
    }

    // A Spanish keyboard's decimal comma is the decimal point, and the first key typed into a
    // cell just entered replaces its value: what is written is what was typed.
    void comaDecimalYPrimeraTeclaReemplazan()
    {
        equipo().setMemoryDoses(1, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* g = grilla("MSFlexGrid1");
        irA(g, 0, 1);
        QTest::keyClicks(g, QStringLiteral("1,5"));
        irA(g, 1, 1);
        QTest::keyClicks(g, QStringLiteral("7"));
        irA(g, 2, 1);
        QTest::keyClick(g, Qt::Key_Backspace);   // Backspace edits the value: "5" becomes ""
        QTest::keyClicks(g, QStringLiteral("12,5"));
        irA(g, 3, 1);
        QCOMPARE(columna(g, 1).mid(0, 4), (QStringList{"01.5", "07.0", "12.5", "5"}));
        lista("List1")->setCurrentRow(0);
        pulsar("Command1");
        GrillaMaestra* lotes = grilla("MSFlexGrid2");
        irA(lotes, 0, 2);
        QTest::keyClicks(lotes, QStringLiteral("2,5"));
        MessageBoxes cajas;
        pulsar("Command4");
        QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        const auto d = equipo().memoryDoses(1);
        QCOMPARE(d[0], 15);
        QCOMPARE(d[1], 70);
        QCOMPARE(d[2], 125);
        QCOMPARE(d[3], 50);
        QCOMPARE(equipo().table(1, 2).at(0).dose, 25);
    }

    void soloLaColumnaDeDosisSeEdita()
    {
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* g = grilla("MSFlexGrid1");
        // Column 0 holds the memory's name: the key must change neither its text nor its colour.
        irA(g, 0, 0);
        QTest::keyClicks(g, QStringLiteral("9"));
        QCOMPARE(celda(g, 0, 0), QStringLiteral("M0"));
        QCOMPARE(colorDe(g, 0, 0), kNegro);
    }

    void memoriaVaciaSeEnviaComoCero()
    {
        // Tenths of a gram: 50 shows as 5, 75 as 7.5 and 255, the largest a byte holds, as 25.5.
        equipo().setMemoryDoses(1, {50, 75, 100, 125, 150, 175, 200, 225, 250, 255});
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* g = grilla("MSFlexGrid1");
        QCOMPARE(columna(g, 1), (QStringList{"5", "7.5", "10", "12.5", "15", "17.5", "20", "22.5", "25", "25.5"}));
        irA(g, 4, 1);
        // M4 shows 15, two characters, so two backspaces empty it.
        QTest::keyClick(g, Qt::Key_Backspace);
        QTest::keyClick(g, Qt::Key_Backspace);
        QCOMPARE(celda(g, 4, 1), QString());
        pulsar("Command4"); // the typed cell is confirmed, then sent
        QCOMPARE(celda(g, 4, 1), QStringLiteral("00.0"));
        const auto d = equipo().memoryDoses(1);
        // The emptied memory is sent as 0, and its neighbour M3 keeps 125.
        QCOMPARE(d[4], 0);
        QCOMPARE(d[3], 125);
        QCOMPARE(d[9], 255);
    }

    void totalesDeLotesYBarricas()
    {
        m_banco->lote(QStringLiteral("0000000L02"), 10);
        const std::int64_t l01 = m_banco->lote(QStringLiteral("0000000L01"), 25);
        const std::int64_t b7 = m_banco->barrica(QStringLiteral("0000000007"));
        abrir(&ConfiguraCorvan::BarricaLlena);
        // By code.
        QCOMPARE(textos(lista("List1")), (QStringList{"0000000L01 (25 barricas)", "0000000L02 (10 barricas)"}));
        QCOMPARE(datos(lista("List1")).first(), l01);

        elegir(lista("List1"), QStringLiteral("0000000L01 (25 barricas)"));
        pulsar("Command1");
        elegir(lista("List1"), QStringLiteral("0000000L02 (10 barricas)"));
        pulsar("Command1");
        QCOMPARE(texto("Text1"), QStringLiteral("35"));
        QCOMPARE(lista("List1")->count(), 0);
        GrillaMaestra* lotes = grilla("MSFlexGrid2");
        QCOMPARE(columna(lotes, 0), (QStringList{"0000000L01", "0000000L02"}));
        QCOMPARE(columna(lotes, 1), (QStringList{"25", "10"}));
        QCOMPARE(columna(lotes, 3).first(), QString::number(l01));

        irA(lotes, 0, 2);
        pulsar("Command2");
        QCOMPARE(texto("Text1"), QStringLiteral("10"));
        QCOMPARE(textos(lista("List1")), QStringList{"0000000L01 (25 barricas)"});
        QCOMPARE(datos(lista("List1")), QList<qlonglong>{l01});

        elegir(lista("List2"), QStringLiteral("0000000007"));
        pulsar("Command6");
        QCOMPARE(texto("Text2"), QStringLiteral("1"));
        pulsar("Command7");
        QCOMPARE(grilla("MSFlexGrid3")->model()->rowCount(), 0);
        QCOMPARE(texto("Text2"), QStringLiteral("0"));
        QCOMPARE(datos(lista("List2")), QList<qlonglong>{b7});

        // "B" empties the grid and gives nothing back to the list.
        elegir(lista("List1"), QStringLiteral("0000000L01 (25 barricas)"));
        pulsar("Command1");
        pulsar("Command8");
        QCOMPARE(lotes->model()->rowCount(), 0);
        QCOMPARE(lista("List1")->count(), 0);
        QCOMPARE(texto("Text1"), QStringLiteral("0"));
        elegir(lista("List2"), QStringLiteral("0000000007"));
        pulsar("Command6");
        QCOMPARE(texto("Text2"), QStringLiteral("1"));
        pulsar("Command9");
        QCOMPARE(grilla("MSFlexGrid3")->model()->rowCount(), 0);
        QCOMPARE(lista("List2")->count(), 0);
        QCOMPARE(texto("Text2"), QStringLiteral("0"));
    }

    void tresLotesSeGrabanConTotalDos()
    {
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->lote(QStringLiteral("0000000L02"), 10);
        m_banco->lote(QStringLiteral("0000000L03"), 3);
        m_banco->barrica(QStringLiteral("0000000042"));
        // An old device record that shows up in the grid at opening. Command8 then clears it, so
        // the write must replace the table and not add to it.
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("VIEJO00001"), 10, 1)));
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* lotes = grilla("MSFlexGrid2");
        QCOMPARE(columna(lotes, 0), QStringList{"VIEJO00001"});
        pulsar("Command8");
        const QStringList dosis = {"12.5", "7", "0.5"};
        for (int i = 0; i < 3; ++i) {
            // Each lot moved leaves the list, so the next one is in row 0 every time.
            lista("List1")->setCurrentRow(0);
            pulsar("Command1");
            // Moved lots are added at the end of the grid, so the lot of round i is in row i, with
            // its dose still blank.
            irA(lotes, i, 2);
            QTest::keyClicks(lotes, dosis[i]);
        }
        lista("List2")->setCurrentRow(0);
        pulsar("Command6");
        irA(grilla("MSFlexGrid3"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid3"), QStringLiteral("9"));
        m_banco->rig.link->clearSent();
        pulsar("Command4");

        // The padded forms show that each dose was confirmed when the cursor moved on, or by the
        // write itself.
        QCOMPARE(columna(lotes, 2), (QStringList{"12.5", "07.0", "00.5"}));
        const auto& tabla = equipo().table(1, 2);
        QCOMPARE(int(tabla.size()), 3);
        // A record holds the dose in tenths and the lot's number of barrels: 12.5 g and 25 barrels
        // become 125 and 25.
        QCOMPARE(tabla[0], registroTabla(QStringLiteral("0000000L01"), 125, 25));
        QCOMPARE(tabla[1], registroTabla(QStringLiteral("0000000L02"), 70, 10));
        QCOMPARE(tabla[2], registroTabla(QStringLiteral("0000000L03"), 5, 3));
        QCOMPARE(m_banco->rig.sentCount(42), 4); // three lots and one barrel
        QCOMPARE(int(equipo().table(1, 3).size()), 1);
        // 9 g typed for the barrel is stored as 90 tenths.
        QCOMPARE(equipo().table(1, 3)[0].dose, 90);
        // Lots are written first and barrels after, both under mode 1.
        QCOMPARE(m_banco->escriturasDeTabla(), (QList<QPair<int, int>>{{1, 2}, {1, 3}}));
    }

    // The table "Inicializar" leaves, one entry of code 0000000000 with no dose and no barrels,
    // shows as an empty grid, and an empty grid is written as that entry.
    void tablaVaciaIdaYVuelta()
    {
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("QUEDA00001"), 10, 4)));
        QVERIFY(equipo().addTableRecord(2, 3, registroTabla(QStringLiteral("0000000000"), 0)));
        abrir(&ConfiguraCorvan::BarricaVacia);
        QCOMPARE(grilla("MSFlexGrid3")->model()->rowCount(), 0);
        pulsar("Command8");
        pulsar("Command4");
        const std::vector<sim::TableRecord> vacia{registroTabla(QStringLiteral("0000000000"), 0, 0)};
        QCOMPARE(equipo().table(2, 2), vacia);
        QCOMPARE(equipo().table(2, 3), vacia);
        pulsar("Command3");
        QCOMPARE(grilla("MSFlexGrid2")->model()->rowCount(), 0);

        // Among other rows the same code is an ordinary row.
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("0000000L01"), 50, 4)));
        pulsar("Command3");
        QCOMPARE(columna(grilla("MSFlexGrid2"), 0), (QStringList{"0000000000", "0000000L01"}));
    }

    void filaSinDosisNoSeEnviaNada()
    {
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->barrica(QStringLiteral("0000000042"));
        abrir(&ConfiguraCorvan::BarricaLlena);
        lista("List1")->setCurrentRow(0);
        pulsar("Command1");
        // The lot gets a dose and the barrel added below does not, so one incomplete row stands
        // beside one that could be written.
        irA(grilla("MSFlexGrid2"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid2"), QStringLiteral("5"));
        lista("List2")->setCurrentRow(0);
        pulsar("Command6");
        m_banco->rig.link->clearSent();
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("configuracorvan"));
        pulsar("Command4");
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Grabar Corvan"));
        QVERIFY2(cajas.seen().first().text.startsWith(QStringLiteral("La barrica 0000000042 no tiene dosis")),
                 qPrintable(cajas.seen().first().text));
        // The doses are checked before the first request, so neither the valid lot nor the memory
        // doses go out.
        QVERIFY(m_banco->rig.link->sent().isEmpty());
    }

    void leerEditarGrabarYLeerOtraVez()
    {
        const std::int64_t l01 = m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->lote(QStringLiteral("0000000L02"), 10);
        const std::int64_t b1 = m_banco->barrica(QStringLiteral("0000000001"));
        m_banco->barrica(QStringLiteral("0000000002"));
        equipo().setMemoryDoses(2, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("0000000L01"), 125, 30)));
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("AJENO00001"), 80, 12)));
        QVERIFY(equipo().addTableRecord(2, 3, registroTabla(QStringLiteral("0000000001"), 105)));
        abrir(&ConfiguraCorvan::BarricaVacia);

        GrillaMaestra* lotes = grilla("MSFlexGrid2");
        GrillaMaestra* barricas = grilla("MSFlexGrid3");
        QCOMPARE(columna(lotes, 0), (QStringList{"0000000L01", "AJENO00001"}));
        QCOMPARE(columna(lotes, 1), (QStringList{"30", "12"}));
        QCOMPARE(columna(lotes, 2), (QStringList{"12.5", "08.0"}));
        // The rows read carry the live record's ID, which leaves its list; a code the cellar
        // does not know carries none.
        QCOMPARE(columna(lotes, 3), (QStringList{QString::number(l01), QString()}));
        QCOMPARE(textos(lista("List1")), QStringList{"0000000L02 (10 barricas)"});
        QCOMPARE(columna(barricas, 0), QStringList{"0000000001"});
        QCOMPARE(columna(barricas, 3), QStringList{QString::number(b1)});
        QCOMPARE(textos(lista("List2")), QStringList{"0000000002"});
        control<QTabWidget>(*m_ventana, "SSTab1")->setCurrentIndex(1);
        savePicture(*m_ventana, QStringLiteral("configuracorvan-lotes"));
        control<QTabWidget>(*m_ventana, "SSTab1")->setCurrentIndex(2);
        savePicture(*m_ventana, QStringLiteral("configuracorvan-barricas"));

        // The unknown lot moved back goes nowhere; the known one returns to its list.
        irA(lotes, 1, 0);
        pulsar("Command2");
        QCOMPARE(textos(lista("List1")), QStringList{"0000000L02 (10 barricas)"});

        irA(lotes, 0, 2);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(lotes, Qt::Key_Backspace);
        QTest::keyClicks(lotes, QStringLiteral("3.3"));
        elegir(lista("List2"), QStringLiteral("0000000002"));
        pulsar("Command6");
        irA(barricas, 1, 2);
        QTest::keyClicks(barricas, QStringLiteral("25.5"));
        GrillaMaestra* memoria = grilla("MSFlexGrid1");
        irA(memoria, 9, 1);
        QTest::keyClick(memoria, Qt::Key_F2);   // goes on from "10" rather than replacing it
        QTest::keyClicks(memoria, QStringLiteral(".5"));
        pulsar("Command4");

        pulsar("Command3");
        QCOMPARE(columna(memoria, 1), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10.5"}));
        QCOMPARE(columna(lotes, 0), QStringList{"0000000L01"});
        QCOMPARE(columna(lotes, 2), QStringList{"03.3"});
        QCOMPARE(columna(barricas, 0), (QStringList{"0000000001", "0000000002"}));
        QCOMPARE(columna(barricas, 2), (QStringList{"10.5", "25.5"}));
        // A second read builds the lists again from the cellar, less what the grids hold.
        QCOMPARE(textos(lista("List1")), QStringList{"0000000L02 (10 barricas)"});
        QCOMPARE(lista("List2")->count(), 0);
    }

    void codigoConEuroIdaYVuelta()
    {
        // The euro sign and the accented letters must each fit in one byte of the device's code,
        // and turn back into the same text when read.
        const std::int64_t id = m_banco->lote(QStringLiteral("€ÑANDÚ0001"), 4);
        abrir(&ConfiguraCorvan::BarricaLlena);
        lista("List1")->setCurrentRow(0);
        pulsar("Command1");
        irA(grilla("MSFlexGrid2"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid2"), QStringLiteral("5"));
        MessageBoxes cajas;
        pulsar("Command4");
        QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        QCOMPARE(equipo().table(1, 2).at(0).code, *sim::codeFromText(QStringLiteral("€ÑANDÚ0001")));
        pulsar("Command3");
        QCOMPARE(columna(grilla("MSFlexGrid2"), 0), QStringList{"€ÑANDÚ0001"});
        // The ID is found again after reading, so the decoded code equals the one stored in the
        // cellar.
        QCOMPARE(columna(grilla("MSFlexGrid2"), 3), QStringList{QString::number(id)});
    }

    void byteSinCaracterSeLeeComoInterrogacion()
    {
        sim::TableRecord r = registroTabla(QStringLiteral("A000000001"), 10);
        r.code[1] = 0x81; // no character in the device's code page
        QVERIFY(equipo().addTableRecord(1, 3, r));
        abrir(&ConfiguraCorvan::BarricaLlena);
        QCOMPARE(columna(grilla("MSFlexGrid3"), 0), QStringList{"A?00000001"});
        // The question mark replaces a byte that stands for no character, so the text matches no
        // barrel of the cellar and the row has no ID.
        QCOMPARE(columna(grilla("MSFlexGrid3"), 3), QStringList{QString()});
    }

    void codigoFueraDeLaPaginaSeRehusa()
    {
        m_banco->lote(QStringLiteral("ΩMEGA00001"), 4);
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("QUEDA00001"), 10, 4)));
        abrir(&ConfiguraCorvan::BarricaLlena);
        pulsar("Command8");
        lista("List1")->setCurrentRow(0);
        pulsar("Command1");
        irA(grilla("MSFlexGrid2"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid2"), QStringLiteral("5"));
        m_banco->rig.link->clearSent();
        MessageBoxes cajas;
        pulsar("Command4");
        QCOMPARE(cajas.seen().size(), 1);
        const QString t = cajas.seen().first().text;
        QVERIFY2(t.contains(QStringLiteral("Dosis por Lotes: Error en el formato de los argumentos.")), qPrintable(t));
        // Refused before the transfer started: nothing of the table left, nothing lost.
        QVERIFY2(t.contains(QStringLiteral("la tabla de lotes de Corvan sigue como estaba")), qPrintable(t));
        QVERIFY2(!t.contains(QStringLiteral("vacía")), qPrintable(t));
        QCOMPARE(m_banco->rig.sentCount(47), 1); // only the barrel table was started
        QCOMPARE(m_banco->escriturasDeTabla(), (QList<QPair<int, int>>{{1, 3}}));
        QCOMPARE(m_banco->rig.sentCount(36), 1); // the memory doses went
        QCOMPARE(equipo().table(1, 2), std::vector<sim::TableRecord>{registroTabla(QStringLiteral("QUEDA00001"), 10, 4)});
    }

    // A dose out of its mode's range is named with its row, its code and the range, before
    // anything is sent; a write that succeeds says so at the window's foot.
    void dosisFueraDeIntervaloSeNombra()
    {
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->lote(QStringLiteral("0000000L02"), 10);
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* lotes = grilla("MSFlexGrid2");
        for (int i = 0; i < 2; ++i) {
            lista("List1")->setCurrentRow(0);
            pulsar("Command1");
            irA(lotes, i, 2);
            QTest::keyClicks(lotes, i == 0 ? QStringLiteral("25.5") : QStringLiteral("26"));
        }
        m_banco->rig.link->clearSent();
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("configuracorvan"));
        pulsar("Command4");
        QCOMPARE(cajas.texts(),
                 QStringList{"El lote 0000000L02 (fila 2 de Dosis por Lotes) tiene la dosis 26.0 g, fuera del "
                             "intervalo admitido, de 0.0 a 25.5 g. Corríjala antes de grabar: no se ha enviado "
                             "nada a Corvan."});
        QVERIFY(m_banco->rig.link->sent().isEmpty());

        irA(lotes, 1, 2);
        QTest::keyClicks(lotes, QStringLiteral("2"));
        irA(lotes, 0, 2);
        cajas.forget();
        pulsar("Command4");
        QVERIFY2(cajas.seen().isEmpty(), qPrintable(cajas.texts().join(u'\n')));
        QCOMPARE(control<QLabel>(*m_ventana, "Label1")->text(),
                 QStringLiteral("Las dosis de Barricas Llenas se han grabado en Corvan."));
        QCOMPARE(equipo().table(1, 2).at(0).dose, 255);
        savePicture(*m_ventana, QStringLiteral("configuracorvan-grabado"));
    }

    void sinEquipoDicePorQueNoSeGraba()
    {
        m_banco->sinEquipo();
        abrir(&ConfiguraCorvan::BarricaLlena);
        const QString estado = control<QLabel>(*m_ventana, "Label1")->text();
        QVERIFY2(estado.startsWith(QStringLiteral("No se han podido leer las dosis de Corvan: ")), qPrintable(estado));
        QVERIFY2(estado.contains(QStringLiteral("«Grabar Corvan»")), qPrintable(estado));
    }

    void unaEscrituraFallidaSeNombra()
    {
        m_banco->lote(QStringLiteral("0000000L01"), 25);
        m_banco->barrica(QStringLiteral("0000000001"));
        abrir(&ConfiguraCorvan::BarricaLlena);
        lista("List1")->setCurrentRow(0);
        pulsar("Command1");
        irA(grilla("MSFlexGrid2"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid2"), QStringLiteral("5"));
        lista("List2")->setCurrentRow(0);
        pulsar("Command6");
        irA(grilla("MSFlexGrid3"), 0, 2);
        QTest::keyClicks(grilla("MSFlexGrid3"), QStringLiteral("6"));
        // The lot table's records go unanswered; the barrel table after it is still written.
        m_banco->sinRespuestaA(42, 1, 2);
        MessageBoxes cajas;
        pulsar("Command4");
        QCOMPARE(cajas.seen().size(), 1);
        const QString t = cajas.seen().first().text;
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Grabar Corvan"));
        QVERIFY2(t.contains(QStringLiteral("Dosis por Lotes: Error de Comunicación.")), qPrintable(t));
        // The write had already begun when the records failed, so the user is told that the
        // device's lot table may be empty or incomplete.
        QVERIFY2(t.contains(QStringLiteral("vacía o incompleta")), qPrintable(t));
        // The message names the table that failed and leaves out the two writes that succeeded.
        QVERIFY(!t.contains(QStringLiteral("Dosis por Barricas")));
        QVERIFY(!t.contains(QStringLiteral("Dosis por Memoria")));
        QCOMPARE(int(equipo().table(1, 3).size()), 1);
        // 6 g is stored as 60 tenths: the barrel table was written in full after the lots failed.
        QCOMPARE(equipo().table(1, 3)[0].dose, 60);
    }

    void unaVentanaParaTodaLaSesion()
    {
        QWidget principal;
        ConfiguraCorvan& primera = ConfiguraCorvan::ventana(&principal, *m_banco->rig.comm, m_banco->bodega.db);
        m_ventana = &primera;
        primera.BarricaLlena();
        QCOMPARE(m_banco->rig.sentCount(37), 1);

        ConfiguraCorvan& otra = ConfiguraCorvan::ventana(&principal, *m_banco->rig.comm, m_banco->bodega.db);
        QCOMPARE(&otra, &primera);
        // The mode it already shows is not read again.
        otra.BarricaLlena();
        QCOMPARE(m_banco->rig.sentCount(37), 1);

        pulsar("Command5");
        QTRY_VERIFY(m_ventana.isNull());
        ConfiguraCorvan& nueva = ConfiguraCorvan::ventana(&principal, *m_banco->rig.comm, m_banco->bodega.db);
        m_ventana = &nueva;
        nueva.BarricaLlena();
        QCOMPARE(m_banco->rig.sentCount(37), 2);
    }

    // The grids show the doses of the mode in the caption: a switch from the menu reads the
    // device in the new mode, and "Grabar Corvan" writes back what was read there.
    void cambiarDeModoLeeElNuevoModo()
    {
        const sim::DeviceModel::MemoryDoses llenas = {7, 12, 15, 0, 0, 1, 1, 23, 25, 26};
        const sim::DeviceModel::MemoryDoses cubas = {50, 60, 70, 80, 90, 100, 150, 200, 250, 255};
        equipo().setMemoryDoses(1, llenas);
        equipo().setMemoryDoses(3, cubas);
        equipo().setMemoryDoses(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        QVERIFY(equipo().addTableRecord(2, 2, registroTabla(QStringLiteral("0000000L09"), 30, 4)));
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* memoria = grilla("MSFlexGrid1");
        QCOMPARE(columna(memoria, 1), (QStringList{"0.7", "1.2", "1.5", "0", "0", "0.1", "0.1", "2.3", "2.5", "2.6"}));

        m_ventana->Cuba();
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Cubas"));
        QCOMPARE(columna(memoria, 1), (QStringList{"50", "60", "70", "80", "90", "100", "150", "200", "250", "255"}));
        auto* pestanas = control<QTabWidget>(*m_ventana, "SSTab1");
        QVERIFY(!pestanas->isTabEnabled(1));
        QVERIFY(!pestanas->isTabEnabled(2));
        pulsar("Command4");
        QCOMPARE(equipo().memoryDoses(3), cubas);
        QCOMPARE(equipo().memoryDoses(1), llenas);

        // Out of vats, the lot and barrel tabs come back with the new mode's tables.
        m_ventana->BarricaVacia();
        QVERIFY(pestanas->isTabEnabled(1));
        QVERIFY(pestanas->isTabEnabled(2));
        QCOMPARE(columna(memoria, 1), (QStringList{"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}));
        QCOMPARE(columna(grilla("MSFlexGrid2"), 0), QStringList{"0000000L09"});
        QCOMPARE(texto("Text1"), QStringLiteral("4"));
    }

    void cambiosSinGrabarSePreguntanAntesDeCambiarDeModo()
    {
        equipo().setMemoryDoses(1, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
        equipo().setMemoryDoses(3, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50});
        abrir(&ConfiguraCorvan::BarricaLlena);
        GrillaMaestra* memoria = grilla("MSFlexGrid1");
        irA(memoria, 2, 1);
        QTest::keyClick(memoria, Qt::Key_Backspace);
        QTest::keyClicks(memoria, QStringLiteral("9"));
        m_banco->rig.link->clearSent();

        MessageBoxes cajas(QMessageBox::No);
        cajas.onBox = [](QMessageBox& caja, const SeenBox&) {
            QCOMPARE(caja.defaultButton(), caja.button(QMessageBox::No));
        };
        m_ventana->Cuba();
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Cambiar de modo"));
        QVERIFY2(cajas.seen().first().text.contains(QStringLiteral("Barricas Llenas")), qPrintable(cajas.texts().join(u'\n')));
        QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Barricas Llenas"));
        QCOMPARE(m_ventana->modo(), 1);
        QCOMPARE(celda(memoria, 2, 1), QStringLiteral("09.0"));
        QVERIFY(m_banco->rig.link->sent().isEmpty());

        cajas.answerWith(QMessageBox::Yes);
        m_ventana->Cuba();
        QCOMPARE(cajas.seen().size(), 2);
        QCOMPARE(m_ventana->modo(), 3);
        QCOMPARE(celda(memoria, 2, 1), QStringLiteral("50"));

        // Just read: nothing to lose, nothing asked.
        m_ventana->BarricaLlena();
        QCOMPARE(cajas.seen().size(), 2);
        QCOMPARE(celda(memoria, 2, 1), QStringLiteral("1"));
    }

    void modoNuevoIlegibleVaciaLasGrillas()
    {
        equipo().setMemoryDoses(1, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10});
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("0000000L01"), 30, 4)));
        abrir(&ConfiguraCorvan::BarricaLlena);
        QCOMPARE(grilla("MSFlexGrid2")->model()->rowCount(), 1);

        // The barrel table of empty barrels goes unanswered: none of that mode is shown, and
        // nothing of the mode before.
        m_banco->sinRespuestaA(43, 2, 3);
        m_ventana->BarricaVacia();
        QCOMPARE(columna(grilla("MSFlexGrid1"), 1), QStringList(10, QString()));
        QCOMPARE(grilla("MSFlexGrid2")->model()->rowCount(), 0);
        QCOMPARE(grilla("MSFlexGrid3")->model()->rowCount(), 0);
        QVERIFY(!control<QPushButton>(*m_ventana, "Command4")->isEnabled());
        const QString estado = control<QLabel>(*m_ventana, "Label1")->text();
        QVERIFY2(estado.contains(QStringLiteral("tabla de barricas")), qPrintable(estado));
        savePicture(*m_ventana, QStringLiteral("configuracorvan-modo-ilegible"));

        // Once the device answers, a read brings the mode in and "Grabar Corvan" back.
        m_banco->rig.device->faults().clear();
        pulsar("Command3");
        QVERIFY(control<QPushButton>(*m_ventana, "Command4")->isEnabled());
        QVERIFY(control<QLabel>(*m_ventana, "Label1")->text().isEmpty());
    }

    void lecturaFallidaEnElMismoModoConservaLasGrillas()
    {
        QVERIFY(equipo().addTableRecord(1, 2, registroTabla(QStringLiteral("0000000L01"), 30, 4)));
        abrir(&ConfiguraCorvan::BarricaLlena);
        m_banco->sinRespuestaA(43, 1, 2);
        pulsar("Command3");
        QCOMPARE(columna(grilla("MSFlexGrid2"), 0), QStringList{"0000000L01"});
        QVERIFY(!control<QPushButton>(*m_ventana, "Command4")->isEnabled());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestConfiguraCorvan)
#include "tst_configuracorvan.moc"
