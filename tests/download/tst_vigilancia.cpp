// SPDX-License-Identifier: GPL-3.0-or-later
// What the download window notices about the device besides its records, against the in-process
// simulator: the clock's drift held against the PC's at the edge and beyond it either way, a clock
// that cannot be read, the log at 79, 80 and 95 %, and who stored the download; each stored with
// the download row, on both engines.
#include "CellarFixture.h"
#include "PruebaDescarga.h"

#include "download/Descarga.h"

#include "../progress/SimRig.h"
#include "IsolatedSettings.h"
#include "exchange/Exchange.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

namespace {

// The PC's time the tests hold the device's clock against.
const QDateTime kHoraPc = momento(2026, 11, 30, 10, 0, 0);

struct Resumen
{
    QString ocupacion;        // LabelOcupacion, empty while hidden
    QString reloj;            // LabelReloj, empty while hidden
    bool botonReloj = false;  // CommandReloj shown
};

QString visible(const QLabel* etiqueta)
{
    return etiqueta && !etiqueta->isHidden() ? etiqueta->text() : QString();
}

} // namespace

class TestVigilancia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<db::Database>();
        QVERIFY(!testing::newCellar(*m_dir, *m_db).isEmpty());
        m_rig = std::make_unique<testing::SimRig>();
        QVERIFY(m_rig->model().addGasRecord(1, 1, registroGas(125, 3, momento(2026, 11, 29, 8, 0, 0))));
    }
    void cleanup()
    {
        m_rig.reset();
        m_db.reset();
        m_dir.reset();
    }

    void theClockIsHeldAgainstThePcs_data()
    {
        QTest::addColumn<int>("desfase");
        QTest::addColumn<QString>("texto");
        QTest::newRow("121 s ahead") << 121 << QStringLiteral("El reloj de Corvan va 2 minutos adelantado");
        QTest::newRow("121 s behind") << -121 << QStringLiteral("El reloj de Corvan va 2 minutos atrasado");
        QTest::newRow("120 s ahead") << 120 << QString();
        QTest::newRow("120 s behind") << -120 << QString();
        QTest::newRow("on time") << 0 << QString();
        QTest::newRow("2 min 29 s ahead") << 149 << QStringLiteral("El reloj de Corvan va 2 minutos adelantado");
        QTest::newRow("2 min 30 s behind") << -150 << QStringLiteral("El reloj de Corvan va 3 minutos atrasado");
        QTest::newRow("a day behind") << -86400 << QStringLiteral("El reloj de Corvan va 1440 minutos atrasado");
    }
    void theClockIsHeldAgainstThePcs()
    {
        QFETCH(int, desfase);
        QFETCH(QString, texto);
        QVERIFY(m_rig->model().setClock(kHoraPc.addSecs(desfase)));
        int ajustes = 0;
        const Resumen r = descargar([&ajustes] {
            ++ajustes;
            return QStringLiteral("puesto");
        });
        QCOMPARE(r.reloj, texto);
        QCOMPARE(r.botonReloj, !texto.isEmpty());
        QCOMPARE(ajustes, 0);   // only when asked
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT DesfaseReloj FROM Descargas")), QString::number(desfase));
        // The clock was read before the fetch, and never set.
        QVERIFY(primeraAntesQue(command::ReadClock, command::GasHeader));
        QCOMPARE(m_rig->sentCount(command::WriteClock), 0);
    }

    // Without a way to set the clock the summary still tells the drift, with no button.
    void withoutAWayToSetTheClockThereIsNoButton()
    {
        QVERIFY(m_rig->model().setClock(kHoraPc.addSecs(600)));
        const Resumen r = descargar({});
        QCOMPARE(r.reloj, QStringLiteral("El reloj de Corvan va 10 minutos adelantado"));
        QVERIFY(!r.botonReloj);
    }

    // A clock that does not answer stops nothing: the download is stored and cleared, its drift
    // empty, and the summary says the clock could not be read.
    void aClockThatCannotBeReadStopsNothing()
    {
        sim::FaultRule regla;
        regla.kind = sim::FaultKind::NoAnswer;
        regla.where.command = command::ReadClock;
        regla.times = sim::kAlways;
        m_rig->link->faults().add(regla);

        const Resumen r = descargar([] { return QString(); });
        QCOMPARE(r.reloj, QStringLiteral("No se ha comprobado la hora de Corvan: no se ha podido leer el reloj."));
        QVERIFY(!r.botonReloj);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 1);
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT COUNT(*) FROM Descargas WHERE DesfaseReloj IS NULL")),
                 QStringLiteral("1"));
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("DetalleDosis")), 1);
        QCOMPARE(registrosEnEquipo(m_rig->model()), 0);
        QCOMPARE(m_rig->comm->CODIGO_ERROR(), error::None);
    }

    void theLogsFillIsTold_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("alm");
        QTest::addColumn<int>("registros");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("caja");
        QTest::newRow("79 %") << 2 << 3 << 800 << QString() << false;
        QTest::newRow("80 %") << 2 << 3 << 801
                              << QStringLiteral("El registro de Corvan estaba al 80 %: descárguelo más a menudo. "
                                                "Par al 80 % o más: Barrica Vacia / Barricas (801 registros, 80 %).")
                              << false;
        QTest::newRow("94 % in a mode the cellar does not keep")
            << 4 << 1 << 950
            << QStringLiteral("El registro de Corvan estaba al 94 %: descárguelo más a menudo. "
                              "Par al 80 % o más: Continua / Dosis (950 registros, 94 %).")
            << false;
        QTest::newRow("95 % in the purge pair") << 5 << 1 << 951
                                                << QStringLiteral("El registro de Corvan estaba al 95 %: descárguelo más a menudo. "
                                                                  "Pares al 80 % o más: Barrica Llena / Dosis (810 registros, 80 %), "
                                                                  "Purga / Dosis (951 registros, 95 %).")
                                                << true;
    }
    void theLogsFillIsTold()
    {
        QFETCH(int, op);
        QFETCH(int, alm);
        QFETCH(int, registros);
        QFETCH(QString, texto);
        QFETCH(bool, caja);
        const QDateTime t0 = momento(2026, 11, 1, 8, 0, 0);
        const QString codigo = alm == 1 ? QString() : QStringLiteral("B%1").arg(op);
        for (int i = 0; i < registros; ++i)
            QVERIFY(m_rig->model().addGasRecord(op, alm, registroGas(20, 1, t0.addSecs(i), codigo)));
        if (caja) {   // a second pair past 80 %, named too
            for (int i = 1; i < 810; ++i)
                QVERIFY(m_rig->model().addGasRecord(1, 1, registroGas(20, 1, t0.addSecs(i))));
        }

        QVERIFY(m_rig->model().setClock(kHoraPc.addSecs(-300)));
        Vigilante v(caja ? QStringLiteral("descarga-vigilancia") : QString());
        Resumen r;
        v.alVerResumen = [&r](Descarga& ventana) { r = leer(ventana); };
        Descarga::abrir(nullptr, *m_rig->comm, *m_db, opciones([] { return QString(); }));

        QCOMPARE(v.resumenesVistos, 1);
        QCOMPARE(r.ocupacion, texto);
        // The new device's notice, then the box over the summary at 95 %.
        QStringList cajas = v.cajas.texts();
        QVERIFY(!cajas.isEmpty());
        cajas.removeFirst();
        QCOMPARE(cajas.size(), caja ? 1 : 0);
        if (caja) {
            QVERIFY2(cajas.first().startsWith(texto), qPrintable(cajas.first()));
            QVERIFY2(cajas.first().contains(QStringLiteral("si se llena, Corvan puede perder lo que registre después")),
                     qPrintable(cajas.first()));
        }
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT OcupacionMaxima FROM Descargas")),
                 QString::number(registros));
    }

    // The host name and the login of the user who stored it, never a database role.
    void theDownloadRecordsWhoStoredIt()
    {
        descargar({});
        const passwd* cuenta = ::getpwuid(::geteuid());
        QVERIFY(cuenta);
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT PC FROM Descargas")), QSysInfo::machineHostName());
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT UsuarioPC FROM Descargas")),
                 QString::fromLocal8Bit(cuenta->pw_name));
    }

private:
    static Descarga::Opciones opciones(std::function<QString()> ponerEnHora)
    {
        Descarga::Opciones o;
        o.ponerEnHora = std::move(ponerEnHora);
        o.horaPc = [] { return kHoraPc; };
        return o;
    }

    static Resumen leer(Descarga& ventana)
    {
        const auto* boton = ventana.findChild<QPushButton*>(QStringLiteral("CommandReloj"));
        return {visible(ventana.findChild<QLabel*>(QStringLiteral("LabelOcupacion"))),
                visible(ventana.findChild<QLabel*>(QStringLiteral("LabelReloj"))), boton && !boton->isHidden()};
    }

    // One download through the window, its summary as it showed.
    Resumen descargar(std::function<QString()> ponerEnHora)
    {
        Vigilante v;
        Resumen r;
        v.alVerResumen = [&r](Descarga& ventana) { r = leer(ventana); };
        Descarga::abrir(nullptr, *m_rig->comm, *m_db, opciones(std::move(ponerEnHora)));
        [&] { QCOMPARE(v.resumenesVistos, 1); }();
        return r;
    }

    // Whether the first request of command a came before the first of command b.
    bool primeraAntesQue(std::uint8_t a, std::uint8_t b) const
    {
        for (const auto& r : m_rig->link->sent()) {
            if (r.body.isEmpty())
                continue;
            if (std::uint8_t(r.body.at(0)) == a)
                return true;
            if (std::uint8_t(r.body.at(0)) == b)
                return false;
        }
        return false;
    }

    testing::IsolatedSettings m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<testing::SimRig> m_rig;
};

QTEST_MAIN(TestVigilancia)
#include "tst_vigilancia.moc"
