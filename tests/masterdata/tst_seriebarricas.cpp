// SPDX-License-Identifier: GPL-3.0-or-later
// A series of barrels is written all at once or not at all.
#include "PruebaMaestros.h"

#include "masterdata/SerieBarricas.h"

#include <QTest>

#include <memory>
#include <thread>

using namespace corvan;
using namespace corvan::masterdata;
using namespace corvan::testing;

// Checks crearSerieBarricas() on a fresh cellar for each test. The tests look at both the result
// it returns (how it ended, what was created, what already existed) and what the database holds
// afterwards, so a result that disagrees with the stored rows is caught. Failure comes from a
// database step made to fail, cancellation from the progress callback, and competition from a
// second connection that holds an uncommitted barrel while the series runs in another thread.
class TestSerieBarricas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creaEnOrdenAscendente();
    void fallaEnCualquierPasoNoDejaNada_data();
    void fallaEnCualquierPasoNoDejaNada();
    void cancelarNoDejaNada();
    void avisaElProgreso();
    void otroPuestoCreaUnCodigoDeLaSerieALaVez();

private:
    QStringList codigosVivos();

    // Rebuilt by init() and dropped by cleanup(), so the row counts of zero below can be taken
    // over the whole table.
    std::unique_ptr<Bodega> m_bodega;
};

void TestSerieBarricas::init()
{
    m_bodega = std::make_unique<Bodega>();
    QVERIFY2(m_bodega->abierta(), qPrintable(m_bodega->db.lastError().toString()));
}

void TestSerieBarricas::cleanup()
{
    m_bodega.reset();
}

// Returns the codes in the order readBarricasVivas() gives them, without sorting, because
// creaEnOrdenAscendente() compares that order too.
QStringList TestSerieBarricas::codigosVivos()
{
    QList<db::Barrica> barricas;
    // QVERIFY cannot be used in a function that returns a value, so a failed read aborts the run.
    if (!db::readBarricasVivas(m_bodega->db, barricas))
        qFatal("live barrels not read");
    QStringList codigos;
    for (const db::Barrica& b : barricas)
        codigos << b.codigo;
    return codigos;
}

void TestSerieBarricas::creaEnOrdenAscendente()
{
    std::int64_t id = 0;
    // Number 11 is taken beforehand, so the series 10 to 12 must skip it, report that one existed
    // and create two barrels, 10 and 12.
    QVERIFY(db::insertBarrica(m_bodega->db, QStringLiteral("0000000011"), id));
    const ResultadoSerie r = crearSerieBarricas(m_bodega->db, 10, 12);
    QCOMPARE(r.fin, FinSerie::Creada);
    QVERIFY(r.algunaExistia);
    QCOMPARE(r.creadas.size(), 2);
    QCOMPARE(r.creadas[0].codigo, QStringLiteral("0000000010"));
    QCOMPARE(r.creadas[1].codigo, QStringLiteral("0000000012"));
    QVERIFY(r.creadas[0].id < r.creadas[1].id);
    // Barrel 11 comes first because it was inserted before the series; 10 and 12 follow in the
    // order they were created.
    QCOMPARE(codigosVivos(), (QStringList{"0000000011", "0000000010", "0000000012"}));
}

void TestSerieBarricas::fallaEnCualquierPasoNoDejaNada_data()
{
    // Steps: BEGIN, then on the file a look-up and an insert per number, on a server one look-up
    // and one insert for the batch, then COMMIT.
    QTest::addColumn<int>("paso");
    QTest::newRow("begin") << 1;
    QTest::newRow("first look-up") << 2;
    QTest::newRow("first insert") << 3;
    if (testEngine() == db::Engine::Server) {
        QTest::newRow("commit") << 4;
        return;
    }
    QTest::newRow("last look-up") << 6;
    QTest::newRow("last insert") << 7;
    QTest::newRow("commit") << 8;
}

void TestSerieBarricas::fallaEnCualquierPasoNoDejaNada()
{
    QFETCH(int, paso);
    m_bodega->db.failStepAfter(paso, SQLITE_FULL);
    const ResultadoSerie r = crearSerieBarricas(m_bodega->db, 1, 3);

    QCOMPARE(r.fin, FinSerie::Fallida);
    QCOMPARE(r.error.number, SQLITE_FULL);
    QVERIFY(r.creadas.isEmpty());
    // The failed step must also end the transaction; one left open would hold up the next write on
    // this connection.
    QVERIFY(!m_bodega->db.inTransaction());
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 0);
}

void TestSerieBarricas::cancelarNoDejaNada()
{
    int llamadas = 0;
    // The callback agrees the first time (1 < 2) and refuses the second (2 < 2 is false). The
    // range has room for a third call, so exactly two calls show that the series stops at the
    // refusal.
    const ResultadoSerie r = crearSerieBarricas(m_bodega->db, 1, std::int32_t(3 * kPasoProgreso),
                                                [&llamadas](std::int64_t) { return ++llamadas < 2; });
    QCOMPARE(r.fin, FinSerie::Cancelada);
    QCOMPARE(llamadas, 2);
    QVERIFY(!m_bodega->db.inTransaction());
    QCOMPARE(testing::countRows(m_bodega->db, QStringLiteral("Barricas")), 0);
}

// Another PC creates barrel 5 while this one writes the series 1 to 10: the series waits for
// the other PC's transaction at 5, then leaves 5 to it and names it.
void TestSerieBarricas::otroPuestoCreaUnCodigoDeLaSerieALaVez()
{
    if (testEngine() != db::Engine::Server)
        QSKIP("on the file one PC writes at a time: no series can race another");
    db::Database otro;
    QVERIFY(db::openServerCellar(otro, m_bodega->path, {}));
    // Keeps barrel 5 uncommitted on the second connection until tx.commit(), so the series runs
    // into it halfway.
    db::Transaction tx(otro);
    std::int64_t id = 0;
    QVERIFY(db::insertBarrica(otro, QStringLiteral("0000000005"), id)); // not committed yet
    ResultadoSerie r;
    std::thread serie([&] { r = crearSerieBarricas(m_bodega->db, 1, 10); }); // waits at 5
    // Gives the thread time to reach barrel 5 before the commit below releases it. This thread
    // leaves m_bodega->db and r alone until join().
    QTest::qWait(300);
    QVERIFY(tx.commit());
    serie.join();
    QCOMPARE(r.fin, FinSerie::Creada);
    // Nine of the ten numbers belong to the series; with the other PC's barrel 5 the cellar holds
    // ten, and 5 just once.
    QCOMPARE(r.creadas.size(), 9);
    QCOMPARE(r.otroPuesto, QStringList{QStringLiteral("0000000005")});
    QVERIFY(r.algunaExistia);
    QCOMPARE(codigosVivos().size(), 10);
    QCOMPARE(codigosVivos().count(QStringLiteral("0000000005")), 1);
}

void TestSerieBarricas::avisaElProgreso()
{
    QList<std::int64_t> avisos;
    // Both ends count, so 0 to 2 * kPasoProgreso + 5 makes 2 * kPasoProgreso + 6 barrels. The
    // callback hears of each full kPasoProgreso; the last six barrels bring no further call.
    const ResultadoSerie r = crearSerieBarricas(m_bodega->db, 0, std::int32_t(2 * kPasoProgreso + 5),
                                                [&avisos](std::int64_t hechos) {
                                                    avisos << hechos;
                                                    return true;
                                                });
    QCOMPARE(r.fin, FinSerie::Creada);
    QCOMPARE(avisos, (QList<std::int64_t>{kPasoProgreso, 2 * kPasoProgreso}));
    QCOMPARE(r.creadas.size(), 2 * kPasoProgreso + 6);
}

CORVAN_WIDGET_TEST_MAIN(TestSerieBarricas)
#include "tst_seriebarricas.moc"
