// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system: a device played by corvan-sim on a pseudo-terminal, downloaded from the main
// menu by the real download window and serial component. Before the download nothing is due
// (a barrel and a lot never treated); after it the main window's notice counts the empty barrel
// and the lot, and the register report lists what the device brought.
#include "PruebaSulfitado.h"

#include "PruebaDescarga.h"
#include "SimProcess.h"
#include "WidgetTestMain.h"
#include "Wiring.h"
#include "progress/CorvanCommForm.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"
#include "sulfitado/InformeSulfitado.h"

#include <corvan/CorvanComm.h>

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace corvan;
using namespace corvan::testing;

namespace {

// A day before today, at 10:00:00, as the device's log writes it.
QString haceDias(int dias)
{
    return QDate::currentDate().addDays(-dias).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00");
}

QJsonObject registro(const char* dosis, int operador, const QString& hora, const char* codigo)
{
    return {{QStringLiteral("dose"), QString::fromLatin1(dosis)},
            {QStringLiteral("operator"), operador},
            {QStringLiteral("time"), hora},
            {QStringLiteral("code"), QString::fromLatin1(codigo)}};
}

} // namespace

class TestSistemaSulfitado : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }
    void cleanup() { shell::olvidarVentanas(); }

    void descargaYAviso()
    {
        QJsonObject log;
        // The barrel empty for 40 days, the lot full for 70: both past 30 and 60.
        log.insert(QStringLiteral("2,3"), QJsonArray{registro("07.0", 2, haceDias(40), "0000000001")});
        log.insert(QStringLiteral("1,2"), QJsonArray{registro("12.5", 3, haceDias(70), "00000TINTO")});
        const QJsonObject escenario{{QStringLiteral("identity"), QStringLiteral("2024-07")}, {QStringLiteral("gasLog"), log}};
        SimProcess sim;
        QVERIFY2(sim.start(QJsonDocument(escenario).toJson()), qPrintable(sim.errorText()));
        sim.configurePort();

        QTemporaryDir dir;
        db::Database base;
        QVERIFY(!newCellar(dir, base).isEmpty());
        std::int64_t id = 0;
        QVERIFY(db::insertBarrica(base, QStringLiteral("0000000001"), id));
        QVERIFY(db::insertLote(base, QStringLiteral("00000TINTO"), 20, id));

        CorvanComm corvan;
        registrarVentanas(base, corvan);
        shell::Principal principal(corvan);
        principal.cargar();
        QCOMPARE(principal.findChild<QLabel*>(QStringLiteral("Panel1"))->text(), QStringLiteral("Corvan: 2024-07"));
        auto* panel = principal.findChild<QPushButton*>(QStringLiteral("PanelPendientes"));
        // Never treated: listed, not counted.
        QVERIFY(panel->text().isEmpty());
        QVERIFY(panel->isHidden());

        {
            Vigilante v;
            principal.findChild<QAction*>(QStringLiteral("mnu_descargar"))->trigger();
            QCOMPARE(v.resumenesVistos, 1);
        }
        QCOMPARE(panel->text(), QStringLiteral("1 barricas vacías y 1 lotes pendientes de sulfitar"));
        QVERIFY(!panel->isHidden());

        QTemporaryDir salida;
        const QString pdf = QDir(salida.path()).filePath(QStringLiteral("informe.pdf"));
        const QDate hoy = QDate::currentDate();
        const auto r = sulfitado::escribirPdf(base, {hoy.addDays(-80), hoy, {1, 2, 3}},
                                              QDateTime(hoy, QTime(12, 0), Qt::UTC), pdf);
        QVERIFY2(r.hecho, qPrintable(r.mensaje));
        QCOMPARE(r.aplicaciones, 2);
        const QStringList texto = textoPdf(pdf);
        QVERIFY(texto.contains(QStringLiteral("Lote 00000TINTO")));
        QVERIFY(texto.contains(QStringLiteral("Barrica 0000000001")));
        QVERIFY(texto.contains(QStringLiteral("Total Barricas vacías: 1 aplicación, 7 g")));
        QVERIFY(texto.contains(QStringLiteral("Total Barricas llenas: 1 aplicación, 12.5 g")));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestSistemaSulfitado)
#include "tst_sistema.moc"
