// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads of a device that goes on recording while it is connected (corvan-sim recording 600
// applications a minute, over a pseudo-terminal): through the window, with the notice of a new
// device left open for seconds; through corvan-descarga's run in this process, with a short
// clearing pause; and once through the program corvan-descarga itself, with the real pause. At
// the end every application the device recorded is accounted for, to the application: stored
// once, still on the device, or recorded after its pair's last header answer (the clearing's
// window, which corvan-sim writes down in its ledger).
#include "CellarFixture.h"
#include "IsolatedSettings.h"
#include "PruebaDescarga.h"
#include "SimProcess.h"

#include "cli/descarga/HerramientaDescarga.h"
#include "download/Descarga.h"
#include "progress/CorvanCommForm.h"
#include "ajustes/Ajustes.h"
#include "sim/DeviceState.h"
#include "sim/DeviceText.h"
#include "sim/VirtualDevice.h"

#include <corvan/CorvanComm.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace corvan;

namespace {

// How long before the clearing request an application erased unseen may have been recorded: the
// last look at the nine headers and the clearing's start take well under this.
constexpr qint64 kVentanaMaximaMs = 2000;

// One device row as the cellar would store it, in a comparable form.
QStringList filas(const sim::DeviceModel& modelo)
{
    QStringList out = testing::describir(testing::filasEsperadas(modelo, 0));
    out.sort();
    return out;
}

} // namespace

class TstRegistrando : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }

    void nothingRecordedDuringADownloadIsLost()
    {
        testing::IsolatedSettings ajustes;
        QVERIFY(ajustes.valid());
        QTemporaryDir dir;
        {
            db::Database base;
            QVERIFY(!testing::newCellar(dir, base).isEmpty());
        }
        {
            QSettings archivo(corvan::settingsFile(), QSettings::IniFormat);
            archivo.setValue(QLatin1String(corvan::ajustes::kCarpetaDatos), dir.path());
        }
        const QString libro = dir.filePath(QStringLiteral("libro.jsonl"));
        const QString estado = dir.filePath(QStringLiteral("equipo.json"));
        testing::SimProcess sim;
        const QByteArray escenario = QJsonDocument(QJsonObject{{QStringLiteral("identity"), QStringLiteral("4711-08")},
                                                               {QStringLiteral("clock"), QStringLiteral("2026-10-05 09:00:00")}})
                                         .toJson();
        QVERIFY2(sim.start(escenario, {QStringLiteral("--nuevos-por-minuto"), QStringLiteral("600"),
                                       QStringLiteral("--libro"), libro, QStringLiteral("--estado"), estado}),
                 qPrintable(sim.errorText()));
        sim.configurePort();
        QTest::qWait(1500); // something in the log before the first download

        // The window, with the notice of a new device left open while the device records.
        {
            db::Database base;
            QVERIFY(testing::openTestCellar(base, dir.filePath(QStringLiteral("Corvan.db"))));
            CorvanComm corvan;
            testing::Vigilante v;
            v.cajas.onBox = [](QMessageBox&, const testing::SeenBox& caja) {
                if (caja.text.contains(QStringLiteral("no está registrado")))
                    QTest::qWait(3000);
            };
            download::Descarga::abrir(nullptr, corvan, base);
            QCOMPARE(v.resumenesVistos, 1);
        }
        // corvan-descarga's run, twice, and the program itself with the device's real pause.
        for (int i = 0; i < 2; ++i) {
            QTest::qWait(500);
            QString salida, error;
            const cli::Salidas salidas{[&](const QString& t) { salida += t; }, [&](const QString& t) { error += t; },
                                       false};
            const int estadoSalida = cli::ejecutarDescarga({}, salidas);
            QVERIFY2(estadoSalida == 0 || estadoSalida == 1, qPrintable(error));
        }
        // A new link object lets the port go, for the program to open it.
        { CorvanComm suelta; }
        QProcess programa;
        programa.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvan-descarga")));
        QVERIFY(programa.waitForFinished(60000));
        QVERIFY2(programa.exitCode() == 0 || programa.exitCode() == 1, programa.readAllStandardError().constData());
        sim.stop();

        // What the device recorded, and what a clearing erased after its pair's last header.
        sim::DeviceModel registradas, ventana;
        QFile lineas(libro);
        QVERIFY(lineas.open(QIODevice::ReadOnly));
        while (!lineas.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(lineas.readLine()).object();
            sim::GasRecord r;
            r.dose = std::uint8_t(o.value(QStringLiteral("dose")).toInt());
            r.operatorNumber = std::uint8_t(o.value(QStringLiteral("operator")).toInt());
            r.seconds = std::uint32_t(o.value(QStringLiteral("seconds")).toInteger());
            r.code = sim::codeFromText(o.value(QStringLiteral("code")).toString()).value_or(sim::blankCode());
            const bool registrada = o.value(QStringLiteral("event")).toString() == QLatin1String("recorded");
            sim::DeviceModel& destino = registrada ? registradas : ventana;
            // Between the last look at the headers and the clearing request nothing waits: what
            // is recorded unseen was recorded right before it (a wait, say for the new device's
            // notice, would lose what the device recorded during it).
            if (!registrada)
                QVERIFY2(o.value(QStringLiteral("msBeforeClearing")).toInteger() < kVentanaMaximaMs,
                         qPrintable(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
            QVERIFY(destino.addGasRecord(o.value(QStringLiteral("mode")).toInt(), o.value(QStringLiteral("storage")).toInt(), r));
        }
        sim::VirtualDevice despues;
        QString problema;
        QVERIFY2(sim::loadStateFile(estado, despues, problema), qPrintable(problema));

        db::Database base;
        QVERIFY(testing::openTestCellar(base, dir.filePath(QStringLiteral("Corvan.db"))));
        QList<db::Aplicacion> guardadas;
        for (int id = 1, n = testing::countRows(base, QStringLiteral("Descargas")); id <= n; ++id)
            guardadas += testing::filasGuardadas(base, id);
        for (db::Aplicacion& a : guardadas)
            a.idDescarga = 0;
        QStringList cuentas = testing::describir(guardadas) + filas(despues.model()) + filas(ventana);
        cuentas.sort();
        const QStringList todas = filas(registradas);
        QVERIFY2(todas.size() > 40, "the device recorded while it was downloaded");
        QCOMPARE(cuentas.size(), todas.size());
        QCOMPARE(cuentas, todas);
    }
};

QTEST_MAIN(TstRegistrando)
#include "tst_registrando.moc"
