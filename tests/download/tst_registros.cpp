// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a download's records out of the library into the staged list: the conversions of the
// library's texts (whatever the regional settings), every counted record read whatever its
// number, and the stops on a count or a text that cannot be read.
#include "PruebaDescarga.h"

#include "download/RegistrosDescarga.h"

#include "../progress/SimRig.h"
#include "SimProcess.h"

#include <QLocale>
#include <ctime>
#include <QtTest>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

class TestRegistros : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A Spanish machine: decimals written with a comma, clocks that jump an hour in spring.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        qputenv("TZ", "Europe/Madrid");
        tzset();
        CorvanCommForm::setClearingPause(1);
    }

    void dosis_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valida");
        QTest::addColumn<float>("gramos");
        QTest::newRow("barrel tenths") << 1 << "12.5" << true << 12.5f;
        QTest::newRow("empty barrel lowest") << 2 << "00.0" << true << 0.0f;
        QTest::newRow("highest tenths") << 1 << "25.5" << true << 25.5f;
        QTest::newRow("vat three digits") << 3 << "180" << true << 180.0f;
        QTest::newRow("vat highest") << 3 << "255" << true << 255.0f;
        QTest::newRow("vat zero") << 3 << "000" << true << 0.0f;
        QTest::newRow("comma refused") << 1 << "12,5" << false << 0.0f;
        QTest::newRow("tenths form in vat") << 3 << "12.5" << false << 0.0f;
        QTest::newRow("vat form in barrel") << 1 << "125" << false << 0.0f;
        QTest::newRow("no data") << 1 << "No data" << false << 0.0f;
        QTest::newRow("empty") << 2 << "" << false << 0.0f;
        QTest::newRow("sign") << 3 << "-12" << false << 0.0f;
        QTest::newRow("blank inside") << 1 << "1 .5" << false << 0.0f;
    }
    void dosis()
    {
        QFETCH(int, op);
        QFETCH(QString, texto);
        QFETCH(bool, valida);
        QFETCH(float, gramos);
        const auto leida = leerDosis(op, texto);
        QCOMPARE(leida.has_value(), valida);
        if (valida)
            QCOMPARE(*leida, gramos);
    }

    void operador_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("numero");   // -1: refused
        QTest::newRow("first") << "1" << 1;
        QTest::newRow("sixteenth") << "16" << 16;
        QTest::newRow("byte top") << "255" << 255;
        QTest::newRow("above a byte") << "256" << -1;
        QTest::newRow("no data") << "No data" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("negative") << "-1" << -1;
    }
    void operador()
    {
        QFETCH(QString, texto);
        QFETCH(int, numero);
        const auto leido = leerOperador(texto);
        QCOMPARE(leido.has_value(), numero >= 0);
        if (numero >= 0)
            QCOMPARE(int(*leido), numero);
    }

    void reloj_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QDateTime>("esperado");   // invalid: refused
        QTest::newRow("midnight") << "2009-01-01 00:00:00" << momento(2009, 1, 1, 0, 0, 0);
        QTest::newRow("last second of a year") << "2009-12-31 23:59:59" << momento(2009, 12, 31, 23, 59, 59);
        // A local time that does not exist on a Spanish PC (the clocks went forward) still
        // comes back unchanged: no time zone is applied.
        QTest::newRow("inside a daylight-saving gap") << "2009-03-29 02:30:00" << momento(2009, 3, 29, 2, 30, 0);
        QTest::newRow("leap day") << "2008-02-29 12:00:01" << momento(2008, 2, 29, 12, 0, 1);
        QTest::newRow("no such day") << "2009-02-29 12:00:00" << QDateTime();
        QTest::newRow("single-digit month") << "2009-3-29 12:00:00" << QDateTime();
        QTest::newRow("T separator") << "2009-03-29T12:00:00" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("no data") << "No data" << QDateTime();
    }
    void reloj()
    {
        QFETCH(QString, texto);
        QFETCH(QDateTime, esperado);
        const auto leido = leerReloj(texto);
        QCOMPARE(leido.has_value(), esperado.isValid());
        if (esperado.isValid()) {
            QCOMPARE(*leido, esperado);
            QCOMPARE(leido->timeSpec(), Qt::UTC);
            QCOMPARE(leido->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), texto);
        }
    }

    // Pairs beyond 255 and beyond 101 records, every record of the nine kept pairs in order,
    // no code asked for in storage mode 1, and nothing of modes 4 and 5.
    void everyCountedRecordIsRead()
    {
        testing::SimRig rig;
        auto& m = rig.model();
        const QDateTime t0 = momento(2010, 6, 1, 8, 0, 0);
        const auto llenar = [&](int op, int alm, int n) {
            for (int i = 0; i < n; ++i) {
                QVERIFY(m.addGasRecord(op, alm, registroGas(std::uint8_t(i % 256), i % 16, t0.addSecs(i),
                                                            alm == 1 ? QString() : QStringLiteral("C%1").arg(i))));
            }
        };
        llenar(1, 1, 300);
        llenar(2, 2, 120);
        llenar(3, 3, 1001);
        llenar(1, 3, 2);
        llenar(4, 1, 5);
        llenar(5, 1, 7);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        rig.link->clearSent();

        RegistrosLeidos leidos;
        QString problema;
        QVERIFY2(leerRegistros(*rig.comm, leidos, problema), qPrintable(problema));
        QVERIFY(problema.isEmpty());
        QCOMPARE(leidos.total(1, 1), 300);
        QCOMPARE(leidos.total(2, 2), 120);
        QCOMPARE(leidos.total(3, 3), 1001);
        QCOMPARE(leidos.total(1, 3), 2);
        QCOMPARE(leidos.total(2, 1), 0);
        QCOMPARE(leidos.registros.size(), 300 + 120 + 1001 + 2);

        QList<db::Aplicacion> filas;
        for (const RegistroAplicacion& r : leidos.registros) {
            db::Aplicacion a;
            a.tabla = *db::tablaParaModoAlmacenamiento(r.alm);
            a.dosis = r.dosis;
            a.idOp = r.operador;
            a.fecha = r.reloj;
            a.modo = r.op;
            a.codigo = r.codigo;
            filas << a;
        }
        QCOMPARE(describir(filas), describir(filasEsperadas(m, 0)));
        // Reading the staged list is the library's business only: nothing goes to the device.
        QCOMPARE(rig.link->sent().size(), 0);
    }

    void countBeyondWhatTheLibraryHoldsStops_data()
    {
        QTest::addColumn<int>("total");
        QTest::newRow("one above") << kRegistrosPorPar + 1;
        QTest::newRow("far above a byte") << 40000;
        QTest::newRow("negative") << -1;
    }
    void countBeyondWhatTheLibraryHoldsStops()
    {
        QFETCH(int, total);
        testing::SimRig rig;
        QVERIFY(rig.model().addGasRecord(1, 1, registroGas(10, 0, momento(2010, 1, 1, 0, 0, 0))));
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        // As if the device's header had announced more than its log can hold.
        state().gasHeaders[1][1].count = total;

        RegistrosLeidos leidos;
        QString problema;
        QVERIFY(!leerRegistros(*rig.comm, leidos, problema));
        QVERIFY(leidos.registros.isEmpty());
        QVERIFY2(problema.contains(QString::number(total)), qPrintable(problema));
        QVERIFY2(problema.contains(QStringLiteral("Barrica Vacia / Lotes")), qPrintable(problema));
    }

    void unreadableRecordStops_data()
    {
        QTest::addColumn<bool>("fetched");   // false: a slot the download did not fill
        QTest::newRow("a slot the download did not fill") << false;
        QTest::newRow("a record without its time") << true;
    }
    void unreadableRecordStops()
    {
        QFETCH(bool, fetched);
        testing::SimRig rig;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rig.model().addGasRecord(3, 2, registroGas(100, 1, momento(2010, 1, 1, 0, 0, i),
                                                               QStringLiteral("L"))));
        }
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        // The second record as the library would hold a broken one.
        GasRecord& r = state().gasRecord(3, 2, 1);
        if (!fetched)
            r = GasRecord{};
        else
            r.reloj = QDateTime();

        RegistrosLeidos leidos;
        QString problema;
        QVERIFY(!leerRegistros(*rig.comm, leidos, problema));
        QVERIFY(leidos.registros.isEmpty());
        QVERIFY2(problema.contains(QStringLiteral("no se puede leer")), qPrintable(problema));
        QVERIFY2(problema.contains(QStringLiteral("registro 2 de Cuba / Lotes")), qPrintable(problema));
    }

private:
    testing::IsolatedSettings m_ajustes;
};

QTEST_MAIN(TestRegistros)
#include "tst_registros.moc"
