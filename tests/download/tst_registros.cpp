// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a download's records out of the library into the staged list, on a Spanish PC: every
// counted record read whatever its number, and the stops on a count or a record that cannot be
// read. (That the library's record texts turn back into the same values is the library's own
// test, tests/class/test_gas_record_texts.)
#include "PruebaDescarga.h"

#include "download/RegistrosDescarga.h"

#include "../progress/SimRig.h"
#include "SimProcess.h"
#include "SpanishPc.h"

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
        actAsASpanishPc();
        CorvanCommForm::setClearingPause(1);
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
