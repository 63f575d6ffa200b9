// SPDX-License-Identifier: GPL-3.0-or-later
// A restore and a download at the same time, each cellar with its own corvan-sim on a
// pseudo-terminal and the real corvan-descarga: this process plays the program, holding the
// cellar's lock as the program does, and restores a copy at many moments of the download.
// Whatever the moment, a download the tool reported stored is in the restored cellar or in the
// copy made just before the restore, and the cellar opens and is sound.
#include "CellarFixture.h"
#include "SimProcess.h"

#include "backup/Copias.h"
#include "db/BloqueoBodega.h"
#include "db/ConsultasCopias.h"
#include "exchange/LinkSettings.h"
#include "ajustes/Ajustes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace corvan;

namespace {

// Twelve applications in the three pairs the cellar keeps of barrels and vats.
QByteArray escenario(const QString& identidad)
{
    QJsonObject log;
    for (const char* par : {"1,1", "1,2", "3,3"}) {
        QJsonArray registros;
        for (int i = 0; i < 4; ++i) {
            QJsonObject r{{QStringLiteral("dose"), par[0] == '3' ? QStringLiteral("120") : QStringLiteral("10.5")},
                          {QStringLiteral("operator"), i + 1},
                          {QStringLiteral("time"), QStringLiteral("2026-10-05 07:3%1:00").arg(i)}};
            if (QLatin1String(par) != QLatin1String("1,1"))
                r.insert(QStringLiteral("code"), QStringLiteral("C%1").arg(i));
            registros.append(r);
        }
        log.insert(QString::fromLatin1(par), registros);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("identity"), identidad},
                                     {QStringLiteral("clock"), QStringLiteral("2026-10-05 09:00:00")},
                                     {QStringLiteral("gasLog"), log}})
        .toJson();
}

// The applications a cellar holds of one download.
int aplicacionesDe(db::Database& base, qint64 idDescarga)
{
    int n = 0;
    for (const char* tabla : {"DetalleDosis", "DetalleLotes", "DetalleIndividual"})
        n += testing::scalar(base, QStringLiteral("SELECT count(*) FROM %1 WHERE ID_Descarga = %2")
                                       .arg(QLatin1String(tabla))
                                       .arg(idDescarga))
                 .toInt();
    return n;
}

// One cellar with its device, its settings and a copy to restore; the tool started on it.
struct Puesto
{
    QTemporaryDir ajustes;
    QTemporaryDir datos;
    testing::SimProcess sim;
    QString bodega;
    backup::Opciones opciones;
    backup::Copia copia;
    QProcess descarga;

    bool preparar(int n, QString& problema)
    {
        bodega = datos.filePath(QStringLiteral("Corvan.db"));
        {
            db::Database base;
            if (testing::newCellar(datos, base).isEmpty()) {
                problema = QStringLiteral("no cellar");
                return false;
            }
            opciones.carpeta = datos.filePath(QStringLiteral("copias/"));
            opciones.clave = QString::fromLatin1(db::kDefaultKey);
            const backup::ResultadoCopia hecha = backup::hacerCopia(base, backup::Motivo::Diaria, QString(), opciones);
            if (!hecha.hecha) {
                problema = hecha.problema;
                return false;
            }
            copia = hecha.copia;
        }
        if (!sim.start(escenario(QStringLiteral("%1-07").arg(1000 + n)))) {
            problema = sim.errorText();
            return false;
        }
        QDir().mkpath(ajustes.filePath(QStringLiteral("Corvan")));
        QSettings archivo(ajustes.filePath(QStringLiteral("Corvan/Corvan.conf")), QSettings::IniFormat);
        archivo.setValue(QLatin1String(corvan::ajustes::kCarpetaDatos), datos.path());
        archivo.setValue(QLatin1String(settings::kPortKey), sim.portPath());
        archivo.sync();
        return true;
    }

    void empezar()
    {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("XDG_CONFIG_HOME"), ajustes.path());
        descarga.setProcessEnvironment(entorno);
        descarga.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvan-descarga")),
                       {QStringLiteral("--json")});
    }
};

} // namespace

class TestRestauracion : public QObject
{
    Q_OBJECT

private slots:
    void aRestoreNeverLosesAStoredDownload();
    void aDownloadWaitsForARestoreUnderWay();

private:
    testing::IsolatedSettings m_ajustes; // this process reads no user's settings
};

void TestRestauracion::aRestoreNeverLosesAStoredDownload()
{
    // Milliseconds after the tool starts: before it has the cellar, about when it takes it,
    // while it stores, and during the device's clearing pause.
    const std::vector<int> momentos{0, 40, 80, 150, 250, 400, 700, 1200, 2500};
    std::vector<std::unique_ptr<Puesto>> puestos;
    for (std::size_t i = 0; i < momentos.size(); ++i) {
        puestos.push_back(std::make_unique<Puesto>());
        QString problema;
        QVERIFY2(puestos.back()->preparar(int(i), problema), qPrintable(problema));
    }

    // This process is the program of every cellar: it holds each cellar's lock shared.
    std::vector<std::unique_ptr<db::BloqueoBodega>> programa;
    std::vector<std::unique_ptr<db::Database>> abiertas;
    for (const auto& p : puestos) {
        programa.push_back(std::make_unique<db::BloqueoBodega>(p->bodega));
        QVERIFY(programa.back()->tomar(0));
        abiertas.push_back(std::make_unique<db::Database>());
        QVERIFY(db::openCellar(*abiertas.back(), p->bodega, p->opciones.clave));
    }

    QElapsedTimer reloj;
    reloj.start();
    for (const auto& p : puestos)
        p->empezar();
    std::vector<bool> restaurada(puestos.size());
    std::vector<QString> motivo(puestos.size());
    for (std::size_t i = 0; i < puestos.size(); ++i) {
        while (reloj.elapsed() < momentos[i])
            QTest::qWait(5);
        db::DbError error;
        restaurada[i] = backup::restaurarCopia(*abiertas[i], puestos[i]->copia, puestos[i]->opciones, motivo[i], error);
    }

    int rechazadas = 0;
    for (std::size_t i = 0; i < puestos.size(); ++i) {
        Puesto& p = *puestos[i];
        QVERIFY2(p.descarga.waitForFinished(60000), "corvan-descarga did not end");
        const QByteArray salida = p.descarga.readAllStandardOutput();
        const QJsonObject resumen = QJsonDocument::fromJson(salida).object();
        const int estado = p.descarga.exitCode();
        const QString caso = QStringLiteral("restore at %1 ms: tool exit %2, restored %3 (%4)\n%5")
                                 .arg(momentos[i])
                                 .arg(estado)
                                 .arg(restaurada[i])
                                 .arg(motivo[i], QString::fromLocal8Bit(p.descarga.readAllStandardError()));
        if (!restaurada[i]) {
            QVERIFY2(motivo[i].contains(QStringLiteral("Corvan está descargando en este momento")), qPrintable(caso));
            ++rechazadas;
        }

        // The cellar is sound, and still open in the program.
        QVERIFY2(abiertas[i]->isOpen(), qPrintable(caso));
        QVERIFY2(db::comprobarIntegridad(*abiertas[i]), qPrintable(caso));
        if (estado != 0 && estado != 1)
            continue; // nothing stored: nothing to find
        const qint64 id = resumen.value(QStringLiteral("idDescarga")).toInteger();
        const int registros = resumen.value(QStringLiteral("registros")).toInt();
        QVERIFY2(id > 0 && registros == 12, qPrintable(caso));
        bool hallada = aplicacionesDe(*abiertas[i], id) == registros;
        for (const backup::Copia& antes : backup::listarCopias(p.opciones.carpeta)) {
            if (hallada || antes.motivo != backup::Motivo::Restauracion)
                continue;
            db::Database copia;
            QVERIFY(db::openCellar(copia, antes.ruta, p.opciones.clave));
            hallada = aplicacionesDe(copia, id) == registros;
        }
        QVERIFY2(hallada, qPrintable(QStringLiteral("a stored download was lost: ") + caso));
    }
    // The tool holds the cellar for its whole run (over ten seconds with the device's pause):
    // the later restores met it.
    QVERIFY(rechazadas > 0);
}

// While a restore holds the cellar, the tool waits for it and then stores into the restored
// cellar.
void TestRestauracion::aDownloadWaitsForARestoreUnderWay()
{
    Puesto p;
    QString problema;
    QVERIFY2(p.preparar(0, problema), qPrintable(problema));
    {
        db::BloqueoExclusivo restauracion(p.bodega);
        QVERIFY(restauracion.tomado());
        p.empezar();
        QVERIFY(!p.descarga.waitForFinished(1500));
        db::Database base;
        QVERIFY(db::openCellar(base, p.bodega, p.opciones.clave));
        QCOMPARE(testing::countRows(base, QStringLiteral("Descargas")), 0);
    }
    QVERIFY(p.descarga.waitForFinished(60000));
    QCOMPARE(p.descarga.exitCode(), 0);
    db::Database base;
    QVERIFY(db::openCellar(base, p.bodega, p.opciones.clave));
    QCOMPARE(testing::countRows(base, QStringLiteral("Descargas")), 1);
}

QTEST_GUILESS_MAIN(TestRestauracion)
#include "tst_restauracion.moc"
