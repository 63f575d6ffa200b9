// SPDX-License-Identifier: GPL-3.0-or-later
// CORVAN_DOWNLOAD_REG_GAS_NEW, after a download and before the clearing: only what the device
// recorded since, at the record numbers that follow; nothing else asked of the device.
#include "SimRig.h"

#include "sim/DeviceText.h"

#include <QtTest>

using namespace corvan;
using namespace corvan::testing;

namespace {

constexpr std::uint8_t kCabecera = 38;
constexpr std::uint8_t kRegistro = 41;

sim::GasRecord aplicacion(std::uint8_t dosis, std::uint32_t segundos, const char* codigo = nullptr)
{
    sim::GasRecord r;
    r.dose = dosis;
    r.operatorNumber = 3;
    r.seconds = segundos;
    if (codigo)
        r.code = *sim::codeFromText(QString::fromLatin1(codigo));
    return r;
}

} // namespace

class TestNewRecords : public QObject
{
    Q_OBJECT

private slots:
    void init() { CorvanCommForm::setClearingPause(5); }

    // Two pairs grew: only their new records are fetched, and they follow the ones before.
    void fetchesOnlyWhatWasRecordedSince()
    {
        SimRig rig;
        rig.model().addGasRecord(1, 2, aplicacion(10, 100, "LOTE000001"));
        rig.model().addGasRecord(3, 3, aplicacion(200, 200, "BARRICA001"));
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        const auto antes = rig.comm->GET_REG_GAS(1, 2, 0);
        QVERIFY(antes);

        rig.model().addGasRecord(1, 2, aplicacion(20, 300, "LOTE000002"));
        rig.model().addGasRecord(1, 2, aplicacion(30, 400, "LOTE000003"));
        rig.model().addGasRecord(3, 3, aplicacion(210, 500, "BARRICA002"));
        rig.model().addGasRecord(4, 1, aplicacion(5, 600)); // a pair the cellar does not keep
        const int registrosAntes = rig.sentCount(kRegistro);
        const int cabecerasAntes = rig.sentCount(kCabecera);

        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS_NEW());
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 2), 3);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(3, 3), 2);
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(4, 1), 0);
        QCOMPARE(rig.sentCount(kRegistro) - registrosAntes, 3);
        QCOMPARE(rig.sentCount(kCabecera) - cabecerasAntes, 9);
        QCOMPARE(rig.comm->GET_REG_GAS(1, 2, 0)->codigo, antes->codigo);
        QCOMPARE(rig.comm->GET_REG_GAS(1, 2, 1)->codigo, QStringLiteral("LOTE000002"));
        QCOMPARE(rig.comm->GET_REG_GAS(1, 2, 2)->codigo, QStringLiteral("LOTE000003"));
        QCOMPARE(rig.comm->GET_REG_GAS(3, 3, 1)->gramos, 210.0f);
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(0));
        QVERIFY2(!SimRig::form().isVisible(), "no window");

        // Nothing new: the same counts, no record asked.
        const int registros = rig.sentCount(kRegistro);
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS_NEW());
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 2), 3);
        QCOMPARE(rig.sentCount(kRegistro), registros);
    }

    // A log cleared in between holds fewer records than were fetched: what it recorded since
    // cannot be told apart, so the member fails with error 3 and keeps what it had.
    void aLogClearedMeanwhileFails()
    {
        SimRig rig;
        rig.model().addGasRecord(1, 1, aplicacion(10, 100));
        rig.model().addGasRecord(1, 1, aplicacion(11, 101));
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        QVERIFY(rig.model().clear(1));
        rig.model().addGasRecord(1, 1, aplicacion(12, 102));

        QVERIFY(!rig.comm->CORVAN_DOWNLOAD_REG_GAS_NEW());
        QCOMPARE(rig.comm->CODIGO_ERROR(), std::uint8_t(3));
        QCOMPARE(rig.comm->GET_REG_GAS_TOTAL(1, 1), 2);
        QCOMPARE(rig.comm->GET_REG_GAS(1, 1, 1)->gramos, 1.1f);
    }
};

QTEST_MAIN(TestNewRecords)
#include "test_new_records.moc"
