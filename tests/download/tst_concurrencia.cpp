// SPDX-License-Identifier: GPL-3.0-or-later
// Several PCs on one cellar on a PostgreSQL server: each PC is a connection of its own, in a
// thread of its own, and a step watcher holds one of them inside its transaction at the point
// where a race would do harm, while the other works. Two downloads of two devices at once are
// both stored whole; a new device seen by two PCs at once is registered once; a lot code created
// by two PCs at once is stored once, and the second PC gets the duplicate code refusal.
#include "CellarFixture.h"
#include "TestServer.h"

#include "db/ConsultasServidor.h"
#include "download/ImportacionDescarga.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <chrono>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace corvan;
using namespace corvan::testing;

namespace {

// Waits until a session of the server waits for a lock of the given type that another holds:
// the point where the second PC has met the first. False when none waits within 20 s.
bool esperarAlOtro(const QString& conexion, const char* tipoBloqueo)
{
    db::Database observador;
    if (!db::openServerCellar(observador, conexion, {}))
        return false;
    const QString sql = QStringLiteral("SELECT count(*) FROM pg_locks WHERE NOT granted AND locktype = '%1'")
                            .arg(QLatin1String(tipoBloqueo));
    QDeadlineTimer plazo(20000);
    while (!plazo.hasExpired()) {
        if (scalar(observador, sql).toInt() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A point a connection's work stops at until the test lets it go on.
class Retencion
{
public:
    void detener()
    {
        std::unique_lock lock(m_mutex);
        m_detenida = true;
        m_cambio.notify_all();
        m_cambio.wait(lock, [this] { return m_seguir; });
    }
    bool esperarDetenida()
    {
        std::unique_lock lock(m_mutex);
        return m_cambio.wait_for(lock, std::chrono::seconds(20), [this] { return m_detenida; });
    }
    void seguir()
    {
        std::lock_guard lock(m_mutex);
        m_seguir = true;
        m_cambio.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cambio;
    bool m_detenida = false;
    bool m_seguir = false;
};

QList<download::RegistroAplicacion> registros(int cuantos, int semilla)
{
    QList<download::RegistroAplicacion> out;
    for (int i = 0; i < cuantos; ++i) {
        download::RegistroAplicacion r;
        r.alm = std::uint8_t(1 + i % 3);
        r.op = std::uint8_t(1 + (i / 3) % 3);
        r.dosis = float(semilla * 1000 + i) / 8.0f;
        r.operador = std::uint8_t(i % 16);
        r.reloj = dt("2024-03-01 08:00:00").addSecs(i * 60 + semilla);
        r.codigo = r.alm == 1 ? QString() : QStringLiteral("C%1-%2").arg(semilla).arg(i % 5);
        out << r;
    }
    return out;
}

// The download of one PC in a thread of its own; held (if asked) before the step whose SQL starts
// with heldAt, once.
struct Puesto
{
    QString conexion;
    QString identidad;
    QList<download::RegistroAplicacion> filas;
    QString retenerEn;
    Retencion* retencion = nullptr;

    bool ok = false;
    QString error;
    download::DescargaGuardada guardada;

    void operator()()
    {
        db::Database base;
        if (!db::openServerCellar(base, conexion, {})) {
            error = base.lastError().toString();
            return;
        }
        if (retencion) {
            base.watchSteps([this, &base](std::int64_t, const QString& sql) {
                if (sql.startsWith(retenerEn)) {
                    base.watchSteps({});
                    retencion->detener();
                }
            });
        }
        ok = download::guardarDescarga(base, identidad, filas, guardada, {});
        if (!ok)
            error = base.lastError().toString();
    }
};

} // namespace

class TestConcurrencia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isRunning(), qPrintable(m_server.error())); }

    void twoDownloadsAtOnceAreBothStoredWhole()
    {
        const QString conexion = m_server.newCellar();
        QVERIFY(!conexion.isEmpty());
        Retencion enMedio;
        Puesto a{conexion, QStringLiteral("1111-11"), registros(600, 1),
                 QString::fromLatin1(db::sql::kInsertDetallesServidor), &enMedio};
        Puesto b{conexion, QStringLiteral("2222-22"), registros(900, 2)};
        std::thread hiloA(std::ref(a));
        QVERIFY(enMedio.esperarDetenida()); // A has written its download's row, and its rows come next
        std::thread hiloB(std::ref(b));
        hiloB.join();                       // B stores its download while A's is open
        enMedio.seguir();
        hiloA.join();
        QVERIFY2(a.ok, qPrintable(a.error));
        QVERIFY2(b.ok, qPrintable(b.error));

        db::Database base;
        QVERIFY(db::openServerCellar(base, conexion, {}));
        QCOMPARE(countRows(base, QStringLiteral("Equipos")), 2);
        QCOMPARE(countRows(base, QStringLiteral("Descargas")), 2);
        for (const Puesto* p : {&a, &b}) {
            QCOMPARE(p->guardada.filas, p->filas.size());
            int guardadas = 0;
            for (db::TablaDetalle t : {db::TablaDetalle::Dosis, db::TablaDetalle::Lotes, db::TablaDetalle::Individual}) {
                for (int modo = 1; modo <= 3; ++modo) {
                    QList<db::Aplicacion> filas;
                    QVERIFY(db::readAplicacionesPorDescarga(base, t, p->guardada.idDescarga, modo, filas));
                    for (const db::Aplicacion& f : filas)
                        QVERIFY(f.codigo.isEmpty() || f.codigo.startsWith(QStringLiteral("C%1-").arg(p == &a ? 1 : 2)));
                    guardadas += int(filas.size());
                }
            }
            QCOMPARE(guardadas, p->filas.size()); // no row lost, none of the other PC's
        }
    }

    void aNewDeviceSeenByTwoPcsAtOnceIsRegisteredOnce()
    {
        const QString conexion = m_server.newCellar();
        QVERIFY(!conexion.isEmpty());
        // A has looked the device up, found nothing and registered it, and is held before its
        // download row; B then looks the same device up.
        Retencion trasRegistrar;
        Puesto a{conexion, QStringLiteral("3333-33"), registros(30, 3), QStringLiteral("INSERT INTO Descargas"),
                 &trasRegistrar};
        Puesto b{conexion, QStringLiteral("3333-33"), registros(40, 4)};
        std::thread hiloA(std::ref(a));
        QVERIFY(trasRegistrar.esperarDetenida());
        std::thread hiloB(std::ref(b));
        // B reaches its look-up and waits there for A's lock on the device's identity.
        const bool seEncontraron = esperarAlOtro(conexion, "advisory");
        trasRegistrar.seguir();
        hiloA.join();
        hiloB.join();
        QVERIFY2(seEncontraron, "the second PC never waited for the first one's lock");
        QVERIFY2(a.ok, qPrintable(a.error));
        QVERIFY2(b.ok, qPrintable(b.error));
        QVERIFY(a.guardada.equipoRegistrado);
        QVERIFY(!b.guardada.equipoRegistrado);
        QCOMPARE(b.guardada.idEquipo, a.guardada.idEquipo);

        db::Database base;
        QVERIFY(db::openServerCellar(base, conexion, {}));
        QCOMPARE(countRows(base, QStringLiteral("Equipos")), 1);
        QCOMPARE(countRows(base, QStringLiteral("Descargas")), 2);
    }

    void aCodeCreatedByTwoPcsAtOnceIsStoredOnce_data()
    {
        QTest::addColumn<bool>("barrica");
        QTest::newRow("lot") << false;
        QTest::newRow("barrel") << true;
    }
    void aCodeCreatedByTwoPcsAtOnceIsStoredOnce()
    {
        QFETCH(bool, barrica);
        const QString conexion = m_server.newCellar();
        db::Database a, b;
        QVERIFY(db::openServerCellar(a, conexion, {}));
        QVERIFY(db::openServerCellar(b, conexion, {}));
        const QString codigo = QStringLiteral("0000000L07");
        const auto crear = [barrica, &codigo](db::Database& base) {
            std::int64_t id = 0;
            return barrica ? db::insertBarrica(base, codigo, id) : db::insertLote(base, codigo, 5, id);
        };
        db::Transaction tx(a);
        QVERIFY(crear(a)); // A's code is not committed yet
        bool okB = true;
        db::DbError errorB;
        std::thread hiloB([&] {
            okB = crear(b); // waits for A's transaction to end
            errorB = b.lastError();
        });
        const bool seEncontraron = esperarAlOtro(conexion, "transactionid"); // B waits on A's row
        const bool confirmada = tx.commit();
        hiloB.join();
        QVERIFY2(seEncontraron, "the second PC never waited for the first one's transaction");
        QVERIFY(confirmada);
        QVERIFY(!okB);
        QCOMPARE(errorB.number, SQLITE_CONSTRAINT);
        QCOMPARE(errorB.extendedNumber, SQLITE_CONSTRAINT_UNIQUE);
        QCOMPARE(countRows(a, barrica ? QStringLiteral("Barricas") : QStringLiteral("Lotes")), 1);
    }

    // The connection lost while COMMIT was on its way. Committed, and the answer lost: the PC
    // asks again by the download's identifier, finds it and reports it stored. The server gone
    // before it answered: the PC cannot know, and says so (it never says nothing was stored).
    void aLostCommitIsAskedAgainByTheDownloadsIdentifier_data()
    {
        QTest::addColumn<bool>("servidorSigue");
        QTest::newRow("stored, answer lost") << true;
        QTest::newRow("server gone") << false;
    }
    void aLostCommitIsAskedAgainByTheDownloadsIdentifier()
    {
        QFETCH(bool, servidorSigue);
        const QString conexion = m_server.newCellar();
        db::Database base;
        QVERIFY(db::openServerCellar(base, conexion, {}));
        base.watchSteps([&](std::int64_t, const QString& sql) {
            if (sql != QLatin1String("COMMIT"))
                return;
            base.watchSteps({});
            if (servidorSigue) {
                // The server stores the transaction; its answer is what gets lost.
                base.exec(QStringLiteral("COMMIT"));
                base.failStepAfter(1, SQLITE_IOERR);
            } else {
                m_server.stop();
            }
        });
        const auto filas = registros(12, 5);
        download::DescargaGuardada g;
        const bool ok = download::guardarDescarga(base, QStringLiteral("5555-55"), filas, g, {});
        base.clearFault();
        if (!servidorSigue)
            QVERIFY(m_server.start());
        db::Database otra;
        QVERIFY(db::openServerCellar(otra, conexion, {}));
        if (servidorSigue) {
            QVERIFY2(ok, qPrintable(base.lastError().toString()));
            QVERIFY(g.idDescarga > 0);
            QCOMPARE(g.filas, filas.size());
            QCOMPARE(countRows(otra, QStringLiteral("Descargas")), 1);
            QCOMPARE(scalar(otra, QStringLiteral("SELECT ID FROM Descargas")), QString::number(g.idDescarga));
        } else {
            QVERIFY(!ok);
            QCOMPARE(base.lastError().sqlState, QString::fromLatin1(db::kResultadoDesconocido));
            QCOMPARE(g.idDescarga, 0);
            QCOMPARE(countRows(otra, QStringLiteral("Descargas")), 0);
        }
    }

private:
    TestServer m_server;
};

QTEST_GUILESS_MAIN(TestConcurrencia)
#include "tst_concurrencia.moc"
