// SPDX-License-Identifier: GPL-3.0-or-later
// The lots window: creating a lot from the two fields, typing sizes into the grid, retiring a
// lot, and what every database failure leaves behind.
#include "PruebaMaestros.h"

#include "masterdata/AdminLotes.h"
#include "masterdata/GrillaMaestra.h"
#include "masterdata/ModelosMaestros.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace corvan;
using namespace corvan::masterdata;
using namespace corvan::testing;

namespace {

// Both texts are compared whole, never by a fragment, so changing a single character of the
// window's messages must be matched here.
const QString kFaltanDatos = QStringLiteral("Debe ingresar ambos datos antes de crear un nuevo lote");
const QString kLoteExiste = QStringLiteral(
    "Este codigo de lote ya existe. Para editar el número de barricas hágalo directamente sobre la "
    "tabla resumen.");

// Keeps the focus-out events from the widget it filters, counting them.
class SinPerdidaDeFoco : public QObject
{
public:
    // Stays at zero when the watched widget is never told it lost the focus, which lets a test
    // prove that its situation really arose.
    int tragados = 0;

protected:
    // Returning true from an event filter ends the delivery, so the widget's own focus-out handler
    // does not run. Everything other than FocusOut passes through untouched.
    bool eventFilter(QObject*, QEvent* evento) override
    {
        if (evento->type() != QEvent::FocusOut)
            return false;
        ++tragados;
        return true;
    }
};

// Calls back as a message box is being shown, before it takes the focus or runs its own loop.
class AlMostrarUnaCaja : public QObject
{
public:
    // A filter on the application object sees the events of every widget, which is needed because
    // the box does not exist yet when the test sets this up. Qt drops the filter when this object
    // is destroyed, so it lasts as long as the test's local variable.
    explicit AlMostrarUnaCaja(std::function<void()> f) : m_f(std::move(f))
    {
        qApp->installEventFilter(this);
    }

protected:
    // The callback runs inside the delivery of the Show event, and the false returned afterwards
    // lets the box appear as usual.
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Show && qobject_cast<QMessageBox*>(objeto))
            m_f();
        return false;
    }

private:
    // Runs once for each box shown, so a callback that wants only the first state has to keep it
    // itself.
    std::function<void()> m_f;
};

} // namespace

class TestAdminLotes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and, for data-driven ones,
    // around each row, so no lot passes from one row to the next.
    void init();
    void cleanup();

    void abreConLosLotesVivos();
    void creaLote_data();
    void creaLote();
    void campoDeCodigoFiltraTeclas_data();
    void campoDeCodigoFiltraTeclas();
    void campoDeTamanoAdmiteTresDigitos();
    void campoVacioDaSuCaja_data();
    void campoVacioDaSuCaja();
    void loteVivoRepetidoSeRechaza();
    void otroPuestoCreaElMismoLoteALaVez();
    void codigoDeLoteRetiradoQuedaLibre();
    void codigoConApostrofo();

    void teclasEnCeldaDeTamano_data();
    void teclasEnCeldaDeTamano();
    void teclasFueraDeLaColumnaDeTamanoNoHacenNada();
    void cambiarDeCeldaGuardaSoloEseLote();
    void celdaVaciadaGuardaCero();
    void introGuardaYBajaTambienEnLaUltimaFila();
    void moverseSinTeclearNoEscribe();
    void cambiarDeCeldaConElRatonGuarda_data();
    void cambiarDeCeldaConElRatonGuarda();
    void perderElFocoGuarda();
    void pulsarUnBotonGuardaAntesDeSuAccion_data();
    void pulsarUnBotonGuardaAntesDeSuAccion();
    void cerrarLaVentanaGuarda_data();
    void cerrarLaVentanaGuarda();

    void eliminarPreguntaYRetiraLaFilaElegida();
    void eliminarConNoNoCambiaNada();
    void eliminarSinLotesNoPregunta();
    void eliminarSinFilaElegidaNombraLaPrimeraYEnterDiceNo();
    void enterEnElUltimoCampoCrea();
    void unCodigoDeLetrasAnchasSeVeEntero();
    void destruirLaVentanaVisibleNoLlamaASusRanuras();

    void errorAlCrearNoGuardaNada_data();
    void errorAlCrearNoGuardaNada();
    void errorAlGuardarTamanoDevuelveLaCelda();
    void errorAlEliminarDejaLaFila();
    void errorAlAbrirNoMuestraLaVentana();
    void cajaAlAbrirCentradaSobreSuVentana();

    void ventanaPequenaMantieneLosCamposLegibles();
    void captura();

private:
    // The helpers below look inside m_ventana without testing it, so abrir() has to come before
    // them.
    AdminLotes& abrir();
    // The widgets are found by object name; renaming one in the window makes these return null and
    // the tests crash on it.
    QLineEdit* codigo() { return m_ventana->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    QLineEdit* tamano() { return m_ventana->findChild<QLineEdit*>(QStringLiteral("Text2")); }
    GrillaMaestra* grilla() { return m_ventana->findChild<GrillaMaestra*>(QStringLiteral("MSFlexGrid1")); }
    QPushButton* boton(const char* nombre) { return m_ventana->findChild<QPushButton*>(QString::fromLatin1(nombre)); }
    // A simulated mouse press also moves the focus to the button, which calling click() would not
    // do. The tests about saving a pending size depend on that focus change.
    void pulsar(const char* nombre) { QTest::mouseClick(boton(nombre), Qt::LeftButton); }
    void crear(const QString& c, const QString& t);
    // Adds the lot straight to the database and returns its ID. The code is given in full, ten
    // characters, because the padding the window applies is not involved here.
    std::int64_t agregarLote(const QString& c, int t);
    QList<db::Lote> vivos();
    QString celda(int fila, int columna) const;
    QColor colorTamano(int fila) const;
    void irACelda(int fila, int columna);
    int tamanoGuardado(std::int64_t id);

    // The window works on the database inside m_bodega. Members are destroyed in reverse order, so
    // declaring the window second makes it go first.
    std::unique_ptr<Bodega> m_bodega;
    std::unique_ptr<AdminLotes> m_ventana;
};

void TestAdminLotes::init()
{
    m_bodega = std::make_unique<Bodega>();
    // A failure here makes Qt Test skip the test function, so no test runs on a database that did
    // not open.
    QVERIFY2(m_bodega->abierta(), qPrintable(m_bodega->db.lastError().toString()));
}

void TestAdminLotes::cleanup()
{
    // The window goes before the database it was given; the other order would leave it pointing at
    // a destroyed one while it hides and closes.
    m_ventana.reset();
    m_bodega.reset();
}

AdminLotes& TestAdminLotes::abrir()
{
    m_ventana = std::make_unique<AdminLotes>(m_bodega->db);
    // QVERIFY returns without a value, which a function returning a reference cannot do. Ending
    // the run with qFatal also keeps the callers from going on with a window that holds no lots.
    if (!m_ventana->cargar())
        qFatal("the lots window could not load");
    m_ventana->show();
    // Focus moves between widgets only matter in an active window, and several tests rely on the
    // grid gaining and losing it.
    if (!QTest::qWaitForWindowActive(m_ventana.get()))
        qFatal("the lots window did not become active");
    return *m_ventana;
}

void TestAdminLotes::crear(const QString& c, const QString& t)
{
    // The text goes in key by key and so through the field's filter: what ends up in the field may
    // differ from c, as with "l7", which becomes "L7".
    QTest::keyClicks(codigo(), c);
    QTest::keyClicks(tamano(), t);
    pulsar("Command1");
}

std::int64_t TestAdminLotes::agregarLote(const QString& c, int t)
{
    std::int64_t id = 0;
    // The size is narrowed to 16 bits; the fixtures stay within the three digits the window
    // admits, so nothing is lost.
    if (!db::insertLote(m_bodega->db, c, std::int16_t(t), id))
        qFatal("fixture lot not added");
    return id;
}

// Asks the database and not the grid, so a test can tell what is stored from what is merely shown.
// Retired lots are left out.
QList<db::Lote> TestAdminLotes::vivos()
{
    QList<db::Lote> lotes;
    if (!db::readLotesVivos(m_bodega->db, lotes))
        qFatal("live lots not read");
    return lotes;
}

QString TestAdminLotes::celda(int fila, int columna) const
{
    // Repeats the lookup of grilla() because that helper is not const and this method is.
    const QAbstractItemModel* m = m_ventana->findChild<GrillaMaestra*>(QStringLiteral("MSFlexGrid1"))->model();
    return m->data(m->index(fila, columna)).toString();
}

QColor TestAdminLotes::colorTamano(int fila) const
{
    const QAbstractItemModel* m = m_ventana->findChild<GrillaMaestra*>(QStringLiteral("MSFlexGrid1"))->model();
    // The foreground colour is how the grid tells a size still being typed (kColorEditado) from a
    // stored one (kColorNormal), so the tests read the saving state from it.
    return m->data(m->index(fila, ModeloLotes::ColTamano), Qt::ForegroundRole).value<QColor>();
}

void TestAdminLotes::irACelda(int fila, int columna)
{
    // Both steps are needed: the focus, so that leaving the grid later produces a focus-out, and
    // the current cell, which decides the lot that the typed digits belong to.
    grilla()->setFocus();
    grilla()->setCurrentIndex(grilla()->model()->index(fila, columna));
}

// Reads by ID and so also finds retired lots, which vivos() would not return.
int TestAdminLotes::tamanoGuardado(std::int64_t id)
{
    std::optional<db::Lote> lote;
    // A failed read and an ID without a lot are told apart by readLote, but either one means the
    // fixture is broken, so both end the run.
    if (!db::readLote(m_bodega->db, id, lote) || !lote)
        qFatal("lot %lld not read", static_cast<long long>(id));
    return lote->tamano;
}

// Opening --------------------------------------------------------------------------------------

void TestAdminLotes::abreConLosLotesVivos()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000A1"), 12);
    const std::int64_t retirado = agregarLote(QStringLiteral("00000000B2"), 5);
    // The lot retired lies between two live ones, so the window must skip it and put the third lot
    // in row 1, not merely cut the list short.
    QVERIFY(db::retireLote(m_bodega->db, retirado));
    const std::int64_t c = agregarLote(QStringLiteral("00000000C3"), 0);

    abrir();
    QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Administración de Lotes"));
    const QAbstractItemModel* m = grilla()->model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nº Lote"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Tamaño"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ID"));
    // The ID column is hidden from the user but stays in the model, which is why the tests can
    // still read it as column 2.
    QVERIFY(grilla()->isColumnHidden(ModeloLotes::ColId));
    QVERIFY(!grilla()->isColumnHidden(ModeloLotes::ColTamano));
    QCOMPARE(celda(0, 0), QStringLiteral("00000000A1"));
    QCOMPARE(celda(0, 1), QStringLiteral("12"));
    QCOMPARE(celda(0, 2), QString::number(a));
    QCOMPARE(celda(1, 0), QStringLiteral("00000000C3"));
    QCOMPARE(celda(1, 2), QString::number(c));
    QCOMPARE(colorTamano(0), kColorNormal);
}

// Creating a lot ---------------------------------------------------------------------------------

void TestAdminLotes::creaLote_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("tamanoTecleado");
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<int>("tamanoGuardado");

    // In this row "l7" is turned into upper case and then filled with zeros on the left up to ten
    // characters: eight zeros and "L7".
    QTest::newRow("lower case, padded") << "l7" << "12" << "00000000L7" << 12;
    QTest::newRow("ten characters kept") << "AB12CD34EF" << "999" << "AB12CD34EF" << 999;
    QTest::newRow("digits only") << "5" << "0" << "0000000005" << 0;
    // Sizes are stored as numbers, so "007" comes back as 7 both from the database and in the
    // grid.
    QTest::newRow("size with leading zero") << "X" << "007" << "000000000X" << 7;
}

void TestAdminLotes::creaLote()
{
    QFETCH(QString, tecleado);
    QFETCH(QString, tamanoTecleado);
    QFETCH(QString, guardado);
    QFETCH(int, tamanoGuardado);

    // With one lot already there, the new one must land at index 1; in an empty grid a row put in
    // the wrong place would go unnoticed.
    agregarLote(QStringLiteral("0000000OLD"), 3);
    abrir();
    // The recorder has to exist before the click, since a box is shown and answered while the
    // click is still being processed.
    MessageBoxes cajas;
    crear(tecleado, tamanoTecleado);

    QVERIFY(cajas.seen().isEmpty());
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 2);
    QCOMPARE(lotes[1].codigo, guardado);
    QCOMPARE(int(lotes[1].tamano), tamanoGuardado);
    // The new lot's row comes after the existing one, with its ID.
    QCOMPARE(grilla()->model()->rowCount(), 2);
    QCOMPARE(celda(1, 0), guardado);
    QCOMPARE(celda(1, 1), QString::number(tamanoGuardado));
    QCOMPARE(celda(1, 2), QString::number(lotes[1].id));
    // The fields are emptied only after a successful creation; the refused and failed cases below
    // expect them to keep their text.
    QVERIFY(codigo()->text().isEmpty());
    QVERIFY(tamano()->text().isEmpty());
}

void TestAdminLotes::campoDeCodigoFiltraTeclas_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("campo");

    QTest::newRow("lower case becomes upper") << "abz09" << "ABZ09";
    // The hyphen, blank, apostrophe and full stop are dropped one by one while the rest goes in,
    // so "a-b c'd.1" leaves "ABCD1".
    QTest::newRow("signs and blanks discarded") << "a-b c'd.1" << "ABCD1";
    // Letters with accents or tildes are refused even though they have an upper case; only the
    // digit of "ñÑáé2" remains.
    QTest::newRow("letters beyond A to Z discarded") << "ñÑáé2" << "2";
    QTest::newRow("at most ten") << "123456789012" << "1234567890";
}

void TestAdminLotes::campoDeCodigoFiltraTeclas()
{
    QFETCH(QString, tecleado);
    QFETCH(QString, campo);
    abrir();
    teclear(codigo(), tecleado);
    QCOMPARE(codigo()->text(), campo);
}

void TestAdminLotes::campoDeTamanoAdmiteTresDigitos()
{
    abrir();
    // The letter, the hyphen and the blank are dropped, which leaves 1, 2 and 3; the 4 is a valid
    // digit but finds the field full.
    QTest::keyClicks(tamano(), QStringLiteral("1a2-3 4"));
    QCOMPARE(tamano()->text(), QStringLiteral("123"));
    QTest::keyClick(tamano(), Qt::Key_Backspace);
    QCOMPARE(tamano()->text(), QStringLiteral("12"));
}

void TestAdminLotes::campoVacioDaSuCaja_data()
{
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("t");
    QTest::newRow("no code") << "" << "5";
    QTest::newRow("no size") << "L1" << "";
    QTest::newRow("neither") << "" << "";
}

void TestAdminLotes::campoVacioDaSuCaja()
{
    QFETCH(QString, c);
    QFETCH(QString, t);
    abrir();
    MessageBoxes cajas;
    crear(c, t);

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Creación de Lotes"));
    QCOMPARE(cajas.seen()[0].text, kFaltanDatos);
    QVERIFY(vivos().isEmpty());
    // The code is in upper case because the field changes it as it is typed, but it is not padded:
    // "l1" or "L1" stays two characters long until a lot is created from it.
    QCOMPARE(codigo()->text(), c.toUpper());
    QCOMPARE(tamano()->text(), t);
}

void TestAdminLotes::loteVivoRepetidoSeRechaza()
{
    agregarLote(QStringLiteral("00000000L7"), 4);
    abrir();
    MessageBoxes cajas;
    // "L7" is shorter than the stored "00000000L7", so the refusal shows that the duplicate test
    // uses the padded code.
    crear(QStringLiteral("L7"), QStringLiteral("9"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Creación de Lotes"));
    QCOMPARE(cajas.seen()[0].text, kLoteExiste);
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 1);
    // The size 9 typed with the repeated code must not replace the stored 4; the box sends the
    // user to the grid for that.
    QCOMPARE(int(lotes[0].tamano), 4);
    QCOMPARE(grilla()->model()->rowCount(), 1);
    QCOMPARE(codigo()->text(), QStringLiteral("L7"));
    QCOMPARE(tamano()->text(), QStringLiteral("9"));
}

// Another PC stores the same live code between the look-up and the insert: the unique index
// keeps one lot, and this PC gets the same box as for a code that already existed.
void TestAdminLotes::otroPuestoCreaElMismoLoteALaVez()
{
    abrir();
    bool creado = false;
    m_bodega->db.watchSteps([this, &creado](std::int64_t, const QString& sql) {
        if (!creado && sql == QLatin1String(db::sql::kInsertLote)) {
            creado = true;
            agregarLote(QStringLiteral("00000000L7"), 4);
        }
    });
    MessageBoxes cajas;
    crear(QStringLiteral("L7"), QStringLiteral("9"));
    m_bodega->db.watchSteps({});

    QVERIFY(creado);
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].text, kLoteExiste);
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 1);
    QCOMPARE(int(lotes[0].tamano), 4);
    QCOMPARE(codigo()->text(), QStringLiteral("L7"));
}

void TestAdminLotes::codigoDeLoteRetiradoQuedaLibre()
{
    const std::int64_t viejo = agregarLote(QStringLiteral("00000000L7"), 4);
    // Retiring keeps the old row with its code, so two rows end up sharing "00000000L7". A code
    // has to be unique among live lots only, and the ID is what tells the two apart.
    QVERIFY(db::retireLote(m_bodega->db, viejo));
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("L7"), QStringLiteral("9"));

    QVERIFY(cajas.seen().isEmpty());
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 1);
    QCOMPARE(lotes[0].codigo, QStringLiteral("00000000L7"));
    // A different ID proves that a new lot was inserted and that the retired one was not brought
    // back to life.
    QVERIFY(lotes[0].id != viejo);
    std::optional<db::Lote> retirado;
    QVERIFY(db::readLote(m_bodega->db, viejo, retirado));
    QVERIFY(retirado && retirado->borrado);
}

void TestAdminLotes::codigoConApostrofo()
{
    // The field never takes an apostrophe; a code that holds one (set without the keyboard)
    // still reaches the database only as a value.
    agregarLote(QStringLiteral("0000000A'B"), 1);
    abrir();
    MessageBoxes cajas;
    // setText() skips the key filter. "A'B" is padded with seven zeros and so equals the fixture's
    // code, which the duplicate test must find despite the apostrophe.
    codigo()->setText(QStringLiteral("A'B"));
    QTest::keyClicks(tamano(), QStringLiteral("2"));
    pulsar("Command1");
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].text, kLoteExiste);

    cajas.forget();
    // Exactly ten characters, so it is stored without padding. The size field still holds the 2
    // from the refused attempt, which is why only the code is set again.
    codigo()->setText(QStringLiteral("X'OR'1'='1"));
    pulsar("Command1");
    QVERIFY(cajas.seen().isEmpty());
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 2);
    QCOMPARE(lotes[1].codigo, QStringLiteral("X'OR'1'='1"));
}

// Typing sizes into the grid ---------------------------------------------------------------------

void TestAdminLotes::teclasEnCeldaDeTamano_data()
{
    QTest::addColumn<int>("inicial");
    QTest::addColumn<QString>("teclas"); // '<' stands for backspace
    QTest::addColumn<QString>("celda");

    QTest::newRow("three digits at most") << -1 << "1234" << "123";
    // Typing adds to the number already in the cell and does not replace it: 4 followed by the key
    // 5 gives 45, not 5.
    QTest::newRow("appended to the size shown") << 4 << "5" << "45";
    QTest::newRow("backspace one at a time") << 123 << "<" << "12";
    QTest::newRow("backspace twice") << 123 << "<<" << "1";
    QTest::newRow("backspace past empty") << 7 << "<<<" << "";
    QTest::newRow("full cell takes no digit") << 999 << "1" << "999";
    // Backspace first makes room in the full cell, 999 to 99, and the 1 then goes at the end,
    // giving 991.
    QTest::newRow("backspace then digit") << 999 << "<1" << "991";
    QTest::newRow("letter changes nothing") << 12 << "a" << "12";
    QTest::newRow("blank changes nothing") << 12 << " " << "12";
}

void TestAdminLotes::teclasEnCeldaDeTamano()
{
    QFETCH(int, inicial);
    QFETCH(QString, teclas);
    // This local hides the method of the same name, hence the this->celda() calls further down.
    QFETCH(QString, celda);

    // -1: an empty cell, as left by backspace.
    agregarLote(QStringLiteral("00000000L1"), inicial < 0 ? 0 : inicial);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    // The lot was stored with size 0, so the cell shows one digit and a single Backspace empties
    // it.
    if (inicial < 0) {
        QTest::keyClick(grilla(), Qt::Key_Backspace);
        QCOMPARE(this->celda(0, 1), QString());
    }
    for (const QChar c : teclas) {
        if (c == u'<')
            QTest::keyClick(grilla(), Qt::Key_Backspace);
        else
            QTest::keyClick(grilla(), c.toLatin1());
    }
    QCOMPARE(this->celda(0, 1), celda);
    // Holds for every row, also those where the key leaves the text as it was: a letter or a
    // refused digit still leaves the cell in the edited colour.
    QCOMPARE(colorTamano(0), kColorEditado);
    // Nothing is saved while the cell is being typed into.
    QCOMPARE(int(vivos()[0].tamano), inicial < 0 ? 0 : inicial);
}

void TestAdminLotes::teclasFueraDeLaColumnaDeTamanoNoHacenNada()
{
    agregarLote(QStringLiteral("00000000L1"), 5);
    abrir();
    irACelda(0, ModeloLotes::ColLote);
    // The counter moves with each database step, so equal values before and after prove that
    // nothing was read or written, which comparing the stored sizes alone could not show.
    const std::int64_t pasos = m_bodega->db.stepCount();
    QTest::keyClick(grilla(), '7');
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    // Moves from the code into the size column; changing cell is an occasion to save, yet with
    // nothing typed it must not touch the database.
    QTest::keyClick(grilla(), Qt::Key_Right);
    QCOMPARE(celda(0, 0), QStringLiteral("00000000L1"));
    QCOMPARE(celda(0, 1), QStringLiteral("5"));
    QCOMPARE(colorTamano(0), kColorNormal);
    QCOMPARE(m_bodega->db.stepCount(), pasos);
}

void TestAdminLotes::cambiarDeCeldaGuardaSoloEseLote()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    const std::int64_t b = agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '3');
    // The Down key is what saves: the 3 only turned the cell's 5 into 53, and leaving the cell
    // stores it for row 0, the lot being left, not for the row arrived at.
    QTest::keyClick(grilla(), Qt::Key_Down);

    QCOMPARE(grilla()->currentIndex().row(), 1);
    QCOMPARE(celda(0, 1), QStringLiteral("53"));
    QCOMPARE(colorTamano(0), kColorNormal);
    std::optional<db::Lote> la, lb;
    QVERIFY(db::readLote(m_bodega->db, a, la) && db::readLote(m_bodega->db, b, lb));
    QCOMPARE(int(la->tamano), 53);
    QCOMPARE(int(lb->tamano), 6);
    // Saving a size must leave the rest of the lot alone, the code included.
    QCOMPARE(la->codigo, QStringLiteral("00000000L1"));
}

void TestAdminLotes::introGuardaYBajaTambienEnLaUltimaFila()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    const std::int64_t b = agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    MessageBoxes cajas;
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '3');
    QTest::keyClick(grilla(), Qt::Key_Return);
    QCOMPARE(grilla()->currentIndex(), grilla()->model()->index(1, ModeloLotes::ColTamano));
    QCOMPARE(tamanoGuardado(a), 53);

    // On the last row Return stays there and saves all the same, pressing no button.
    QTest::keyClick(grilla(), '7');
    QTest::keyClick(grilla(), Qt::Key_Return);
    QCOMPARE(grilla()->currentIndex(), grilla()->model()->index(1, ModeloLotes::ColTamano));
    QCOMPARE(tamanoGuardado(b), 67);
    QCOMPARE(colorTamano(1), kColorNormal);
    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(grilla()->model()->rowCount(), 2);
}

void TestAdminLotes::celdaVaciadaGuardaCero()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 42);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    // 42 becomes 4 and then an empty text. Moving to the code cell stores the empty text as 0.
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    QTest::keyClick(grilla(), Qt::Key_Left);

    std::optional<db::Lote> la;
    QVERIFY(db::readLote(m_bodega->db, a, la));
    QCOMPARE(int(la->tamano), 0);
    QCOMPARE(colorTamano(0), kColorNormal);
    // The cell shows the 0 that is stored, not an empty text.
    QCOMPARE(celda(0, ModeloLotes::ColTamano), QStringLiteral("0"));
}

void TestAdminLotes::moverseSinTeclearNoEscribe()
{
    agregarLote(QStringLiteral("00000000L1"), 1);
    agregarLote(QStringLiteral("00000000L2"), 2);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    const std::int64_t pasos = m_bodega->db.stepCount();
    // The path covers a change of row, a change of column and the return to a cell already
    // visited; each one leaves a cell without a pending size.
    for (const Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(grilla(), k);
    // Leaving the grid altogether is the other occasion to save, and it must cost no database step
    // either.
    codigo()->setFocus();
    QTRY_VERIFY(!grilla()->hasFocus());
    QCOMPARE(m_bodega->db.stepCount(), pasos);
}

void TestAdminLotes::perderElFocoGuarda()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 1);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '8');
    QTest::mouseClick(codigo(), Qt::LeftButton);
    QVERIFY(codigo()->hasFocus());

    std::optional<db::Lote> la;
    QVERIFY(db::readLote(m_bodega->db, a, la));
    // The 8 was added to the stored 1, and the click on the code field took the focus from the
    // grid, which stored 18.
    QCOMPARE(int(la->tamano), 18);
    QCOMPARE(colorTamano(0), kColorNormal);
}

void TestAdminLotes::cambiarDeCeldaConElRatonGuarda_data()
{
    QTest::addColumn<int>("fila");
    QTest::addColumn<int>("columna");
    // Starting at the first lot's size, the three destinations change only the row, both row and
    // column, and only the column.
    QTest::newRow("the other lot's size") << 1 << int(ModeloLotes::ColTamano);
    QTest::newRow("the other lot's code") << 1 << int(ModeloLotes::ColLote);
    QTest::newRow("the same lot's code") << 0 << int(ModeloLotes::ColLote);
}

void TestAdminLotes::cambiarDeCeldaConElRatonGuarda()
{
    QFETCH(int, fila);
    QFETCH(int, columna);
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    const std::int64_t b = agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '3');
    const QModelIndex destino = grilla()->model()->index(fila, columna);
    // An item view takes its mouse events through the viewport, and visualRect() gives coordinates
    // of that same viewport; sent to the grid itself, the click would be offset by the headers.
    QTest::mouseClick(grilla()->viewport(), Qt::LeftButton, {}, grilla()->visualRect(destino).center());

    QCOMPARE(grilla()->currentIndex(), destino);
    // The grid still has the focus, so the save came from the change of cell and not from a
    // focus-out.
    QVERIFY(grilla()->hasFocus());
    QCOMPARE(tamanoGuardado(a), 53);
    QCOMPARE(tamanoGuardado(b), 6);
    QCOMPARE(colorTamano(0), kColorNormal);
    QCOMPARE(celda(1, 1), QStringLiteral("6"));
}

void TestAdminLotes::pulsarUnBotonGuardaAntesDeSuAccion_data()
{
    QTest::addColumn<QByteArray>("boton");
    QTest::addColumn<QString>("c");     // typed into Text1
    QTest::addColumn<QString>("t");     // typed into Text2
    QTest::addColumn<int>("respuesta"); // to the box the button brings up
    QTest::addColumn<QString>("caja");  // that box's title; none when the button shows none
    QTest::addColumn<QStringList>("queda"); // the grid's codes and sizes afterwards

    // The first lot is listed with 53 because every row of the table starts by typing a 3 after
    // its 5.
    const QStringList ambos{"00000000L1", "53", "00000000L2", "6"};
    QTest::newRow("Crear, fields empty")
        << QByteArray("Command1") << "" << "" << int(QMessageBox::Ok) << "Creación de Lotes" << ambos;
    QTest::newRow("Crear, a new lot")
        << QByteArray("Command1") << "l9" << "4" << int(QMessageBox::Ok) << ""
        << (ambos + QStringList{"00000000L9", "4"});
    QTest::newRow("Eliminar, answered No")
        << QByteArray("Command2") << "" << "" << int(QMessageBox::No) << "Eliminar Lote" << ambos;
    // The retired lot vanishes from the grid, but its 53 must have been stored before; the test
    // reads it back by ID.
    QTest::newRow("Eliminar, answered Yes")
        << QByteArray("Command2") << "" << "" << int(QMessageBox::Yes) << "Eliminar Lote"
        << QStringList{"00000000L2", "6"};
    QTest::newRow("Cerrar") << QByteArray("Command4") << "" << "" << int(QMessageBox::Ok) << "" << ambos;
}

// A click on a button takes the focus from the grid, which saves the typed size of the lot it
// belongs to before the button does anything: the question about retiring that very lot, a
// new lot or the window closing find the size already stored.
void TestAdminLotes::pulsarUnBotonGuardaAntesDeSuAccion()
{
    QFETCH(QByteArray, boton);
    QFETCH(QString, c);
    QFETCH(QString, t);
    QFETCH(int, respuesta);
    QFETCH(QString, caja);
    QFETCH(QStringList, queda);

    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    const std::int64_t b = agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    // The two fields are filled before the grid is touched, so that the size typed afterwards is
    // still pending when the button is pressed.
    QTest::keyClicks(codigo(), c);
    QTest::keyClicks(tamano(), t);
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '3');

    // What the cellar and the cell hold when the button's action is under way.
    struct Visto
    {
        int a = -1, b = -1;
        QColor color;
    };
    // Empty until the first sight of the button's action; an empty value at the end means that
    // none of the three hooks below fired.
    std::optional<Visto> visto;
    const auto mirar = [&] {
        // Only the first look counts. A later one, such as after the lot is retired, could show a
        // size saved too late.
        if (!visto)
            visto = Visto{tamanoGuardado(a), tamanoGuardado(b), colorTamano(0)};
    };
    MessageBoxes cajas{QMessageBox::StandardButton(respuesta)};
    // Each hook catches a different outcome: a box for the question or the missing data, an
    // inserted row for a new lot, and finished() for closing the window.
    AlMostrarUnaCaja alMostrar(mirar);
    connect(grilla()->model(), &QAbstractItemModel::rowsInserted, this, mirar);
    connect(m_ventana.get(), &QDialog::finished, this, mirar);

    pulsar(boton.constData());

    // Stops the test before the empty optional is dereferenced below.
    QVERIFY2(visto, "the button did nothing that could be watched");
    QCOMPARE(visto->a, 53);
    QCOMPARE(visto->b, 6);
    QCOMPARE(visto->color, kColorNormal);
    QCOMPARE(cajas.seen().size(), caja.isEmpty() ? 0 : 1);
    if (!caja.isEmpty())
        QCOMPARE(cajas.seen()[0].title, caja);
    QStringList enGrilla;
    for (int r = 0; r < grilla()->model()->rowCount(); ++r)
        enGrilla << celda(r, ModeloLotes::ColLote) << celda(r, ModeloLotes::ColTamano);
    QCOMPARE(enGrilla, queda);
    // The stored sizes match the grid's, retired lot or not.
    QCOMPARE(tamanoGuardado(a), 53);
    QCOMPARE(tamanoGuardado(b), 6);
    const QList<db::Lote> lotes = vivos();
    // The expected list holds two texts per lot, a code and a size, so its half is the number of
    // live lots.
    QCOMPARE(lotes.size(), queda.size() / 2);
    // Only the row that creates "l9" ends with three lots, and its typed size of 4 must not be
    // mixed up with the 53 pending in the grid.
    if (lotes.size() == 3)
        QCOMPARE(int(lotes[2].tamano), 4);
}

void TestAdminLotes::cerrarLaVentanaGuarda_data()
{
    QTest::addColumn<bool>("conEscape");
    QTest::newRow("window frame") << false;
    QTest::newRow("Escape") << true;
}

// The grid saves on losing the focus, which it also does as the window hides; here it is never
// told, so the size is stored by the window's own save on closing.
void TestAdminLotes::cerrarLaVentanaGuarda()
{
    QFETCH(bool, conEscape);
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 1);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '9');

    SinPerdidaDeFoco sinPerdida;
    // From here on the grid's own save on focus-out cannot run, which leaves the window's closing
    // as the only way for the 19 to reach the database.
    grilla()->installEventFilter(&sinPerdida);
    if (conEscape)
        QTest::keyClick(grilla(), Qt::Key_Escape);
    else
        m_ventana->close();

    QVERIFY(!m_ventana->isVisible());
    // Without a swallowed event the grid would have had no focus to lose, and the result below
    // would not tell the two ways of saving apart.
    QVERIFY2(sinPerdida.tragados > 0, "the grid was not losing the focus; this case shows nothing");
    std::optional<db::Lote> la;
    QVERIFY(db::readLote(m_bodega->db, a, la));
    QCOMPARE(int(la->tamano), 19);
}

// Retiring a lot --------------------------------------------------------------------------------

void TestAdminLotes::eliminarPreguntaYRetiraLaFilaElegida()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 1);
    const std::int64_t b = agregarLote(QStringLiteral("00000000L2"), 2);
    const std::int64_t c = agregarLote(QStringLiteral("00000000L3"), 3);
    abrir();
    // The middle one of three is chosen, so retiring the first, the last or the wrong neighbour
    // would show in the IDs left.
    irACelda(1, ModeloLotes::ColLote);
    MessageBoxes cajas(QMessageBox::Yes);
    pulsar("Command2");

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::NoIcon);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Eliminar Lote"));
    QCOMPARE(cajas.seen()[0].text, QStringLiteral("¿Desea eliminar el lote: 00000000L2?"));
    // Compares the whole set, so an added Cancel button would fail here.
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);

    QCOMPARE(grilla()->model()->rowCount(), 2);
    QCOMPARE(celda(0, 2), QString::number(a));
    QCOMPARE(celda(1, 2), QString::number(c));
    std::optional<db::Lote> retirado;
    QVERIFY(db::readLote(m_bodega->db, b, retirado));
    // Retiring sets a mark on the row and keeps it readable by its ID; it is not deleted.
    QVERIFY(retirado && retirado->borrado);
    QCOMPARE(vivos().size(), 2);
}

void TestAdminLotes::eliminarConNoNoCambiaNada()
{
    agregarLote(QStringLiteral("00000000L1"), 1);
    abrir();
    irACelda(0, ModeloLotes::ColLote);
    // The answer No must leave both the grid and the database as they were, although a row was
    // chosen and the question was shown.
    MessageBoxes cajas(QMessageBox::No);
    pulsar("Command2");
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(grilla()->model()->rowCount(), 1);
    QCOMPARE(vivos().size(), 1);
}

void TestAdminLotes::eliminarSinLotesNoPregunta()
{
    abrir();
    MessageBoxes cajas(QMessageBox::Yes);
    pulsar("Command2");
    // Gives a box put off to a later turn of the event loop the time to appear before its absence
    // is checked.
    QTest::qWait(50);
    QVERIFY(cajas.seen().isEmpty());
}

// The user opens the window and presses "Eliminar Lote" without choosing a row: the question
// names the lot it would retire, and Enter, the key pressed without reading, answers No.
void TestAdminLotes::eliminarSinFilaElegidaNombraLaPrimeraYEnterDiceNo()
{
    agregarLote(QStringLiteral("00000000L1"), 1);
    agregarLote(QStringLiteral("00000000L2"), 2);
    abrir();
    QString pregunta;
    bool defectoNo = false;
    // pulsar() does not return until the box is answered, so the answer is queued beforehand and
    // runs inside the box's own event loop. MessageBoxes is not used, because here the default
    // button has to settle the question, not an answer chosen by the test.
    QTimer::singleShot(0, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no box up, pregunta stays empty and the comparison after the click fails.
        if (!caja)
            return;
        pregunta = caja->text();
        defectoNo = caja->defaultButton() == caja->button(QMessageBox::No);
        // The picture is taken before Enter, as the box is gone afterwards.
        savePicture(*caja, QStringLiteral("AdminLotes-eliminar"));
        QTest::keyClick(caja, Qt::Key_Return);
    });
    pulsar("Command2");

    QCOMPARE(pregunta, QStringLiteral("¿Desea eliminar el lote: 00000000L1?"));
    QVERIFY(defectoNo);
    QCOMPARE(grilla()->model()->rowCount(), 2);
    QCOMPARE(vivos().size(), 2);
}

void TestAdminLotes::enterEnElUltimoCampoCrea()
{
    abrir();
    m_ventana->show();
    QVERIFY(QTest::qWaitForWindowActive(m_ventana.get()));
    codigo()->setFocus();
    QTest::keyClicks(codigo(), QStringLiteral("L7"));
    MessageBoxes cajas;
    // Enter in the code field moves to the size field and creates nothing.
    QTest::keyClick(codigo(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), tamano());
    QVERIFY(vivos().isEmpty());
    QTest::keyClicks(tamano(), QStringLiteral("12"));
    QTest::keyClick(tamano(), Qt::Key_Return);

    QVERIFY(cajas.seen().isEmpty());
    QVERIFY(m_ventana->isVisible());
    const QList<db::Lote> lotes = vivos();
    QCOMPARE(lotes.size(), 1);
    QCOMPARE(lotes.first().codigo, QStringLiteral("00000000L7"));
    QCOMPARE(int(lotes.first().tamano), 12);
    QVERIFY(codigo()->text().isEmpty() && tamano()->text().isEmpty());

    // With a field empty, Enter in the last one gives the box "Crear" gives.
    QTest::keyClick(tamano(), Qt::Key_Return);
    QCOMPARE(cajas.texts(), QStringList{kFaltanDatos});
}

void TestAdminLotes::unCodigoDeLetrasAnchasSeVeEntero()
{
    agregarLote(QStringLiteral("WWWWWWWWWW"), 5);
    abrir();
    m_ventana->show();
    const QFontMetrics medidas = grilla()->fontMetrics();
    const int margenes = 2 * (grilla()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grilla()) + 1);
    QVERIFY(grilla()->columnWidth(ModeloLotes::ColLote)
            >= medidas.horizontalAdvance(QStringLiteral("WWWWWWWWWW")) + margenes);
    QCOMPARE(grilla()->model()->index(0, ModeloLotes::ColLote).data().toString(), QStringLiteral("WWWWWWWWWW"));
    savePicture(*m_ventana, QStringLiteral("adminlotes-codigo-ancho"));
}

// ~QDialog hides a window after its own destructor has run, and the grid that loses the focus
// then announces the cell it leaves: that must reach no slot of the window that is gone (in a
// Debug build Qt's assertion aborts here). What the user typed and did not leave stays unsaved;
// closing the window is what saves it (cerrarLaVentanaGuarda).
void TestAdminLotes::destruirLaVentanaVisibleNoLlamaASusRanuras()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    // The 5 is removed and a 7 typed, so the cell holds a pending size that differs from the
    // stored one.
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    QTest::keyClick(grilla(), '7');
    // Both conditions are needed for the case to mean anything: only a visible window whose grid
    // has the focus makes the grid lose it while being destroyed.
    QVERIFY(grilla()->hasFocus());
    QVERIFY(m_ventana->isVisible());
    m_ventana.reset();
    // The 5 shows that the pending 7 was not stored on the way out.
    QCOMPARE(tamanoGuardado(a), 5);
}

// Database failures -------------------------------------------------------------------------------

void TestAdminLotes::errorAlCrearNoGuardaNada_data()
{
    QTest::addColumn<int>("paso");
    // The number is the database step that fails, counted from the moment the fault is set:
    // creating a lot first looks for a live one with the same code and then inserts.
    QTest::newRow("duplicate test") << 1;
    QTest::newRow("insert") << 2;
}

void TestAdminLotes::errorAlCrearNoGuardaNada()
{
    QFETCH(int, paso);
    abrir();
    MessageBoxes cajas;
    // Set after abrir(), because loading the lots takes database steps too and would use up the
    // fault.
    m_bodega->db.failStepAfter(paso);
    crear(QStringLiteral("L7"), QStringLiteral("3"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Creación de Lotes"));
    // The box must carry SQLite's error number and its message besides the plain sentence, so that
    // the user can report the cause.
    QVERIFY2(cajas.seen()[0].text.contains(QString::number(SQLITE_IOERR)), qPrintable(cajas.seen()[0].text));
    QVERIFY(cajas.seen()[0].text.contains(QStringLiteral("injected fault")));
    QVERIFY2(cajas.seen()[0].text.startsWith(QStringLiteral(
                 "No se ha guardado nada: el lote no se ha creado y los datos siguen en los campos.")),
             qPrintable(cajas.seen()[0].text));
    QVERIFY(vivos().isEmpty());
    QCOMPARE(grilla()->model()->rowCount(), 0);
    QCOMPARE(codigo()->text(), QStringLiteral("L7"));
    QCOMPARE(tamano()->text(), QStringLiteral("3"));

    // The window goes on working.
    cajas.forget();
    // The fault strikes once. The fields kept their text, so a second press with nothing retyped
    // creates the lot.
    pulsar("Command1");
    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(vivos().size(), 1);
}

void TestAdminLotes::errorAlGuardarTamanoDevuelveLaCelda()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 5);
    agregarLote(QStringLiteral("00000000L2"), 6);
    abrir();
    irACelda(0, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), '1');
    MessageBoxes cajas;
    // Set after the digit, which only changes the cell, from 5 to 51. The first step from here on
    // is the save that the Down key brings about.
    m_bodega->db.failStepAfter(1);
    QTest::keyClick(grilla(), Qt::Key_Down);

    // A box takes the focus from the grid, which is another occasion to save. A single box shows
    // that the failed size is not tried again from there.
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QVERIFY(cajas.seen()[0].text.contains(QString::number(SQLITE_IOERR)));
    QVERIFY2(cajas.seen()[0].text.startsWith(QStringLiteral(
                 "No se ha guardado nada: el lote 00000000L1 conserva su tamaño de 5 barricas.")),
             qPrintable(cajas.seen()[0].text));
    // The cell goes back to the stored 5 and the normal colour; a 51 left on view would look like
    // a saved size.
    QCOMPARE(celda(0, 1), QStringLiteral("5"));
    QCOMPARE(colorTamano(0), kColorNormal);
    std::optional<db::Lote> la;
    QVERIFY(db::readLote(m_bodega->db, a, la));
    QCOMPARE(int(la->tamano), 5);
}

void TestAdminLotes::errorAlEliminarDejaLaFila()
{
    const std::int64_t a = agregarLote(QStringLiteral("00000000L1"), 1);
    abrir();
    irACelda(0, ModeloLotes::ColLote);
    MessageBoxes cajas(QMessageBox::Yes);
    // The question itself needs no database step, so the fault meets the retirement that follows
    // the Yes.
    m_bodega->db.failStepAfter(1);
    pulsar("Command2");

    // The first box is the question, answered Yes, and the second one reports the failure.
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen()[1].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[1].title, QStringLiteral("Eliminar Lote"));
    QVERIFY2(cajas.seen()[1].text.startsWith(
                 QStringLiteral("No se ha guardado nada: el lote 00000000L1 sigue en el sistema.")),
             qPrintable(cajas.seen()[1].text));
    QCOMPARE(grilla()->model()->rowCount(), 1);
    std::optional<db::Lote> la;
    QVERIFY(db::readLote(m_bodega->db, a, la));
    // The row left in the grid matches a lot that is still live in the database.
    QVERIFY(!la->borrado);
}

void TestAdminLotes::errorAlAbrirNoMuestraLaVentana()
{
    agregarLote(QStringLiteral("00000000L1"), 1);
    // Built by hand because abrir() ends the run when the load fails, and here the failure is what
    // is tested.
    AdminLotes ventana(m_bodega->db);
    MessageBoxes cajas;
    m_bodega->db.failStepAfter(1);
    QVERIFY(!ventana.cargar());
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Administración de Lotes"));
    // cargar() must not show the window itself; its false result is the caller's sign not to do
    // so.
    QVERIFY(!ventana.isVisible());
}

// A box from the window's load comes before the window shows: it opens centred on the window
// the lots window opens over, not at the screen's corner.
void TestAdminLotes::cajaAlAbrirCentradaSobreSuVentana()
{
    QWidget principal;
    // Placed away from the screen's corner, so a box centred on this window and one left at the
    // corner give clearly different positions.
    principal.setGeometry(420, 260, 700, 500);
    principal.show();
    QVERIFY(QTest::qWaitForWindowExposed(&principal));
    // Declared after its parent and so destroyed before it. A child on the stack must go first, or
    // the parent's destructor would try to delete it.
    AdminLotes ventana(m_bodega->db, &principal);
    MessageBoxes cajas;
    cajas.pictureEach(QStringLiteral("AdminLotes-caja"));
    QPoint centro;
    // The position is read while the box is up; the box belongs to the failed load and cannot be
    // asked once cargar() returns.
    cajas.onBox = [&](QMessageBox& caja, const SeenBox&) { centro = caja.frameGeometry().center(); };
    m_bodega->db.failStepAfter(1);
    QVERIFY(!ventana.cargar());
    QCOMPARE(cajas.seen().size(), 1);
    // The distance is the sum of the horizontal and vertical offsets: 15 across and 20 down make
    // 35 and pass, while 25 and 20 make 45 and fail. The slack leaves room for frames and
    // rounding.
    QVERIFY2((centro - principal.frameGeometry().center()).manhattanLength() <= 40,
             qPrintable(QStringLiteral("box centre %1,%2, window centre %3,%4")
                            .arg(centro.x()).arg(centro.y())
                            .arg(principal.frameGeometry().center().x())
                            .arg(principal.frameGeometry().center().y())));
}

// However small the user makes the window, a whole code fits in each field and the grid shows
// a few rows.
void TestAdminLotes::ventanaPequenaMantieneLosCamposLegibles()
{
    // The number is filled to two digits, so the codes run from "0000000L01" to "0000000L08", ten
    // characters each. Eight lots are more than the five rows asked for below.
    for (int i = 1; i <= 8; ++i)
        agregarLote(QStringLiteral("0000000L%1").arg(i, 2, 10, QLatin1Char('0')), i);
    abrir();
    // Asks for far less than the window can use, so it ends at the smallest size it accepts.
    m_ventana->resize(60, 60);
    // Lets the layout settle, so that the widths and heights below are those of the small window.
    QCoreApplication::processEvents();
    const QFontMetrics letras(codigo()->font());
    for (QLineEdit* campo : {codigo(), tamano()})
        QVERIFY2(campo->width() >= letras.horizontalAdvance(QStringLiteral("WWWWWWWWWW")),
                 qPrintable(QString::number(campo->width())));
    // The viewport leaves out the header and the scroll bars, so this counts room for five full
    // rows of lots.
    QVERIFY(grilla()->viewport()->height() >= 5 * grilla()->verticalHeader()->defaultSectionSize());
    for (const char* nombre : {"Command1", "Command2", "Command4"})
        QVERIFY(boton(nombre)->width() >= boton(nombre)->minimumSizeHint().width());
    savePicture(*m_ventana, QStringLiteral("AdminLotes-minima"));
}

// The window's picture ----------------------------------------------------------------------------

void TestAdminLotes::captura()
{
    agregarLote(QStringLiteral("00000000L1"), 12);
    agregarLote(QStringLiteral("0000000A27"), 240);
    agregarLote(QStringLiteral("AB12CD34EF"), 7);
    abrir();
    QTest::keyClicks(codigo(), QStringLiteral("l8"));
    QTest::keyClicks(tamano(), QStringLiteral("30"));
    // The 0 of 240 is replaced by a 5, and the cell is left pending at 245, so the picture shows
    // an edited size beside stored ones as well as filled-in fields.
    irACelda(1, ModeloLotes::ColTamano);
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    QTest::keyClick(grilla(), '5');
    const QString path = savePicture(*m_ventana, QStringLiteral("AdminLotes"));
    // An empty path means that no picture was written.
    QVERIFY(!path.isEmpty());
    qInfo("picture: %s", qPrintable(path));
}

// The .moc file included after this is needed because the class with Q_OBJECT is declared in a
// source file, not in a header; without it the test's meta-object code would be missing at link
// time.
CORVAN_WIDGET_TEST_MAIN(TestAdminLotes)
#include "tst_adminlotes.moc"
