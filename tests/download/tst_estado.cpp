// SPDX-License-Identifier: GPL-3.0-or-later
// The demo device keeps its state between runs of corvan-sim (--estado), as a real device does:
// a log cleared by a download stays cleared at the next run, and removing the state file starts
// afresh from the scenario. With --nuevos-por-minuto the device records new applications as
// time passes. The whole system: the download window, the real serial component, corvan-sim.
#include "CellarFixture.h"
#include "PruebaDescarga.h"

#include "download/Descarga.h"

#include "SimProcess.h"
#include "WidgetTestMain.h"
#include "progress/CorvanCommForm.h"

#include <corvan/CorvanComm.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

namespace {

QByteArray demo()
{
    QFile file(QStringLiteral(CORVAN_SIM_SCENARIOS "/demo.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int filasAplicadas(db::Database& baseDatos)
{
    return countRows(baseDatos, QStringLiteral("DetalleDosis")) + countRows(baseDatos, QStringLiteral("DetalleLotes"))
           + countRows(baseDatos, QStringLiteral("DetalleIndividual"));
}

// The nine count cells of the summary, added up.
int totalDelResumen(const QStringList& resumen)
{
    int total = 0;
    for (int fila = 1; fila < 4; ++fila) {
        for (int columna = 1; columna < 4; ++columna)
            total += resumen.value(fila * 4 + columna).toInt();
    }
    return total;
}

} // namespace

class TestEstado : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    db::Database m_db;
    QString m_estado;

    // One run of the device: starts corvan-sim, downloads once, stops it. Returns the
    // applications the download stored.
    int descargarEnUnaCorrida(const QStringList& argumentos)
    {
        SimProcess sim;
        if (!sim.start(demo(), argumentos)) {
            qWarning("corvan-sim: %s", qPrintable(sim.errorText()));
            return -1;
        }
        sim.configurePort();
        const int antes = filasAplicadas(m_db);
        {
            CorvanComm corvan;
            Vigilante v;
            Descarga::abrir(nullptr, corvan, m_db);
            if (v.resumenesVistos != 1)
                return -1;
            if (totalDelResumen(v.resumen) != filasAplicadas(m_db) - antes)
                return -1;
        }
        sim.stop();
        return filasAplicadas(m_db) - antes;
    }

private slots:
    void initTestCase()
    {
        CorvanCommForm::setClearingPause(1);
        QVERIFY(!demo().isEmpty());
        QVERIFY(!newCellar(m_dir, m_db).isEmpty());
        m_estado = m_dir.filePath(QStringLiteral("equipo.json"));
    }

    void aClearedLogStaysClearedAtTheNextRun()
    {
        const QStringList conEstado{QStringLiteral("--estado"), m_estado};
        const int primera = descargarEnUnaCorrida(conEstado);
        QVERIFY(primera > 0);
        QVERIFY(QFile::exists(m_estado));
        // The device was cleared by that download and kept its state while it was off.
        QCOMPARE(descargarEnUnaCorrida(conEstado), 0);

        // Without the file, the device starts from the scenario again.
        QVERIFY(QFile::remove(m_estado));
        QCOMPARE(descargarEnUnaCorrida(conEstado), primera);
        // Without --estado, every run starts from the scenario, as tests and benchmarks do.
        QCOMPARE(descargarEnUnaCorrida({}), primera);
        QCOMPARE(descargarEnUnaCorrida({}), primera);
    }

    void newApplicationsAsTimePasses()
    {
        QFile::remove(m_estado);
        const QStringList conEstado{QStringLiteral("--estado"), m_estado};
        QVERIFY(descargarEnUnaCorrida(conEstado) > 0);
        QCOMPARE(descargarEnUnaCorrida(conEstado), 0);

        // 600 a minute: one every 100 ms while the device runs.
        SimProcess sim;
        QVERIFY2(sim.start(demo(), conEstado + QStringList{QStringLiteral("--nuevos-por-minuto"),
                                                             QStringLiteral("600")}),
                 qPrintable(sim.errorText()));
        QTest::qWait(1500);
        sim.stop();
        const int nuevas = descargarEnUnaCorrida(conEstado);
        QVERIFY2(nuevas >= 5 && nuevas <= 40, qPrintable(QString::number(nuevas)));
        QCOMPARE(descargarEnUnaCorrida(conEstado), 0);
    }

    void aStateFileThatIsNotOneStopsTheSimulator()
    {
        QFile file(m_estado);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"device\": {\"identity\": \"12-34\"}, \"savedAt\": \"2026-01-01 00:00:00\"}");
        file.close();
        SimProcess sim;
        QVERIFY(!sim.start(demo(), {QStringLiteral("--estado"), m_estado}));
        QVERIFY2(sim.errorText().contains(QStringLiteral("identity")), qPrintable(sim.errorText()));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestEstado)
#include "tst_estado.moc"
