// SPDX-License-Identifier: GPL-3.0-or-later
// The download window against the in-process simulator: the summary and the rows of a
// download, the new device's notice, and every way a download can stop — a cancel, a link
// failure, a database failure, a device that stops answering, a record that cannot be read —
// each leaving nothing of it in the cellar and the device's whole log in place; and a clearing
// that fails after the download was stored.
#include "CellarFixture.h"
#include "PruebaDescarga.h"
#include "sim/DeviceText.h"

#include "backup/Copias.h"
#include "download/Descarga.h"
#include "download/ProcesoDescarga.h"
#include "download/RegistrosDescarga.h"

#include "../progress/SimRig.h"
#include "Pictures.h"
#include "SimProcess.h"
#include "TestServer.h"
#include "exchange/Exchange.h"
#include "exchange/LinkSettings.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

namespace {

const QString kNotice = QStringLiteral(
    "El equipo que está descargando no está registrado en este software. Se registrará "
    "automáticamente para seguir el proceso de descarga");

const QStringList kResumenVacio = {
    "Modos/Formas", "Dosis", "Lotes", "Barricas",
    "Barrica Llena", "0", "0", "0",
    "Barrica Vacia", "0", "0", "0",
    "Cuba", "0", "0", "0",
};

// The request that ends a download: the header of the purge pair, whose log the tests leave
// empty unless they say otherwise.
sim::RequestMatch finDeLaDescarga()
{
    sim::RequestMatch m;
    m.command = command::GasHeader;
    m.mode = 5;
    m.storage = 1;
    return m;
}

// A log in every kind of pair: more than 101 records in one, codes with an apostrophe and an
// accented character, a vat dose of three digits, a barrel dose of 12.5, midnight and the
// last second of a year; records of modes 4 and 5 that the cellar does not keep.
void llenarEquipo(sim::DeviceModel& m, bool conPurga = true)
{
    const QDateTime t0 = momento(2011, 4, 2, 9, 0, 0);
    QVERIFY(m.addGasRecord(1, 1, registroGas(125, 0, momento(2010, 1, 1, 0, 0, 0))));
    QVERIFY(m.addGasRecord(1, 1, registroGas(3, 15, momento(2010, 12, 31, 23, 59, 59))));
    for (int i = 0; i < 130; ++i)
        QVERIFY(m.addGasRecord(2, 2, registroGas(std::uint8_t(i), i % 16, t0.addSecs(60 * i), QStringLiteral("AÑADA'%1").arg(i))));
    QVERIFY(m.addGasRecord(3, 3, registroGas(180, 2, t0, QStringLiteral("CUBA Café"))));
    QVERIFY(m.addGasRecord(3, 1, registroGas(255, 3, t0)));
    QVERIFY(m.addGasRecord(1, 3, registroGas(105, 4, t0, QStringLiteral("0000000001"))));
    QVERIFY(m.addGasRecord(4, 2, registroGas(50, 1, t0, QStringLiteral("0000LOTE01"))));
    if (conPurga)
        QVERIFY(m.addGasRecord(5, 1, registroGas(20, 1, t0)));
}

QStringList resumenDe(const sim::DeviceModel& m)
{
    QStringList r = kResumenVacio;
    for (int op = 1; op <= 3; ++op)
        for (int alm = 1; alm <= 3; ++alm)
            r[4 * op + alm] = QString::number(m.gasLog(op, alm).size());
    return r;
}

// The whole log, pair by pair, to compare before and after a visit.
QList<std::vector<sim::GasRecord>> registroCompleto(const sim::DeviceModel& m)
{
    QList<std::vector<sim::GasRecord>> out;
    for (int op = 1; op <= 5; ++op)
        for (int alm = 1; alm <= 3; ++alm)
            if (sim::isLogPair(op, alm))
                out << m.gasLog(op, alm);
    return out;
}

int filasDeAplicaciones(db::Database& d)
{
    using testing::countRows;
    return countRows(d, QStringLiteral("DetalleDosis")) + countRows(d, QStringLiteral("DetalleLotes"))
        + countRows(d, QStringLiteral("DetalleIndividual"));
}

// The file takes its write lock at BEGIN IMMEDIATE; the server begins plainly.
const QString kBegin = corvan::testing::testEngine() == corvan::db::Engine::Server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE");
const QString kCommit = QStringLiteral("COMMIT");

} // namespace

class TestDescarga : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        CorvanCommForm::setClearingPause(1);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<db::Database>();
        QVERIFY(!testing::newCellar(*m_dir, *m_db).isEmpty());
        m_rig = std::make_unique<testing::SimRig>();
    }
    void cleanup()
    {
        m_rig.reset();
        m_db.reset();
        m_dir.reset();
    }

    void downloadStoresEveryRecordThenClears()
    {
        llenarEquipo(m_rig->model());
        const auto esperadas = filasEsperadas(m_rig->model(), 1);
        const QStringList resumen = resumenDe(m_rig->model());
        const QString captura = testing::picturePath(QStringLiteral("descarga-resumen"));
        QFile::remove(captura);

        Vigilante v(QStringLiteral("descarga-resumen"));
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QCOMPARE(v.eventos, (QStringList{QStringLiteral("caja: ") + kNotice, QStringLiteral("resumen")}));
        QCOMPARE(v.cajas.seen()[0].icon, QMessageBox::Information);
        QCOMPARE(v.cajas.seen()[0].title, QStringLiteral("Descarga Corvan"));
        QCOMPARE(v.tituloResumen, QStringLiteral("Descarga de Corvan"));
        QCOMPARE(v.resumen, resumen);
        QCOMPARE(ultimaDescarga(*m_db), 1);
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(esperadas));
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 1);
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT SerieCorvan FROM Equipos")), QStringLiteral("1000-01"));

        // The clearing of the whole log, kind 1, after the download; nothing afterwards.
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 1);
        const frame::Request& ultima = m_rig->link->sent().constLast();
        QCOMPARE(ultima.body, QByteArray("\x27\x01", 2));
        QCOMPARE(registrosEnEquipo(m_rig->model()), 0);
        QCOMPARE(m_rig->comm->CODIGO_ERROR(), error::None);
        QCOMPARE(v.rutaCaptura, captura);
        QVERIFY(QFile::exists(captura));
    }

    void aNewDeviceIsRegisteredOnceWithTheNotice()
    {
        {
            Vigilante primera;
            Descarga::abrir(nullptr, *m_rig->comm, *m_db);
            QCOMPARE(primera.cajas.texts(), QStringList{kNotice});
            QCOMPARE(primera.resumen, kResumenVacio);
        }

        Vigilante segunda;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        QCOMPARE(segunda.cajas.texts(), QStringList());
        QCOMPARE(segunda.resumenesVistos, 1);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 1);
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT count(DISTINCT ID_Equipo) FROM Descargas")),
                 QStringLiteral("1"));
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 2);
    }

    // What the device records while the download is read and stored is stored too, as one more
    // download, before the log is cleared: nothing the device recorded is erased unstored.
    void whatIsRecordedDuringTheDownloadIsStoredBeforeTheClearing()
    {
        llenarEquipo(m_rig->model());
        const auto esperadas = filasEsperadas(m_rig->model(), 1);
        // While the first download is stored: one application of a lot, one of a barrel.
        sim::GasRecord lote;
        lote.dose = 42;
        lote.seconds = 800000000;
        lote.code = *sim::codeFromText(QStringLiteral("DURANTE001"));
        m_rig->link->addHook(finDeLaDescarga(), [&](const frame::Request&) {
            m_rig->model().addGasRecord(2, 2, lote);
            m_rig->model().addGasRecord(3, 3, lote);
        }, 1);

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 2);
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(esperadas));
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT count(*) FROM DetalleLotes WHERE ID_Descarga = 2 "
                                                       "AND Lote = 'DURANTE001'")),
                 QStringLiteral("1"));
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT count(*) FROM DetalleIndividual WHERE ID_Descarga = 2")),
                 QStringLiteral("1"));
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 1);
        QCOMPARE(registrosEnEquipo(m_rig->model()), 0);
        QCOMPARE(v.cajas.texts(), QStringList{kNotice});
    }

    // A device that never stops recording is never cleared: what was read is stored, and the
    // user is told to download again.
    void aDeviceThatKeepsRecordingIsNotCleared()
    {
        llenarEquipo(m_rig->model(), false);
        sim::RequestMatch cabecera;
        cabecera.command = command::GasHeader;
        cabecera.mode = 1;
        cabecera.storage = 1;
        m_rig->link->addHook(cabecera, [&](const frame::Request&) {
            sim::GasRecord r;
            r.dose = 15;
            r.seconds = 800000000;
            m_rig->model().addGasRecord(1, 1, r);
        });

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 1 + download::kRondasNuevos);
        QCOMPARE(v.cajas.seen().constLast().icon, QMessageBox::Warning);
        QCOMPARE(v.cajas.seen().constLast().text,
                 QStringLiteral("El equipo ha seguido registrando durante la descarga: no se ha borrado; descárguelo de nuevo"));
        QCOMPARE(v.resumenesVistos, 1);
    }

    // The device falls silent once the download is stored: the download stays stored, the log
    // is not cleared, and the user is not told that nothing was stored.
    void aDeviceSilentAfterTheStoreIsNotCleared()
    {
        llenarEquipo(m_rig->model(), false);
        // The second time pair (1, 1)'s header is asked is the look after the store.
        sim::RequestMatch cabecera;
        cabecera.command = command::GasHeader;
        cabecera.mode = 1;
        cabecera.storage = 1;
        int vistas = 0;
        m_rig->link->addHook(cabecera, [&](const frame::Request&) {
            if (++vistas != 2)
                return;
            sim::FaultRule regla;
            regla.kind = sim::FaultKind::NoAnswer;
            regla.times = sim::kAlways;
            m_rig->link->faults().add(regla);
        });

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 1);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        const QString aviso = v.cajas.seen().constLast().text;
        QVERIFY2(aviso.startsWith(QStringLiteral("Los registros descargados se han guardado, pero no se ha podido comprobar")),
                 qPrintable(aviso));
        QVERIFY(!aviso.contains(QStringLiteral("No se ha guardado ningún registro")));
    }

    // Another device answers between the question and the fetch: nothing is read from it.
    void anotherDeviceBeforeTheFetchStopsTheDownload()
    {
        llenarEquipo(m_rig->model());
        Vigilante v;
        // The device is swapped while the user reads the notice of a new device.
        v.cajas.onBox = [&](QMessageBox&, const testing::SeenBox&) {
            m_rig->model().setIdentity(sim::DeviceModel::Identity{2, 0, 0, 0, 0, 2});
        };
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QCOMPARE(m_rig->sentCount(command::GasRecord), 0);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QVERIFY2(v.cajas.seen().constLast().text.contains(QStringLiteral("era 1000-01 y ahora es 2000-02")),
                 qPrintable(v.cajas.seen().constLast().text));
    }

    void anEmptyLogStillAddsItsDownload()
    {
        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        QCOMPARE(v.resumen, kResumenVacio);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 1);
        QCOMPARE(filasDeAplicaciones(*m_db), 0);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 1);
        QCOMPARE(m_rig->sentCount(command::GasRecord), 0);
    }

    // The import is guarded by a copy of the cellar as it was just before it.
    void aCopyComesBeforeTheImport()
    {
        if (testing::testEngine() == db::Engine::Server)
            QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
        {
            Vigilante v;
            Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        }
        llenarEquipo(m_rig->model());
        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        QCOMPARE(v.resumenesVistos, 1);

        const QList<backup::Copia> copias = backup::listarCopias(m_dir->path() + QStringLiteral("/copias/"));
        QCOMPARE(copias.size(), 2);
        QCOMPARE(copias[0].motivo, backup::Motivo::Importacion);
        QCOMPARE(copias[0].accion, QStringLiteral("Descarga Corvan"));
        // The newest copy holds the first download and none of the second's rows.
        QCOMPARE(copias[0].contenido.descargas, 1);
        QCOMPARE(copias[0].contenido.aplicaciones, 0);
        QCOMPARE(copias[1].contenido.descargas, 0);
    }

    // A copy that cannot be made stops the download before anything is stored: the device
    // keeps its whole log.
    void aCopyThatCannotBeMadeStoresAndClearsNothing()
    {
        if (testing::testEngine() == db::Engine::Server)
            QSKIP("a cellar on a server is backed up by the server (tested with the copies window)");
        llenarEquipo(m_rig->model());
        const auto antes = registroCompleto(m_rig->model());
        QFile estorbo(m_dir->path() + QStringLiteral("/archivo"));
        QVERIFY(estorbo.open(QIODevice::WriteOnly));
        corvan::settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Copias"),
                                                     estorbo.fileName() + QStringLiteral("/copias"));

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        corvan::settings::corvanSettings()->remove(QStringLiteral("BaseDatos/Copias"));

        // The notice of a new device, then the copy's failure: both before the log is read.
        QCOMPARE(v.cajas.seen().size(), 2);
        QCOMPARE(v.cajas.seen()[0].text, kNotice);
        QCOMPARE(v.cajas.seen()[1].icon, QMessageBox::Critical);
        QCOMPARE(v.cajas.seen()[1].title, QStringLiteral("Descarga Corvan"));
        QVERIFY2(v.cajas.seen()[1].text.startsWith(QStringLiteral("No se ha podido hacer la copia de seguridad")),
                 qPrintable(v.cajas.seen()[1].text));
        QVERIFY(v.cajas.seen()[1].text.contains(QStringLiteral("el equipo Corvan conserva todos sus registros")));
        QCOMPARE(m_rig->sentCount(command::GasRecord), 0); // the log was never read
        QCOMPARE(v.resumenesVistos, 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QVERIFY(registroCompleto(m_rig->model()) == antes);
    }

    // The download itself stops: the library's error in the download's own box.
    void aStoppedDownloadStoresAndClearsNothing_data()
    {
        QTest::addColumn<bool>("cancelar");   // false: the device stops answering that record
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("alm");
        QTest::addColumn<int>("registro");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("fallo");       // the fault that strikes, when not cancelling
        QTest::addColumn<int>("respuesta");   // the answer code it strikes: a record or a header
        const QString cancelado = QStringLiteral("Error durante la descarga. Operación cancelada por el usuario.");
        const QString datos = QStringLiteral("Error durante la descarga. Error en los datos recibidos.");
        // A download that ends without an error code: the device answered something else.
        const QString inesperada = QStringLiteral(
            "Error durante la descarga. Corvan no ha respondido como se esperaba. "
            "No se ha guardado ningún registro de esta descarga y el equipo Corvan conserva todos "
            "sus registros: puede volver a descargarlo.");
        const int perdida = int(sim::FaultKind::NoAnswer);
        const int registro = command::GasRecord;
        const int cabecera = command::GasHeader;
        QTest::newRow("cancel at the first record") << true << 1 << 1 << 0 << cancelado << perdida << registro;
        QTest::newRow("cancel past record 101") << true << 2 << 2 << 120 << cancelado << perdida << registro;
        QTest::newRow("cancel in purge") << true << 5 << 1 << 0 << cancelado << perdida << registro;
        QTest::newRow("link fails at the first record") << false << 1 << 1 << 0 << datos << perdida << registro;
        QTest::newRow("link fails past record 101") << false << 2 << 2 << 120 << datos << perdida << registro;
        QTest::newRow("link fails in a mode not kept") << false << 4 << 2 << 0 << datos << perdida << registro;
        QTest::newRow("header answered with another code")
            << false << 1 << 2 << -1 << inesperada << int(sim::FaultKind::WrongCode) << cabecera;
        QTest::newRow("header answered for another pair")
            << false << 2 << 3 << -1 << inesperada << int(sim::FaultKind::WrongPair) << cabecera;
        QTest::newRow("header refused")
            << false << 3 << 1 << -1 << inesperada << -int(sim::FaultKind::WrongCode) << cabecera;
    }
    void aStoppedDownloadStoresAndClearsNothing()
    {
        QFETCH(bool, cancelar);
        QFETCH(int, op);
        QFETCH(int, alm);
        QFETCH(int, registro);
        QFETCH(QString, texto);
        QFETCH(int, fallo);
        QFETCH(int, respuesta);
        llenarEquipo(m_rig->model());
        const auto antes = registroCompleto(m_rig->model());
        sim::RequestMatch donde;
        donde.command = std::uint8_t(respuesta);
        donde.mode = std::uint8_t(op);
        donde.storage = std::uint8_t(alm);
        if (registro >= 0)
            donde.record = registro;
        if (cancelar) {
            m_rig->link->addHook(donde, [](const frame::Request&) { testing::SimRig::cancelButton()->click(); }, 1);
        } else {
            sim::FaultRule regla;
            regla.kind = sim::FaultKind(std::abs(fallo));
            if (fallo < 0)
                regla.code = 127;   // the refusal: code 127 naming the refused command
            regla.where = donde;
            regla.times = sim::kAlways;
            m_rig->link->faults().add(regla);
        }

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        // The device is new: the notice comes before the log is read, then the failure.
        QCOMPARE(v.cajas.texts(), (QStringList{kNotice, texto}));
        QCOMPARE(v.cajas.seen()[1].icon, QMessageBox::NoIcon);
        QCOMPARE(v.cajas.seen()[1].title, QString());
        QCOMPARE(v.resumenesVistos, 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 0);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QVERIFY(registroCompleto(m_rig->model()) == antes);
    }

    // The download came over, and something after it stops the visit before the commit.
    void aFailureBeforeTheCommitStoresAndClearsNothing_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("causa");
        QTest::newRow("database fails at BEGIN") << "begin" << "disk I/O error";
        QTest::newRow("database fails in the middle of the rows") << "fila" << "disk I/O error";
        QTest::newRow("database fails at COMMIT") << "commit" << "disk I/O error";
        QTest::newRow("count beyond the log") << "total" << "1002 registros en Barrica Llena / Dosis";
        QTest::newRow("record text unreadable") << "texto" << "registro 130 de Barrica Vacia / Lotes";
    }
    void aFailureBeforeTheCommitStoresAndClearsNothing()
    {
        QFETCH(QString, caso);
        QFETCH(QString, causa);
        llenarEquipo(m_rig->model(), false);
        const auto antes = registroCompleto(m_rig->model());
        const int pasosDeFilas = sentenciasDeFilas(filasEsperadas(m_rig->model(), 0));
        // The row statement in the middle of them (on a server, where one stores all, that one).
        const int filaDelMedio = std::max(1, pasosDeFilas / 2);
        // The database cases aim the fault at the statement they name, found by its text as it
        // comes, and keep the text of every statement stepped from the end of the download on.
        QStringList sentencias;
        std::int64_t pasoFallido = 0;
        const auto fallarEn = [&](std::function<bool(const QString&)> objetivo) {
            m_db->watchSteps([&, objetivo](std::int64_t paso, const QString& sql) {
                sentencias << sql;
                if (pasoFallido == 0 && objetivo(sql)) {
                    pasoFallido = paso;
                    m_db->failStepAfter(1);
                }
            });
        };
        int filasVistas = 0;
        m_rig->link->addHook(finDeLaDescarga(), [&](const frame::Request&) {
            if (caso == QLatin1String("begin"))
                fallarEn([](const QString& sql) { return sql == kBegin; });
            else if (caso == QLatin1String("fila"))
                fallarEn([&](const QString& sql) { return esFilaDeAplicacion(sql) && ++filasVistas == filaDelMedio; });
            else if (caso == QLatin1String("commit"))
                fallarEn([](const QString& sql) { return sql == kCommit; });
            else if (caso == QLatin1String("total"))
                state().gasHeaders[0][0].count = kRegistrosPorPar + 1;
            else if (caso == QLatin1String("texto"))
                state().gasRecord(2, 2, 130 - 1).reloj = QDateTime();
        }, 1);
        // The record whose clock the library lost is the last of its pair.
        QCOMPARE(m_rig->model().gasLog(2, 2).size(), std::size_t(130));

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        m_db->watchSteps({});
        m_db->clearFault();

        if (caso == QLatin1String("begin") || caso == QLatin1String("fila") || caso == QLatin1String("commit")) {
            // The fault hit the statement the case names, the import got as far as the case says,
            // and the window stepped nothing after the failure.
            QVERIFY2(pasoFallido > 0, qPrintable(sentencias.join(QLatin1Char('\n'))));
            // On a server a failed COMMIT is followed by the look-up of the download's identifier
            // (it may have been stored), which finds nothing.
            const bool buscaTrasCommit = caso == QLatin1String("commit")
                && corvan::testing::testEngine() == corvan::db::Engine::Server;
            QCOMPARE(m_db->stepCount(), pasoFallido + (buscaTrasCommit ? 1 : 0));
            QVERIFY2(m_db->lastError().text.contains(QStringLiteral("injected")),
                     qPrintable(m_db->lastError().toString()));
            const qsizetype filasPasadas = std::count_if(sentencias.cbegin(), sentencias.cend(), esFilaDeAplicacion);
            if (caso == QLatin1String("begin")) {
                QCOMPARE(sentencias.constLast(), kBegin);
                QCOMPARE(filasPasadas, 0);
            } else if (caso == QLatin1String("fila")) {
                QVERIFY(sentencias.contains(kBegin));
                QVERIFY(esFilaDeAplicacion(sentencias.constLast()));
                QCOMPARE(filasPasadas, filaDelMedio);
            } else {
                QCOMPARE(sentencias.at(sentencias.size() - (buscaTrasCommit ? 2 : 1)), kCommit);
                QCOMPARE(filasPasadas, pasosDeFilas);
            }
        }

        const testing::SeenBox& ultima = v.cajas.seen().constLast();
        QCOMPARE(ultima.icon, QMessageBox::Critical);
        QCOMPARE(ultima.title, QStringLiteral("Descarga Corvan"));
        QVERIFY2(ultima.text.contains(causa), qPrintable(ultima.text));
        QVERIFY2(ultima.text.contains(QStringLiteral("el equipo Corvan conserva todos sus registros")),
                 qPrintable(ultima.text));
        QCOMPARE(v.resumenesVistos, 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(filasDeAplicaciones(*m_db), 0);
        QVERIFY(!m_db->inTransaction());
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QVERIFY(registroCompleto(m_rig->model()) == antes);
    }

    // The server lost while the download's COMMIT is on its way: the PC cannot ask whether it was
    // stored, so the box says that it is not known (never that nothing was stored), and the
    // device is not cleared.
    void aServerLostAtTheCommitIsToldAsNotKnown()
    {
        if (testing::testEngine() != db::Engine::Server)
            QSKIP("the file always answers its COMMIT");
        llenarEquipo(m_rig->model(), false);
        const auto antes = registroCompleto(m_rig->model());
        m_rig->link->addHook(finDeLaDescarga(), [&](const frame::Request&) {
            m_db->watchSteps([&](std::int64_t, const QString& sql) {
                if (sql == kCommit) {
                    m_db->watchSteps({});
                    testing::testServer().stop();
                }
            });
        }, 1);
        Vigilante v;
        v.cajas.pictureEach(QStringLiteral("descarga-servidor-perdido"));
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        QVERIFY(testing::testServer().start());

        QVERIFY(!v.cajas.seen().isEmpty());
        const testing::SeenBox& ultima = v.cajas.seen().constLast();
        QCOMPARE(ultima.icon, QMessageBox::Critical);
        QCOMPARE(ultima.title, QStringLiteral("Descarga Corvan"));
        QVERIFY2(ultima.text.startsWith(QStringLiteral("No se sabe si la descarga se ha guardado.")), qPrintable(ultima.text));
        QVERIFY2(ultima.text.contains(QStringLiteral("El equipo Corvan conserva todos sus registros")), qPrintable(ultima.text));
        QVERIFY2(!ultima.text.contains(QStringLiteral("No se ha guardado ningún registro")), qPrintable(ultima.text));
        QCOMPARE(v.resumenesVistos, 0);
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QVERIFY(registroCompleto(m_rig->model()) == antes);
    }

    // A cellar that cannot grow (its page count capped where it stands, as a full disk caps
    // it): the import fails in the box, nothing of it is stored and no clearing is sent.
    void aFullCellarStoresAndClearsNothing()
    {
        if (testing::testEngine() == db::Engine::Server)
            QSKIP("the file's page cap; a full disk on a server is the server's (SQLSTATE 53100, tested in the error texts)");
        sim::DeviceModel& modelo = m_rig->model();
        for (int i = 0; i < 1000; ++i)
            QVERIFY(modelo.addGasRecord(2, 2, registroGas(std::uint8_t(i), i % 16,
                                                          momento(2012, 1, 1, 0, 0, 0).addSecs(i),
                                                          QStringLiteral("LLENO%1").arg(i))));
        const auto antes = registroCompleto(modelo);
        const QString paginas = testing::scalar(*m_db, QStringLiteral("PRAGMA page_count"));
        QVERIFY(!paginas.isEmpty());
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("PRAGMA max_page_count = ") + paginas), paginas);

        Vigilante v;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);

        QVERIFY(!v.cajas.seen().isEmpty());
        const QString texto = v.cajas.seen().last().text;
        QVERIFY2(texto.contains(QStringLiteral("full")), qPrintable(texto));
        QVERIFY2(texto.contains(QStringLiteral("el equipo Corvan conserva todos sus registros")),
                 qPrintable(texto));
        QCOMPARE(v.resumenesVistos, 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 0);
        QCOMPARE(filasDeAplicaciones(*m_db), 0);
        QVERIFY(!m_db->inTransaction());
        QCOMPARE(m_rig->sentCount(command::ClearGasLog), 0);
        QVERIFY(registroCompleto(modelo) == antes);
    }

    // The download is stored, the clearing is not confirmed: the summary still shows and a box
    // says what it means. A device that did not clear keeps its log, and the next download
    // stores the same applications again under a new download.
    void aFailedClearingIsTold_data()
    {
        QTest::addColumn<int>("fallo");
        QTest::addColumn<bool>("conserva");   // the device still holds its log afterwards
        QTest::newRow("device gone before clearing") << int(sim::FaultKind::Disconnect) << true;
        QTest::newRow("answer lost after clearing") << int(sim::FaultKind::NoAnswer) << false;
        QTest::newRow("answer garbled after clearing") << int(sim::FaultKind::Corrupt) << false;
    }
    void aFailedClearingIsTold()
    {
        QFETCH(int, fallo);
        QFETCH(bool, conserva);
        llenarEquipo(m_rig->model());
        const auto antes = registroCompleto(m_rig->model());
        const QStringList resumen = resumenDe(m_rig->model());
        const auto esperadas = filasEsperadas(m_rig->model(), 1);
        sim::FaultRule regla;
        regla.kind = sim::FaultKind(fallo);
        regla.where.command = command::ClearGasLog;
        m_rig->link->faults().add(regla);

        {
            Vigilante v;
            Descarga::abrir(nullptr, *m_rig->comm, *m_db);

            QCOMPARE(v.resumenesVistos, 1);
            QCOMPARE(v.resumen, resumen);
            QCOMPARE(v.cajas.seen().size(), 2);
            QCOMPARE(v.cajas.seen()[0].text, kNotice);
            QCOMPARE(v.cajas.seen()[1].icon, QMessageBox::Warning);
            QCOMPARE(v.cajas.seen()[1].title, QStringLiteral("Descarga Corvan"));
            QVERIFY2(v.cajas.seen()[1].text.contains(QStringLiteral("la próxima descarga no los guardará de nuevo")),
                     qPrintable(v.cajas.seen()[1].text));
        }
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(esperadas));
        // The failure's error was read, so the main window's next detection is a real one.
        QCOMPARE(m_rig->comm->CODIGO_ERROR(), error::None);
        QCOMPARE(registroCompleto(m_rig->model()) == antes, conserva);
        if (!conserva) {
            // The device did erase its log: the next download finds a log that does not begin
            // with what was stored, stores it whole and says so; then the marks are gone.
            m_rig->link->faults().clear();
            sim::GasRecord nuevo;
            nuevo.dose = 33;
            nuevo.seconds = 800000000;
            QVERIFY(m_rig->model().addGasRecord(1, 1, nuevo));
            Vigilante otra;
            Descarga::abrir(nullptr, *m_rig->comm, *m_db);
            QCOMPARE(otra.cajas.texts().size(), 1);
            QVERIFY2(otra.cajas.texts().first().contains(QStringLiteral("ya no empieza por lo que guardó")),
                     qPrintable(otra.cajas.texts().first()));
            QCOMPARE(ultimaDescarga(*m_db), 2);
            QCOMPARE(filasGuardadas(*m_db, 2).size(), 1);
            QCOMPARE(registrosEnEquipo(m_rig->model()), 0);
            QCOMPARE(testing::countRows(*m_db, QStringLiteral("DescargasSinBorrar")), 0);
            return;
        }

        // The next download finds the log it stored and not cleared: it stores none of it again,
        // only what the device recorded since (here one application), and clears.
        m_rig->device->reconnect();
        sim::GasRecord despues;
        despues.dose = 77;
        despues.seconds = 800000000;
        QVERIFY(m_rig->model().addGasRecord(1, 1, despues));
        Vigilante otra;
        Descarga::abrir(nullptr, *m_rig->comm, *m_db);
        QCOMPARE(otra.cajas.texts(), QStringList());
        QCOMPARE(ultimaDescarga(*m_db), 2);
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(esperadas));
        QCOMPARE(filasGuardadas(*m_db, 2).size(), 1);
        QCOMPARE(filasGuardadas(*m_db, 2).first().dosis, 7.7f);
        QCOMPARE(registrosEnEquipo(m_rig->model()), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("DescargasSinBorrar")), 0);
    }

private:
    testing::IsolatedSettings m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<testing::SimRig> m_rig;
};

QTEST_MAIN(TestDescarga)
#include "tst_descarga.moc"
