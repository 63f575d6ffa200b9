// SPDX-License-Identifier: GPL-3.0-or-later
// The barrels window: series creation from the two fields, the limits a series is checked
// against before anything is written, retiring a barrel, and database failures.
#include "PruebaMaestros.h"

#include "backup/Copias.h"
#include "exchange/LinkSettings.h"
#include "masterdata/AdminBarricas.h"
#include "masterdata/GrillaMaestra.h"
#include "masterdata/ModelosMaestros.h"
#include "masterdata/SerieBarricas.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace corvan;
using namespace corvan::masterdata;
using namespace corvan::testing;

namespace {

// The tests compare these strings whole, accents and full stop included, so a change of wording in
// the window has to be repeated here.
const QString kTituloCreacion = QStringLiteral("Creación de Barricas");
const QString kFaltanDatos =
    QStringLiteral("Debe ingresar ambos datos antes de crear una nueva serie de barricas");
const QString kAlgunaExistia = QStringLiteral(
    "A lo menos un código de barrica ya existía en el sistema. Se generaron solamente los códigos "
    "no existentes.");

// The progress dialog comes up within a fraction of a second of a series predicted to be long.
constexpr std::chrono::milliseconds kPlazoDialogo{3000};

// Ends the test run with the reason unless visto() is called within the time allowed: for a
// wait during which the test thread does not get back to its event loop and so cannot time
// out by itself (Qt Test's own function timeout works the same way).
class Vigia
{
public:
    // The predicate makes the wait proof against spurious wake-ups and against a visto() that
    // comes before the wait has begun. If m_visto is still false once plazo has passed, qFatal
    // ends the process from this second thread, which needs nothing from the blocked one. Only the
    // pointer motivo is kept, so the text must outlive the thread, as a string literal does.
    Vigia(std::chrono::milliseconds plazo, const char* motivo)
        : m_hilo([this, plazo, motivo] {
              std::unique_lock<std::mutex> cerrojo(m_mutex);
              if (!m_listo.wait_for(cerrojo, plazo, [this] { return m_visto; }))
                  qFatal("%s (after %lld ms)", motivo, static_cast<long long>(plazo.count()));
          })
    {
    }
    // Wakes the thread before joining it. Without visto() a test that returned early would block
    // here until the time ran out and would then end the whole run; without the join, destroying a
    // joinable std::thread would call std::terminate.
    ~Vigia()
    {
        visto();
        m_hilo.join();
    }
    // The running thread holds this, so the object has to stay at its address.
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

    // May be called again after the first time: the cancelling test calls it when the dialog
    // shows, and the destructor calls it once more.
    void visto()
    {
        {
            // The flag changes under the mutex so that the change cannot fall between the waiting
            // thread's check of m_visto and its going to sleep, where the notification would be
            // lost.
            const std::lock_guard<std::mutex> cerrojo(m_mutex);
            m_visto = true;
        }
        m_listo.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_listo;
    bool m_visto = false;
    std::thread m_hilo; // last: it starts once the members above exist
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so no barrels
// carry over from one to the next. A test usually adds its barrels straight to the database, calls
// abrir(), works the window through its fields and buttons, and then compares the boxes seen, the
// table and the grid. Helpers that touch the window need abrir() first, because m_ventana is null
// until then.
class TestAdminBarricas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void abreConLasBarricasVivas();
    void serieEnTablaVacia();
    void mismaSerieOtraVezNoCreaNada();
    void serieQueSeSolapa();
    void codigoDeBarricaRetiradaQuedaLibre();
    void ceroDaDiezCeros();
    void desdeMayorQueHastaVaciaLosCampos();
    void campoVacioDaSuCaja_data();
    void campoVacioDaSuCaja();
    void camposSoloAdmitenDigitos_data();
    void camposSoloAdmitenDigitos();
    void serieHastaElMayorNumero();
    void numeroDemasiadoGrandeSeRechaza_data();
    void numeroDemasiadoGrandeSeRechaza();
    void serieDemasiadoLargaSeRechaza();
    void serieLargaPreguntaAntes();
    void serieLargaAceptada();
    void cancelarLaSerieNoDejaNada();
    void teclearEnLaGrillaNoCambiaNada();

    void eliminarPreguntaYRetiraLaFilaElegida();
    void eliminarConNoNoCambiaNada();
    void eliminarSinFilaElegidaNoPregunta_data();
    void eliminarSinFilaElegidaNoPregunta();

    void errorEnMedioDeLaSerieNoDejaNingunaBarrica();
    void laSerieVaPrecedidaDeUnaCopia();
    void sinCopiaNoHaySerie();
    void errorAlEliminarDejaLaFila();

    void captura();

private:
    AdminBarricas& abrir();
    QLineEdit* campo(int indice);
    GrillaMaestra* grilla() { return m_ventana->findChild<GrillaMaestra*>(QStringLiteral("MSFlexGrid1")); }
    // The click is delivered before mouseClick() returns, so a test whose click may open a box
    // sets up its MessageBoxes beforehand.
    void pulsar(const char* nombre)
    {
        QTest::mouseClick(m_ventana->findChild<QPushButton*>(QString::fromLatin1(nombre)), Qt::LeftButton);
    }
    void crear(const QString& desde, const QString& hasta);
    std::int64_t agregarBarrica(const QString& c);
    QStringList codigosVivos();
    QStringList codigosEnGrilla() const;

    std::unique_ptr<Bodega> m_bodega;
    // Declared after m_bodega so that it is destroyed before it: the window is built on the
    // cellar's db.
    std::unique_ptr<AdminBarricas> m_ventana;
};

// A failed check here makes Qt Test skip the test function, so the tests can rely on an open
// cellar.
void TestAdminBarricas::init()
{
    m_bodega = std::make_unique<Bodega>();
    QVERIFY2(m_bodega->abierta(), qPrintable(m_bodega->db.lastError().toString()));
}

// The window goes first because it works on the database that m_bodega owns.
void TestAdminBarricas::cleanup()
{
    m_ventana.reset();
    m_bodega.reset();
}

// Loads the window from the table, so barrels meant to be in the grid at the start are added
// before this call. Failures use qFatal because QVERIFY leaves with a plain return, which a
// function returning a reference cannot do. Waiting for the window to become active matters to the
// tests that set the focus.
AdminBarricas& TestAdminBarricas::abrir()
{
    m_ventana = std::make_unique<AdminBarricas>(m_bodega->db);
    if (!m_ventana->cargar())
        qFatal("the barrels window could not load");
    m_ventana->show();
    if (!QTest::qWaitForWindowActive(m_ventana.get()))
        qFatal("the barrels window did not become active");
    return *m_ventana;
}

// Both fields are named Text1 and differ only in their dynamic property "index": 0 is the first
// number of the series, 1 the last. A field without the property would also read as 0, since an
// invalid QVariant converts to 0.
QLineEdit* TestAdminBarricas::campo(int indice)
{
    for (QLineEdit* c : m_ventana->findChildren<QLineEdit*>(QStringLiteral("Text1")))
        if (c->property("index").toInt() == indice)
            return c;
    qFatal("no Text1 field with index %d", indice);
}

// Types at the cursor without clearing anything first, so the numbers come out as given only if
// the fields are empty. An empty string types nothing, which is how the missing-number tests leave
// a field blank.
void TestAdminBarricas::crear(const QString& desde, const QString& hasta)
{
    QTest::keyClicks(campo(0), desde);
    QTest::keyClicks(campo(1), hasta);
    pulsar("Command1");
}

// Writes through the database layer and not through the window, so it raises no boxes and makes no
// backup copy. The id it returns lets a test follow the record after it has left the grid.
std::int64_t TestAdminBarricas::agregarBarrica(const QString& c)
{
    std::int64_t id = 0;
    if (!db::insertBarrica(m_bodega->db, c, id))
        qFatal("fixture barrel not added");
    return id;
}

// Keeps the order in which the records are read, which the tests compare as well as the codes.
QStringList TestAdminBarricas::codigosVivos()
{
    QList<db::Barrica> barricas;
    if (!db::readBarricasVivas(m_bodega->db, barricas))
        qFatal("live barrels not read");
    QStringList codigos;
    for (const db::Barrica& b : barricas)
        codigos << b.codigo;
    return codigos;
}

QStringList TestAdminBarricas::codigosEnGrilla() const
{
    // Looks the grid up again because grilla() is not const and cannot be called from here.
    const QAbstractItemModel* m = m_ventana->findChild<GrillaMaestra*>(QStringLiteral("MSFlexGrid1"))->model();
    QStringList codigos;
    for (int r = 0; r < m->rowCount(); ++r)
        codigos << m->data(m->index(r, ModeloBarricas::ColBarrica)).toString();
    return codigos;
}

// Opening --------------------------------------------------------------------------------------

void TestAdminBarricas::abreConLasBarricasVivas()
{
    const std::int64_t a = agregarBarrica(QStringLiteral("0000000007"));
    QVERIFY(db::retireBarrica(m_bodega->db, agregarBarrica(QStringLiteral("0000000008"))));
    agregarBarrica(QStringLiteral("0000000003"));
    abrir();

    QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Administración de Barricas"));
    const QAbstractItemModel* m = grilla()->model();
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Codigo Barrica"));
    QVERIFY(grilla()->isColumnHidden(ModeloBarricas::ColId));
    // The rows follow the order of adding and not the code: 7 comes before 3, and the retired 8 is
    // left out.
    QCOMPARE(codigosEnGrilla(), (QStringList{"0000000007", "0000000003"}));
    QCOMPARE(m->data(m->index(0, ModeloBarricas::ColId)).toString(), QString::number(a));
}

// Creating a series -------------------------------------------------------------------------------

void TestAdminBarricas::serieEnTablaVacia()
{
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("1"), QStringLiteral("3"));

    QVERIFY(cajas.seen().isEmpty());
    const QStringList esperados{"0000000001", "0000000002", "0000000003"};
    QCOMPARE(codigosVivos(), esperados);
    QCOMPARE(codigosEnGrilla(), esperados);
    QList<db::Barrica> barricas;
    QVERIFY(db::readBarricasVivas(m_bodega->db, barricas));
    const QAbstractItemModel* m = grilla()->model();
    // The rows added by the window must carry the ids stored in the table, so row r of the grid is
    // paired with record r as read back.
    for (int r = 0; r < 3; ++r)
        QCOMPARE(m->data(m->index(r, ModeloBarricas::ColId)).toString(), QString::number(barricas[r].id));
    QVERIFY(campo(0)->text().isEmpty());
    QVERIFY(campo(1)->text().isEmpty());
}

void TestAdminBarricas::mismaSerieOtraVezNoCreaNada()
{
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("1"), QStringLiteral("3"));
    // The first series emptied the fields, so 1 and 3 can be typed again. All three codes exist by
    // now, yet a single box covers the whole series.
    crear(QStringLiteral("1"), QStringLiteral("3"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].title, kTituloCreacion);
    QCOMPARE(cajas.seen()[0].text, kAlgunaExistia);
    QCOMPARE(codigosVivos().size(), 3);
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 3);
    QCOMPARE(codigosEnGrilla().size(), 3);
    QVERIFY(campo(0)->text().isEmpty());
}

void TestAdminBarricas::serieQueSeSolapa()
{
    agregarBarrica(QStringLiteral("0000000002"));
    agregarBarrica(QStringLiteral("0000000004"));
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("1"), QStringLiteral("5"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].text, kAlgunaExistia);
    // The two barrels already there keep their places, and 1, 3 and 5 follow in the order they
    // were created; 2 and 4 are skipped.
    const QStringList esperados{"0000000002", "0000000004", "0000000001", "0000000003", "0000000005"};
    QCOMPARE(codigosVivos(), esperados);
    QCOMPARE(codigosEnGrilla(), esperados);
}

void TestAdminBarricas::codigoDeBarricaRetiradaQuedaLibre()
{
    const std::int64_t vieja = agregarBarrica(QStringLiteral("0000000002"));
    QVERIFY(db::retireBarrica(m_bodega->db, vieja));
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("2"), QStringLiteral("2"));

    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(codigosVivos(), QStringList{"0000000002"});
    // The retired record stays in the table, so there are two rows with the same code but only one
    // live barrel.
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 2);
}

void TestAdminBarricas::ceroDaDiezCeros()
{
    abrir();
    // A series from a number to itself has one code, and 0 is padded to ten digits like the
    // others.
    crear(QStringLiteral("0"), QStringLiteral("0"));
    QCOMPARE(codigosVivos(), QStringList{"0000000000"});
}

void TestAdminBarricas::desdeMayorQueHastaVaciaLosCampos()
{
    abrir();
    MessageBoxes cajas;
    // Taken after opening, because loading uses the same database. An unchanged count shows that
    // the click did no database work, which is stronger than finding no new barrels.
    const std::int64_t pasos = m_bodega->db.stepCount();
    crear(QStringLiteral("5"), QStringLiteral("4"));
    // Turns the event loop for a moment so that a box opened late would still be noticed.
    QTest::qWait(50);

    QVERIFY(cajas.seen().isEmpty());
    // Compared before codigosVivos(), which reads through the same database.
    QCOMPARE(m_bodega->db.stepCount(), pasos);
    QVERIFY(codigosVivos().isEmpty());
    QVERIFY(campo(0)->text().isEmpty());
    QVERIFY(campo(1)->text().isEmpty());
}

void TestAdminBarricas::campoVacioDaSuCaja_data()
{
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::newRow("no first number") << "" << "3";
    QTest::newRow("no last number") << "1" << "";
    QTest::newRow("neither") << "" << "";
}

void TestAdminBarricas::campoVacioDaSuCaja()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    abrir();
    MessageBoxes cajas;
    crear(desde, hasta);

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].title, kTituloCreacion);
    QCOMPARE(cajas.seen()[0].text, kFaltanDatos);
    QVERIFY(codigosVivos().isEmpty());
    // Unlike a series whose first number is above the last, an incomplete one leaves what was
    // typed, so the user only has to fill in the missing number.
    QCOMPARE(campo(0)->text(), desde);
    QCOMPARE(campo(1)->text(), hasta);
}

void TestAdminBarricas::camposSoloAdmitenDigitos_data()
{
    QTest::addColumn<int>("indice");
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("campo");
    QTest::newRow("letters, first field") << 0 << "a1b2C3" << "123";
    // The minus, space, point and plus are dropped one by one while the digits around them stay,
    // so the text becomes 456.
    QTest::newRow("signs, last field") << 1 << "-4 5.6+" << "456";
    QTest::newRow("ten digits at most") << 0 << "123456789012" << "1234567890";
}

void TestAdminBarricas::camposSoloAdmitenDigitos()
{
    QFETCH(int, indice);
    QFETCH(QString, tecleado);
    QFETCH(QString, campo);
    abrir();
    // this-> is needed because the fetched column campo hides the member function of the same
    // name.
    QTest::keyClicks(this->campo(indice), tecleado);
    QCOMPARE(this->campo(indice)->text(), campo);
    // Filtering the characters must not block the editing keys: 123 becomes 12.
    QTest::keyClick(this->campo(indice), Qt::Key_Backspace);
    QCOMPARE(this->campo(indice)->text(), campo.chopped(1));
}

void TestAdminBarricas::serieHastaElMayorNumero()
{
    abrir();
    MessageBoxes cajas;
    // 2147483647 is the largest signed 32-bit integer. The series ends exactly on it, so going
    // past the last number must neither wrap round nor run on.
    crear(QStringLiteral("2147483646"), QStringLiteral("2147483647"));
    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(codigosVivos(), (QStringList{"2147483646", "2147483647"}));
}

void TestAdminBarricas::numeroDemasiadoGrandeSeRechaza_data()
{
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    // The number the box has to name. When both are too large it is the first one, 9999999998.
    QTest::addColumn<QString>("nombrado");
    QTest::newRow("last number") << "1" << "2147483648" << "2147483648";
    QTest::newRow("both numbers") << "9999999998" << "9999999999" << "9999999998";
    // Also settles the order of the checks: 3000000000 to 1 is a reversed series too, but the size
    // limit comes first, so a box appears and the fields are kept instead of being emptied
    // silently.
    QTest::newRow("first above last") << "3000000000" << "1" << "3000000000";
}

void TestAdminBarricas::numeroDemasiadoGrandeSeRechaza()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QString, nombrado);
    abrir();
    MessageBoxes cajas;
    const std::int64_t pasos = m_bodega->db.stepCount();
    crear(desde, hasta);

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].title, kTituloCreacion);
    QVERIFY2(cajas.seen()[0].text.contains(nombrado), qPrintable(cajas.seen()[0].text));
    QVERIFY(cajas.seen()[0].text.contains(QStringLiteral("2147483647")));
    QCOMPARE(m_bodega->db.stepCount(), pasos);
    QCOMPARE(campo(0)->text(), desde);
    QCOMPARE(campo(1)->text(), hasta);
}

void TestAdminBarricas::serieDemasiadoLargaSeRechaza()
{
    abrir();
    // Yes is ready as the answer, so if the window merely asked, the series would go ahead and the
    // step count would show it. The box must offer nothing but Ok.
    MessageBoxes cajas(QMessageBox::Yes);
    const std::int64_t pasos = m_bodega->db.stepCount();
    // Both ends count: 0 to 1000000 makes 1000001 codes, one more than kSerieMaxima, and that
    // length is what the box states.
    crear(QStringLiteral("0"), QString::number(kSerieMaxima));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Ok);
    QVERIFY2(cajas.seen()[0].text.contains(QStringLiteral("1000001")), qPrintable(cajas.seen()[0].text));
    QCOMPARE(m_bodega->db.stepCount(), pasos);
}

void TestAdminBarricas::serieLargaPreguntaAntes()
{
    abrir();
    MessageBoxes cajas(QMessageBox::No);
    const std::int64_t pasos = m_bodega->db.stepCount();
    // From 1 the length equals the last number, so this is 100001 codes, one above kSerieLarga.
    crear(QStringLiteral("1"), QString::number(kSerieLarga + 1));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(cajas.seen()[0].text.contains(QStringLiteral("100001")), qPrintable(cajas.seen()[0].text));
    QCOMPARE(m_bodega->db.stepCount(), pasos);
    QCOMPARE(campo(1)->text(), QString::number(kSerieLarga + 1));
}

void TestAdminBarricas::serieLargaAceptada()
{
    // This barrel lies inside the series, so it brings up the second box. The total is still
    // 100001 rows: 100000 new ones and this one.
    agregarBarrica(QStringLiteral("0000000050"));
    abrir();
    MessageBoxes cajas(QMessageBox::Yes);
    crear(QStringLiteral("1"), QString::number(kSerieLarga + 1));

    // The question, then the existing-codes box.
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen()[1].text, kAlgunaExistia);
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), int(kSerieLarga) + 1);
    const QStringList grilla = codigosEnGrilla();
    QCOMPARE(grilla.size(), int(kSerieLarga) + 1);
    // Row 0 is the barrel that was there before, so the series starts at row 1.
    QCOMPARE(grilla[1], QStringLiteral("0000000001"));
    QCOMPARE(grilla.last(), QStringLiteral("0000100001"));
}

void TestAdminBarricas::cancelarLaSerieNoDejaNada()
{
    abrir();
    MessageBoxes cajas(QMessageBox::Yes);
    // Until its progress dialog shows, the series does not turn the event loop, so nothing in
    // this thread can stop it: without the dialog it would run through a million codes.
    Vigia vigia(kPlazoDialogo, "the progress dialog of a long series did not come up in time");
    bool cancelada = false;
    QString titulo;
    int anchoTitulo = 0;
    int ancho = 0;
    // crear() does not return until the series has ended, so the cancelling has to happen from
    // inside it. The timer is started beforehand and fires once the progress dialog turns the
    // event loop. It is local, so the references its lambda captures stay valid for as long as it
    // can fire.
    QTimer cancelar;
    cancelar.setInterval(10);
    connect(&cancelar, &QTimer::timeout, [&] {
        // The test has no pointer to the dialog, so it looks through the application's top-level
        // widgets.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progreso = qobject_cast<QProgressDialog*>(w);
            // A QProgressDialog can exist for a while before it is shown, hence the visibility
            // check. The flag keeps later ticks from taking the picture and cancelling again.
            if (progreso && progreso->isVisible() && !cancelada) {
                // Comes first so that the time spent on the picture does not count against the
                // limit.
                vigia.visto();
                cancelada = true;
                // Title, widths and picture are taken before cancel(), while the dialog is certain
                // to be still on the screen.
                titulo = progreso->windowTitle();
                anchoTitulo = progreso->fontMetrics().horizontalAdvance(titulo);
                ancho = progreso->width();
                savePicture(*progreso, QStringLiteral("AdminBarricas-progreso"));
                progreso->cancel();
            }
        }
    });
    cancelar.start();
    crear(QStringLiteral("1"), QString::number(kSerieMaxima));

    QVERIFY(cancelada);
    QCOMPARE(titulo, kTituloCreacion);
    // Room for the whole title beside the frame's buttons.
    QVERIFY2(ancho >= anchoTitulo + 150, qPrintable(QStringLiteral("%1 / %2").arg(ancho).arg(anchoTitulo)));
    QCOMPARE(cajas.seen().size(), 1); // the question only
    // Codes written before the cancellation are undone with the rest. The count covers retired
    // records too, so they have not just been marked.
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 0);
    QVERIFY(codigosEnGrilla().isEmpty());
    QCOMPARE(campo(1)->text(), QString::number(kSerieMaxima));
}

void TestAdminBarricas::teclearEnLaGrillaNoCambiaNada()
{
    agregarBarrica(QStringLiteral("0000000001"));
    agregarBarrica(QStringLiteral("0000000002"));
    abrir();
    grilla()->setFocus();
    grilla()->setCurrentIndex(grilla()->model()->index(0, 0));
    const std::int64_t pasos = m_bodega->db.stepCount();
    for (const char c : {'2', 'a', ' '})
        QTest::keyClick(grilla(), c);
    QTest::keyClick(grilla(), Qt::Key_Backspace);
    QCOMPARE(grilla()->currentIndex().row(), 0);
    // Return only moves down, and on the last row stays there.
    QTest::keyClick(grilla(), Qt::Key_Return);
    QCOMPARE(grilla()->currentIndex().row(), 1);
    QTest::keyClick(grilla(), Qt::Key_Return);
    QCOMPARE(grilla()->currentIndex().row(), 1);
    QCOMPARE(codigosEnGrilla(), (QStringList{"0000000001", "0000000002"}));
    QCOMPARE(m_bodega->db.stepCount(), pasos);
}

// Retiring a barrel -------------------------------------------------------------------------------

void TestAdminBarricas::eliminarPreguntaYRetiraLaFilaElegida()
{
    agregarBarrica(QStringLiteral("0000000001"));
    const std::int64_t b = agregarBarrica(QStringLiteral("0000000002"));
    agregarBarrica(QStringLiteral("0000000003"));
    abrir();
    // The middle row is chosen so that retiring the first or last barrel by mistake would show in
    // the codes left.
    grilla()->setCurrentIndex(grilla()->model()->index(1, 0));
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("AdminBarricas"));
    bool defectoNo = false;
    // The default button can only be asked for while the box is open, so it is compared here and
    // the result kept for after the click.
    cajas.onBox = [&](QMessageBox& caja, const SeenBox&) {
        defectoNo = caja.defaultButton() == caja.button(QMessageBox::No);
    };
    pulsar("Command2");

    QCOMPARE(cajas.seen().size(), 1);
    QVERIFY2(defectoNo, "Enter would retire the barrel");
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::NoIcon);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Eliminar Barrica"));
    QCOMPARE(cajas.seen()[0].text, QStringLiteral("¿Desea eliminar la barrica código: 0000000002?"));
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(codigosEnGrilla(), (QStringList{"0000000001", "0000000003"}));
    QCOMPARE(codigosVivos(), (QStringList{"0000000001", "0000000003"}));
    std::optional<db::Barrica> retirada;
    QVERIFY(db::readBarrica(m_bodega->db, b, retirada));
    // Retiring sets borrado and keeps the record with its code; the barrel only drops out of the
    // live ones.
    QVERIFY(retirada && retirada->borrado);
    QCOMPARE(retirada->codigo, QStringLiteral("0000000002"));
}

void TestAdminBarricas::eliminarConNoNoCambiaNada()
{
    agregarBarrica(QStringLiteral("0000000001"));
    abrir();
    MessageBoxes cajas(QMessageBox::No);
    // No row is picked here, yet the question comes: a grid that opens with barrels already has a
    // current row.
    pulsar("Command2");
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(codigosEnGrilla(), QStringList{"0000000001"});
    QCOMPARE(codigosVivos(), QStringList{"0000000001"});
}

void TestAdminBarricas::eliminarSinFilaElegidaNoPregunta_data()
{
    QTest::addColumn<QString>("desde"); // a series created before the click; none when empty
    QTest::addColumn<QString>("hasta");
    QTest::newRow("empty grid") << "" << "";
    // Rows added to an empty grid leave it without a current row until the user picks one.
    QTest::newRow("series created, no row picked") << "1" << "3";
}

void TestAdminBarricas::eliminarSinFilaElegidaNoPregunta()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    abrir();
    // No MessageBoxes is needed yet, because 1 to 3 in an empty table raises no box.
    if (!desde.isEmpty())
        crear(desde, hasta);
    const QStringList antes = codigosVivos();
    QCOMPARE(antes.size(), desde.isEmpty() ? 0 : 3);
    // Checks the starting condition: without it the test could pass for another reason than the
    // missing row.
    QCOMPARE(grilla()->filaActual(), -1);

    // If the question did appear, Yes would retire a barrel and the comparisons below would fail.
    MessageBoxes cajas(QMessageBox::Yes);
    const std::int64_t pasos = m_bodega->db.stepCount();
    pulsar("Command2");
    QTest::qWait(50);

    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(m_bodega->db.stepCount(), pasos);
    QCOMPARE(codigosEnGrilla(), antes);
    QCOMPARE(codigosVivos(), antes);
}

// Database failures -------------------------------------------------------------------------------

void TestAdminBarricas::laSerieVaPrecedidaDeUnaCopia()
{
    if (testing::testEngine() == db::Engine::Server)
        QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
    agregarBarrica(QStringLiteral("0000000009"));
    abrir();
    crear(QStringLiteral("1"), QStringLiteral("3"));
    QCOMPARE(codigosVivos().size(), 4);
    const QList<backup::Copia> copias = backup::listarCopias(m_bodega->dir.path() + QStringLiteral("/copias/"));
    // One copy exactly: neither adding the barrel directly nor opening the window makes one.
    QCOMPARE(copias.size(), 1);
    QCOMPARE(copias[0].motivo, backup::Motivo::Importacion);
    QCOMPARE(copias[0].accion, kTituloCreacion);
    db::Database copia;
    QVERIFY(db::openCellar(copia, copias[0].ruta, testing::defaultKey()));
    QCOMPARE(testing::countRows(copia, QStringLiteral("Barricas")), 1);   // as it was before the series
}

void TestAdminBarricas::sinCopiaNoHaySerie()
{
    if (testing::testEngine() == db::Engine::Server)
        QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
    // A plain file stands where the copies folder should be, so no copy can be written there.
    QFile estorbo(m_bodega->dir.path() + QStringLiteral("/archivo"));
    QVERIFY(estorbo.open(QIODevice::WriteOnly));
    settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Copias"), estorbo.fileName());
    abrir();
    MessageBoxes cajas;
    crear(QStringLiteral("1"), QStringLiteral("3"));
    // Removed before the first check, because a failed QCOMPARE returns at once and the setting
    // would then reach the tests that follow.
    settings::corvanSettings()->remove(QStringLiteral("BaseDatos/Copias"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[0].title, kTituloCreacion);
    QVERIFY2(cajas.seen()[0].text.contains(QStringLiteral("no se ha creado ninguna barrica")),
             qPrintable(cajas.seen()[0].text));
    QCOMPARE(codigosVivos(), QStringList());
    // The fields keep the series for another try.
    QCOMPARE(campo(0)->text(), QStringLiteral("1"));
}

void TestAdminBarricas::errorEnMedioDeLaSerieNoDejaNingunaBarrica()
{
    agregarBarrica(QStringLiteral("0000000009"));
    abrir();
    MessageBoxes cajas;
    // BEGIN, then on the file a look-up and an insert per number: step 5 is the second insert;
    // on a server one look-up and one insert for the batch: step 3 is that insert. Counted from
    // the series' BEGIN, after the backup copy that comes first.
    const int paso = testing::testEngine() == db::Engine::Server ? 3 : 5;
    m_bodega->db.watchSteps([this, paso](std::int64_t, const QString& sql) {
        if (sql.startsWith(QLatin1String("BEGIN"))) {
            m_bodega->db.failStepAfter(paso);
            m_bodega->db.watchSteps({});
        }
    });
    crear(QStringLiteral("1"), QStringLiteral("3"));

    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[0].title, kTituloCreacion);
    QVERIFY(cajas.seen()[0].text.contains(QString::number(SQLITE_IOERR)));
    QVERIFY2(cajas.seen()[0].text.startsWith(QStringLiteral(
                 "No se ha guardado nada: no se ha creado ninguna barrica de la serie y los números "
                 "siguen en los campos.")),
             qPrintable(cajas.seen()[0].text));
    QCOMPARE(codigosVivos(), QStringList{"0000000009"});
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 1);
    QCOMPARE(codigosEnGrilla(), QStringList{"0000000009"});
    QCOMPARE(campo(0)->text(), QStringLiteral("1"));
    QCOMPARE(campo(1)->text(), QStringLiteral("3"));
    QVERIFY(!m_bodega->db.inTransaction());

    // The window goes on: the same series now goes through.
    cajas.forget();
    pulsar("Command1");
    QVERIFY(cajas.seen().isEmpty());
    QCOMPARE(codigosVivos().size(), 4);
}

void TestAdminBarricas::errorAlEliminarDejaLaFila()
{
    const std::int64_t a = agregarBarrica(QStringLiteral("0000000001"));
    abrir();
    MessageBoxes cajas(QMessageBox::Yes);
    // Armed after the window has loaded, so the step that fails belongs to the retirement.
    m_bodega->db.failStepAfter(1);
    pulsar("Command2");

    // The question, then the error.
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen()[1].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[1].title, QStringLiteral("Eliminar Barrica"));
    QVERIFY2(cajas.seen()[1].text.startsWith(
                 QStringLiteral("No se ha guardado nada: la barrica 0000000001 sigue en el sistema.")),
             qPrintable(cajas.seen()[1].text));
    QCOMPARE(codigosEnGrilla(), QStringList{"0000000001"});
    std::optional<db::Barrica> b;
    QVERIFY(db::readBarrica(m_bodega->db, a, b));
    QVERIFY(!b->borrado);
}

// The window's picture ----------------------------------------------------------------------------

void TestAdminBarricas::captura()
{
    abrir();
    crear(QStringLiteral("1"), QStringLiteral("40"));
    // The series emptied the fields, so these numbers stand alone in them. They are there for the
    // picture; the button is not pressed again.
    QTest::keyClicks(campo(0), QStringLiteral("41"));
    QTest::keyClicks(campo(1), QStringLiteral("60"));
    grilla()->setFocus();
    grilla()->setCurrentIndex(grilla()->model()->index(2, 0));
    const QString path = savePicture(*m_ventana, QStringLiteral("AdminBarricas"));
    QVERIFY(!path.isEmpty());
    qInfo("picture: %s", qPrintable(path));
}

CORVAN_WIDGET_TEST_MAIN(TestAdminBarricas)
#include "tst_adminbarricas.moc"
