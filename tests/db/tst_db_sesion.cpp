// SPDX-License-Identifier: GPL-3.0-or-later
// A server session that keeps going: a server restarted under an open connection is reached
// again outside a transaction and never inside one (a transaction whose BEGIN is still to go
// with its first statement counts as outside), every session starts with the layer's settings,
// a database that only reads is refused, statements are prepared with their first run, a server that goes silent ends the wait
// instead of hanging (a COMMIT so ended is not known to be stored), a statement stalled on
// another PC's lock ends in the server's own time-out, and a connection text that cannot be read
// is never shown.
#include "CellarFixture.h"
#include "TestServer.h"

#include "db/ConsultasServidor.h"

#include <QUuid>
#include <QtTest>

#include <signal.h>
#include <sys/types.h>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

// The server process that serves this connection.
pid_t backendOf(Database& db)
{
    return pid_t(scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
}

// Stops a server process while it lives, so that its session neither answers nor closes: a
// server whose machine hangs, as the PC sees it.
class Congelado
{
public:
    explicit Congelado(pid_t pid) : m_pid(pid) { ::kill(m_pid, SIGSTOP); }
    ~Congelado() { ::kill(m_pid, SIGCONT); }
    Congelado(const Congelado&) = delete;
    Congelado& operator=(const Congelado&) = delete;

private:
    pid_t m_pid;
};

} // namespace

class TestSesion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isRunning(), qPrintable(m_server.error())); }

    // The server restarted while the program was idle: the next statement, and one prepared
    // before the restart, run on a new session.
    void aRestartedServerIsReachedAgainOutsideATransaction()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        Statement contar = db.prepare(QStringLiteral("SELECT count(*) FROM Lotes"));
        QVERIFY(contar.isValid());
        QVERIFY(contar.step() == Step::Row);
        contar.reset();
        const pid_t antes = backendOf(db);

        QVERIFY(m_server.stop());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));

        std::int64_t id = 0;
        QVERIFY2(insertLote(db, QStringLiteral("L1"), 1, id), qPrintable(db.lastError().toString()));
        QVERIFY(contar.step() == Step::Row);
        QCOMPARE(contar.intValue(0), 1);
        QVERIFY(backendOf(db) != antes);
    }

    // Inside a transaction the connection is not opened again behind its back: the statement
    // and the transaction fail, nothing of it is stored, and the next action connects again.
    void insideATransactionTheActionFailsAndTheNextOneReconnects()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        {
            Transaction tx(db);
            QVERIFY(tx.isActive());
            std::int64_t id = 0;
            QVERIFY(insertLote(db, QStringLiteral("L1"), 1, id));
            QVERIFY(m_server.stop());
            QVERIFY2(m_server.start(), qPrintable(m_server.error()));
            QVERIFY(!insertLote(db, QStringLiteral("L2"), 1, id));
            QCOMPARE(db.lastError().number, SQLITE_IOERR);
            QVERIFY(!tx.commit());
            QCOMPARE(db.lastError().number, SQLITE_IOERR);
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 0);
        std::int64_t id = 0;
        QVERIFY2(insertLote(db, QStringLiteral("L3"), 1, id), qPrintable(db.lastError().toString()));
        QCOMPARE(scalar(db, QStringLiteral("SELECT string_agg(Lote, ',') FROM Lotes")), QStringLiteral("L3"));
    }

    // A transaction's BEGIN goes with its first statement: a server restarted between the two has
    // nothing of the transaction yet, so that statement runs on a new session, in the transaction.
    void aServerLostBeforeATransactionsFirstStatementIsReachedAgain()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        const pid_t antes = backendOf(db);
        {
            Transaction tx(db);
            QVERIFY(tx.isActive());
            QVERIFY(db.inTransaction());
            QVERIFY(m_server.stop());
            QVERIFY2(m_server.start(), qPrintable(m_server.error()));
            std::int64_t id = 0;
            QVERIFY2(insertLote(db, QStringLiteral("L1"), 1, id), qPrintable(db.lastError().toString()));
            QVERIFY2(insertLote(db, QStringLiteral("L2"), 1, id), qPrintable(db.lastError().toString()));
            QVERIFY(db.exec(QStringLiteral("SELECT 1"))); // inside the same transaction: nothing is stored yet
            Database otroPuesto;
            QVERIFY(otroPuesto.openServer(conexion, {}));
            QCOMPARE(countRows(otroPuesto, QStringLiteral("Lotes")), 0);
            QVERIFY2(tx.commit(), qPrintable(db.lastError().toString()));
        }
        QVERIFY(backendOf(db) != antes);
        QCOMPARE(scalar(db, QStringLiteral("SELECT string_agg(Lote, ',' ORDER BY Lote) FROM Lotes")),
                 QStringLiteral("L1,L2"));
    }

    // A transaction ended before it sent anything: nothing to store or undo, and the next one
    // begins on the server as usual.
    void aTransactionThatSentNothingEndsWithoutTheServer()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        {
            Transaction vacia(db);
            QVERIFY(vacia.commit());
        }
        {
            Transaction deshecha(db);
            QVERIFY(deshecha.rollback());
        }
        QVERIFY(!db.inTransaction());
        Transaction tx(db);
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("L1"), 1, id));
        Database otroPuesto;
        QVERIFY(otroPuesto.openServer(conexion, {}));
        QCOMPARE(countRows(otroPuesto, QStringLiteral("Lotes")), 0); // not stored until the COMMIT
        QVERIFY(tx.commit());
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
    }

    // A text is prepared on the server with its first run, once a session: a text that does not
    // compile fails at that step with the server's error (inside a transaction, the transaction
    // with it), and one whose run failed after it compiled stays prepared.
    void aTextIsPreparedOnceASessionWithItsFirstRun()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        const QString preparadas = QStringLiteral("SELECT count(*) FROM pg_prepared_statements");

        {
            Transaction tx(db);
            Statement mala = db.prepare(QStringLiteral("SELECT * FROM TablaQueNoExiste"));
            QVERIFY(mala.isValid());
            QCOMPARE(mala.step(), Step::Error);
            QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kEstadoSinBodega));
            std::int64_t id = 0;
            QVERIFY(!insertLote(db, QStringLiteral("L0"), 1, id)); // the transaction failed with it
            QVERIFY(!tx.commit());
        }
        QVERIFY(!db.inTransaction());
        const QString antes = scalar(db, preparadas);

        const QString texto = QString::fromLatin1(sql::kInsertLote);
        const struct
        {
            const char* lote;
            bool guardado;
        } lotes[] = {{"L1", true}, {"L1", false}, {"L2", true}}; // the second a duplicate code
        for (const auto& l : lotes) {
            Statement st = db.prepare(texto);
            QVERIFY(st.isValid());
            QVERIFY(st.bindText(":lote", QString::fromLatin1(l.lote)) && st.bindInt(":tamano", 1));
            QCOMPARE(st.run(), l.guardado);
        }
        QCOMPARE(scalar(db, preparadas).toInt(), antes.toInt() + 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT string_agg(Lote, ',' ORDER BY Lote) FROM Lotes")),
                 QStringLiteral("L1,L2"));
    }

    // Every session starts with the layer's settings, whether they travel at its start or, when
    // the connection text gives options of its own, in a SET after it; a session made again too.
    void aSessionStartsWithItsSettings_data()
    {
        QTest::addColumn<QString>("opciones");
        QTest::newRow("the layer's options") << QString();
        QTest::newRow("options of the connection text") << QStringLiteral(" options='-c work_mem=8MB'");
    }
    void aSessionStartsWithItsSettings()
    {
        QFETCH(QString, opciones);
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY2(db.openServer(conexion + opciones, {}, 2), qPrintable(db.lastError().toString()));
        const auto ajustes = [&db] {
            return QStringList{scalar(db, QStringLiteral("SHOW DateStyle")), scalar(db, QStringLiteral("SHOW extra_float_digits")),
                               scalar(db, QStringLiteral("SHOW statement_timeout"))};
        };
        const QStringList esperados{QStringLiteral("ISO, YMD"), QStringLiteral("1"), QStringLiteral("1500ms")};
        QCOMPARE(ajustes(), esperados);
        if (!opciones.isEmpty())
            QCOMPARE(scalar(db, QStringLiteral("SHOW work_mem")), QStringLiteral("8MB"));
        QVERIFY(m_server.stop());
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QCOMPARE(ajustes(), esperados);
    }

    // A database that only reads is refused at the start, as the server reports it.
    void aDatabaseThatOnlyReadsIsRefused()
    {
        const QString conexion = m_server.newCellar();
        QVERIFY(m_server.exec(TestServer::databaseOf(conexion),
                              QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on")
                                  .arg(TestServer::databaseOf(conexion))));
        Database db;
        QVERIFY(!db.openServer(conexion, {}));
        QCOMPARE(db.lastError().number, SQLITE_READONLY);
        QCOMPARE(db.lastError().sqlState, QStringLiteral("25006"));
    }

    // A server that keeps the connection open but stops answering: the statement fails once the
    // wait is over, and once the server answers again the next statement runs on a new session;
    // the same for fixed text, a statement's first run (prepared in the same flight) and the first
    // statement of a transaction (its BEGIN in the flight too).
    void aSilentServerEndsTheWait_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("fixed text") << "exec";
        QTest::newRow("a statement's first run") << "step";
        QTest::newRow("a transaction's first statement") << "transaccion";
    }
    void aSilentServerEndsTheWait()
    {
        QFETCH(QString, como);
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}, 1));
        {
            Congelado congelado(backendOf(db));
            std::unique_ptr<Transaction> tx;
            if (como == QLatin1String("transaccion"))
                tx = std::make_unique<Transaction>(db);
            Statement st = db.prepare(QStringLiteral("SELECT 1"));
            QVERIFY(como == QLatin1String("exec") ? !db.exec(QStringLiteral("SELECT 1")) : st.step() == Step::Error);
            QCOMPARE(db.lastError().number, SQLITE_IOERR);
            QVERIFY2(db.lastError().text.contains(QLatin1String("did not answer")), qPrintable(db.lastError().text));
            if (tx)
                QVERIFY(!tx->commit());
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 0);
    }

    // The answer to COMMIT does not come: the server may still carry it out, so the download is
    // reported as not known to be stored, and is not looked up on a session that cannot know.
    void aCommitWithoutAnAnswerIsNotKnownToBeStored()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}, 1));
        const pid_t servidor = backendOf(db);
        std::unique_ptr<Congelado> congelado;
        db.watchSteps([&congelado, servidor](std::int64_t, const QString& sql) {
            if (sql == QLatin1String("COMMIT"))
                congelado = std::make_unique<Congelado>(servidor);
        });
        const QUuid identificador = QUuid::createUuid();
        std::int64_t idEquipo = 0;
        std::int64_t idDescarga = 0;
        Transaction tx(db);
        QVERIFY(tx.isActive());
        QVERIFY(insertEquipo(db, QStringLiteral("1234-56"), idEquipo));
        QVERIFY(insertDescarga(db, idEquipo, dt("2024-01-01 10:00:00"), identificador, idDescarga));
        QVERIFY(!tx.commit());
        QVERIFY(congelado);
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kResultadoDesconocido));
        std::int64_t encontrada = 0;
        QVERIFY(!descargaConfirmada(db, identificador, encontrada));
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kResultadoDesconocido));
        QCOMPARE(encontrada, 0);
        congelado.reset();
        QVERIFY(!db.inTransaction());
    }

    // Another PC holds a row lock and does not let go: the statement that waits for it ends in
    // the server's own time-out, in a box, and the connection stays usable.
    void aStatementStalledOnALockEndsInTheServersTimeOut()
    {
        const QString conexion = m_server.newCellar();
        Database otroPuesto;
        QVERIFY(otroPuesto.openServer(conexion, {}));
        std::int64_t id = 0;
        QVERIFY(insertLote(otroPuesto, QStringLiteral("L1"), 1, id));
        Transaction bloqueo(otroPuesto);
        QVERIFY(otroPuesto.exec(QStringLiteral("UPDATE Lotes SET Tamano = 2")));

        Database db;
        QVERIFY(db.openServer(conexion, {}, 2));
        QVERIFY(!db.exec(QStringLiteral("UPDATE Lotes SET Tamano = 3")));
        QCOMPARE(db.lastError().number, SQLITE_INTERRUPT);
        QCOMPARE(db.lastError().sqlState, QStringLiteral("57014"));
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
    }

    // libpq's own message for a text it cannot read quotes the text; the layer says only that it
    // is not valid, and names no server.
    void aConnectionTextThatCannotBeReadIsNeverShown_data()
    {
        QTest::addColumn<QString>("conexion");
        QTest::newRow("URI with a bad %-escape") << QStringLiteral("postgresql://corvan:secr%ZZeto@bodega.lan/corvan");
        QTest::newRow("a word without =") << QStringLiteral("host=bodega.lan dbname=corvan secreto-9");
        QTest::newRow("an open quote") << QStringLiteral("host=bodega.lan password='secreto-9 dbname=corvan");
    }
    void aConnectionTextThatCannotBeReadIsNeverShown()
    {
        QFETCH(QString, conexion);
        Database db;
        QVERIFY(!db.openServer(conexion, QStringLiteral("otra-clave-3")));
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kEstadoConexionNoValida));
        QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
        for (const QString& texto : {db.path(), db.lastError().toString()}) {
            for (const char* secreto : {"secr", "otra-clave", "bodega"})
                QVERIFY2(!texto.contains(QLatin1String(secreto)), qPrintable(texto));
        }
    }

private:
    TestServer m_server;
};

QTEST_GUILESS_MAIN(TestSesion)
#include "tst_db_sesion.moc"
