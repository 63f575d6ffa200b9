// SPDX-License-Identifier: GPL-3.0-or-later
// Storing a download: the device found or registered, the Descargas row, the application rows
// in their tables with their fields and types, all in one transaction that a failure at any
// step rolls back whole.
#include "CellarFixture.h"
#include "PruebaDescarga.h"

#include "download/ImportacionDescarga.h"

#include "SimProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

namespace {

// The integers are narrowed to 8 bits by explicit casts, so a value above 255 would wrap without a
// warning: 256 becomes 0. Leaving out the code gives the record an empty string.
RegistroAplicacion registro(int op, int alm, float dosis, int operador, const QDateTime& reloj,
                            const QString& codigo = {})
{
    RegistroAplicacion r;
    r.op = std::uint8_t(op);
    r.alm = std::uint8_t(alm);
    r.dosis = dosis;
    r.operador = std::uint8_t(operador);
    r.reloj = reloj;
    r.codigo = codigo;
    return r;
}

// A download with every kept pair, in the order the window reads them.
QList<RegistroAplicacion> descargaDePrueba()
{
    // Ops 1 to 3 are crossed with alm 1 to 3, and tests rely on that: each of the three detail
    // tables receives three rows. The values are edge cases: doses of 0 and 255, 0.1f, which
    // binary floats cannot hold exactly, quotes, accents and trailing spaces in codes, and 2:30 on
    // 28 March 2010, an hour skipped by the clock change in Central European time.
    return {
        registro(1, 1, 12.5f, 1, momento(2009, 1, 1, 0, 0, 0)),
        registro(2, 1, 0.0f, 16, momento(2009, 12, 31, 23, 59, 59)),
        registro(3, 1, 180.0f, 2, momento(2010, 3, 28, 2, 30, 0)),
        registro(1, 2, 25.5f, 3, momento(2010, 5, 1, 10, 0, 0), QStringLiteral("O'HIGGINS1")),
        registro(2, 2, 8.0f, 4, momento(2010, 5, 1, 10, 0, 1), QStringLiteral("AÑADA'09  ")),
        registro(3, 2, 255.0f, 5, momento(2010, 5, 1, 10, 0, 2), QStringLiteral("x' OR '1'='1")),
        registro(1, 3, 10.5f, 6, momento(2011, 7, 7, 7, 7, 7), QStringLiteral("0000000001")),
        registro(2, 3, 0.1f, 7, momento(2011, 7, 7, 7, 7, 8), QStringLiteral("CUBA Café ")),
        registro(3, 3, 7.0f, 8, momento(2011, 7, 7, 7, 7, 9), QStringLiteral("0000000002")),
    };
}

// Builds the rows a test expects to read back. The download's id is a parameter because it is
// known only once the download has been stored.
QList<db::Aplicacion> filasDe(const QList<RegistroAplicacion>& registros, std::int64_t idDescarga)
{
    QList<db::Aplicacion> out;
    for (const RegistroAplicacion& r : registros)
        out << filaAplicacion(r, idDescarga);
    return out;
}

// Row counts of the five tables a download can touch, compared as one value so that a single check
// also catches a row in the wrong table.
struct Conteos
{
    // The order matters: tests fill these by position, so Conteos{1, 2, 6, 6, 6} means one device,
    // two downloads and six rows in each detail table.
    int equipos, descargas, dosis, lotes, individual;
    bool operator==(const Conteos&) const = default;
};

// The queries must stay in the order of the fields of Conteos, since the result is filled by
// position and all the fields are ints.
Conteos conteos(db::Database& d)
{
    using testing::countRows;
    return {countRows(d, QStringLiteral("Equipos")), countRows(d, QStringLiteral("Descargas")),
            countRows(d, QStringLiteral("DetalleDosis")), countRows(d, QStringLiteral("DetalleLotes")),
            countRows(d, QStringLiteral("DetalleIndividual"))};
}

} // namespace

class TestImportacion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so every test starts with a new cellar and can
    // state absolute counts and ids of its own.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<db::Database>();
        QVERIFY2(!testing::newCellar(*m_dir, *m_db).isEmpty(), qPrintable(m_db->lastError().toString()));
    }
    void cleanup()
    {
        // The database goes before the directory, so that no file in it is still held open when
        // the directory is deleted.
        m_db.reset();
        m_dir.reset();
    }

    void rowsGoToTheirTablesFieldByField()
    {
        const auto registros = descargaDePrueba();
        const QDateTime antes = db::ahora();
        DescargaGuardada g;
        QVERIFY2(guardarDescarga(*m_db, QStringLiteral("1234-56"), registros, g),
                 qPrintable(m_db->lastError().toString()));
        const QDateTime despues = db::ahora();
        QVERIFY(g.equipoRegistrado);
        QCOMPARE(g.filas, registros.size());
        QCOMPARE(describir(filasGuardadas(*m_db, g.idDescarga)), describir(filasDe(registros, g.idDescarga)));
        QCOMPARE(conteos(*m_db), (Conteos{1, 1, 3, 3, 3}));

        QList<db::Descarga> descargas;
        QVERIFY(db::readDescargas(*m_db, descargas));
        QCOMPARE(descargas.size(), 1);
        QCOMPARE(descargas[0].id, g.idDescarga);
        QCOMPARE(descargas[0].idEquipo, g.idEquipo);
        QVERIFY(descargas[0].fecha >= antes && descargas[0].fecha <= despues);

        // Stored as the types of the fields, not as texts of them.
        const bool servidor = testing::testEngine() == db::Engine::Server;
        QCOMPARE(testing::scalar(*m_db, QStringLiteral(
                     "SELECT %1(t, ',') FROM (SELECT %2 || %3 || %4 || %5 || %6 || %7 AS t FROM DetalleLotes) AS tipos")
                     .arg(QLatin1String(servidor ? "string_agg" : "group_concat"), testing::sqlTypeOf("ID_Descarga"),
                          testing::sqlTypeOf("Dosis"), testing::sqlTypeOf("ID_Op"), testing::sqlTypeOf("Fecha"),
                          testing::sqlTypeOf("Modo"), testing::sqlTypeOf("Lote"))),
                 QStringList(3, testing::typeName("integerrealintegertextintegertext",
                                                  "bigintrealintegertimestamp without time zoneintegertext"))
                     .join(QLatin1Char(',')));
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT Fecha FROM DetalleDosis WHERE Modo = 2")),
                 QStringLiteral("2009-12-31 23:59:59"));
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT Dosis FROM DetalleDosis WHERE Modo = 1")),
                 QStringLiteral("12.5"));
    }

    // The download's date is the PC's wall clock, whatever zone the server keeps: a server in
    // UTC and a PC in Madrid store the Madrid time.
    void theDownloadsDateIsThePCsWallClock()
    {
        const QByteArray zonaAntes = qgetenv("TZ");
        qputenv("TZ", "Europe/Madrid");
        ::tzset();
        if (testing::testEngine() == db::Engine::Server)
            QVERIFY(m_db->exec(QStringLiteral("SET TIME ZONE 'UTC'")));
        const QDateTime antes = db::ahora();
        DescargaGuardada g;
        const bool guardada = guardarDescarga(*m_db, QStringLiteral("1234-56"), descargaDePrueba(), g);
        const QDateTime despues = db::ahora();
        qputenv("TZ", zonaAntes);
        ::tzset();
        QVERIFY2(guardada, qPrintable(m_db->lastError().toString()));
        // Madrid is an hour or two ahead of UTC: the check cannot pass on the server's clock.
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        QVERIFY(antes.secsTo(QDateTime(utc.date(), utc.time(), Qt::UTC)) <= -3000);
        QList<db::Descarga> descargas;
        QVERIFY(db::readDescargas(*m_db, descargas));
        QCOMPARE(descargas.size(), 1);
        QVERIFY2(descargas[0].fecha >= antes && descargas[0].fecha <= despues,
                 qPrintable(db::formatDateTime(descargas[0].fecha) + " " + db::formatDateTime(antes)));
    }

    void newDeviceIsRegisteredOnceThenFound()
    {
        std::optional<std::int64_t> encontrado;
        QVERIFY(buscarEquipo(*m_db, QStringLiteral("1234-56"), encontrado));
        // The look-up succeeds and leaves the optional empty: an unknown device is not an error.
        QVERIFY(!encontrado);

        DescargaGuardada primera, segunda;
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("1234-56"), {}, primera));
        QVERIFY(primera.equipoRegistrado);
        QVERIFY(buscarEquipo(*m_db, QStringLiteral("1234-56"), encontrado));
        QCOMPARE(encontrado, std::optional<std::int64_t>(primera.idEquipo));

        QVERIFY(guardarDescarga(*m_db, QStringLiteral("1234-56"), {}, segunda));
        QVERIFY(!segunda.equipoRegistrado);
        QCOMPARE(segunda.idEquipo, primera.idEquipo);
        QVERIFY(segunda.idDescarga != primera.idDescarga);
        // A download without applications still gets its own Descargas row, hence two downloads
        // and no detail rows.
        QCOMPARE(conteos(*m_db), (Conteos{1, 2, 0, 0, 0}));
    }

    void firstOfTwoRowsWithTheSameIdentityIsUsed()
    {
        std::int64_t primero = 0, segundo = 0;
        QVERIFY(db::insertEquipo(*m_db, QStringLiteral("0000-00"), primero));
        // The second insert succeeds, so the table itself does not keep identities unique and the
        // look-up has to choose among equal rows.
        QVERIFY(db::insertEquipo(*m_db, QStringLiteral("0000-00"), segundo));
        DescargaGuardada g;
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("0000-00"), descargaDePrueba(), g));
        QVERIFY(!g.equipoRegistrado);
        QCOMPARE(g.idEquipo, primero);
    }

    // Were the identity pasted into the SQL text, its OR '1'='1' would match the device already
    // there, and the download would be filed under that one.
    void identityIsABoundValue()
    {
        std::int64_t otro = 0;
        QVERIFY(db::insertEquipo(*m_db, QStringLiteral("1111-11"), otro));
        const QString extrana = QStringLiteral("x' OR '1'='1");
        DescargaGuardada g;
        QVERIFY(guardarDescarga(*m_db, extrana, {}, g));
        QVERIFY(g.equipoRegistrado);
        QVERIFY(g.idEquipo != otro);
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT SerieCorvan FROM Equipos WHERE ID = %1")
                                             .arg(g.idEquipo)),
                 extrana);
    }

    // Nothing is merged or skipped as a duplicate: two downloads of nine rows leave 2 × 3 = 6 in
    // each detail table.
    void sameApplicationsTwiceAreStoredTwice()
    {
        DescargaGuardada a, b;
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("1234-56"), descargaDePrueba(), a));
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("1234-56"), descargaDePrueba(), b));
        QCOMPARE(describir(filasGuardadas(*m_db, b.idDescarga)), describir(filasDe(descargaDePrueba(), b.idDescarga)));
        QCOMPARE(conteos(*m_db), (Conteos{1, 2, 6, 6, 6}));
    }

    void progressIsReportedAfterEachRow()
    {
        QList<int> vistas;
        QList<int> filasEnBase;
        DescargaGuardada g;
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("1234-56"), descargaDePrueba(), g, [&](int filas) {
            vistas << filas;
            filasEnBase << conteos(*m_db).dosis + conteos(*m_db).lotes + conteos(*m_db).individual;
        }));
        // Row by row on the file; on a server batch by batch, and this download is one batch.
        if (testing::testEngine() == db::Engine::Server)
            QCOMPARE(vistas, (QList<int>{9}));
        else
            QCOMPARE(vistas, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QCOMPARE(filasEnBase, vistas);
    }

    void aModeTheCellarDoesNotKeepIsRefused()
    {
        auto registros = descargaDePrueba();
        // The refused record comes last, after nine good ones, and still neither they nor the
        // device and download rows may remain.
        registros << registro(4, 1, 1.0f, 1, momento(2010, 1, 1, 0, 0, 0));
        DescargaGuardada g;
        QVERIFY(!guardarDescarga(*m_db, QStringLiteral("1234-56"), registros, g));
        QCOMPARE(conteos(*m_db), (Conteos{0, 0, 0, 0, 0}));
    }

    // Every statement of the download in turn fails: BEGIN, the look-up, the new device, the
    // download's row, each application row, COMMIT. None leaves a trace.
    void aFailureAtAnyStepLeavesNothing()
    {
        const auto registros = descargaDePrueba();
        // What the cellar held before: another device's download.
        DescargaGuardada previa;
        QVERIFY(guardarDescarga(*m_db, QStringLiteral("9999-99"), descargaDePrueba(), previa));
        const Conteos antes = conteos(*m_db);

        // BEGIN, look-up, Equipos, Descargas, its DescargasSinBorrar mark, nine rows, COMMIT; on
        // a server the lock on the identity before the look-up, and one statement for the rows
        // of the three tables.
        const bool servidor = testing::testEngine() == db::Engine::Server;
        const int pasos = 5 + (servidor ? 1 + 1 : int(registros.size())) + 1;
        for (int n = 1; n <= pasos; ++n) {
            m_db->failStepAfter(n);
            DescargaGuardada g;
            QVERIFY2(!guardarDescarga(*m_db, QStringLiteral("1234-56"), registros, g),
                     qPrintable(QStringLiteral("step %1").arg(n)));
            QVERIFY2(m_db->lastError().text.contains(QStringLiteral("injected")),
                     qPrintable(m_db->lastError().toString()));
            QVERIFY(!m_db->inTransaction());
            QCOMPARE(g.idDescarga, 0);
            QCOMPARE(conteos(*m_db), antes);
        }
        m_db->clearFault();
        // The step count was right: one step more and the download goes through.
        m_db->failStepAfter(pasos + 1);
        DescargaGuardada g;
        QVERIFY2(guardarDescarga(*m_db, QStringLiteral("1234-56"), registros, g),
                 qPrintable(m_db->lastError().toString()));
        m_db->clearFault();
        QCOMPARE(conteos(*m_db), (Conteos{antes.equipos + 1, antes.descargas + 1, antes.dosis + 3,
                                          antes.lotes + 3, antes.individual + 3}));
    }

private:
    testing::IsolatedSettings m_ajustes;
    // Held by pointer so that each test can replace it. It is declared before the database because
    // members are destroyed in reverse order, which keeps the directory alive longer.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::Database> m_db;
};

QTEST_GUILESS_MAIN(TestImportacion)
#include "tst_importacion.moc"
