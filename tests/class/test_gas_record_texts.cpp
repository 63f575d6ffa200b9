// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a downloaded gas record (GET_REG_GAS_DATA) turn back into the very values the
// device recorded and the typed read (GET_REG_GAS) gives: the dose with "." whatever the
// regional settings, the operator, and the "reloj" text into the same second, on a Spanish PC
// whose clocks jump in spring and autumn.
#include "../progress/SimRig.h"
#include "SpanishPc.h"

#include <QLocale>
#include <QtTest>

using namespace corvan;
using namespace corvan::testing;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// "yyyy-MM-dd HH:mm:ss" read field by field into the neutral carrier, so that no time zone
// can move it; invalid when the text is not of that form.
QDateTime relojDeTexto(const QString& texto)
{
    if (texto.size() != 19 || texto.at(10) != u' ')
        return {};
    const QDate fecha = QDate::fromString(texto.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime hora = QTime::fromString(texto.mid(11), QStringLiteral("HH:mm:ss"));
    return fecha.isValid() && hora.isValid() ? QDateTime(fecha, hora, Qt::UTC) : QDateTime();
}

} // namespace

class TestGasRecordTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        actAsASpanishPc();
        CorvanCommForm::setClearingPause(1);
    }

    void textsTurnBackIntoTheRecordedValues_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("alm");
        QTest::addColumn<int>("doseByte");
        QTest::addColumn<int>("operatorByte");   // the device's 0 to 15, operator 1 to 16
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QString>("dosis");
        QTest::addColumn<float>("grams");
        QTest::addColumn<QString>("reloj");

        QTest::newRow("tenths, first operator, midnight")
            << 1 << 1 << 125 << 0 << at(2009, 1, 1, 0, 0, 0) << "12.5" << 12.5f << "2009-01-01 00:00:00";
        QTest::newRow("lowest dose, last second of a year")
            << 2 << 2 << 0 << 15 << at(2009, 12, 31, 23, 59, 59) << "00.0" << 0.0f << "2009-12-31 23:59:59";
        QTest::newRow("highest tenths, leap day")
            << 1 << 3 << 255 << 7 << at(2008, 2, 29, 12, 0, 1) << "25.5" << 25.5f << "2008-02-29 12:00:01";
        // Local times that do not exist, or exist twice, on a Spanish PC come back unchanged.
        QTest::newRow("vat grams, inside the spring gap")
            << 3 << 1 << 180 << 3 << at(2009, 3, 29, 2, 30, 0) << "180" << 180.0f << "2009-03-29 02:30:00";
        QTest::newRow("vat highest, inside the autumn repeat")
            << 3 << 2 << 255 << 9 << at(2009, 10, 25, 2, 30, 45) << "255" << 255.0f << "2009-10-25 02:30:45";
        QTest::newRow("vat zero, the device's first second")
            << 3 << 3 << 0 << 1 << at(2000, 1, 1, 0, 0, 0) << "000" << 0.0f << "2000-01-01 00:00:00";
    }
    void textsTurnBackIntoTheRecordedValues()
    {
        QFETCH(int, op);
        QFETCH(int, alm);
        QFETCH(int, doseByte);
        QFETCH(int, operatorByte);
        QFETCH(QDateTime, clock);
        QFETCH(QString, dosis);
        QFETCH(float, grams);
        QFETCH(QString, reloj);

        SimRig rig;
        sim::GasRecord r;
        r.dose = std::uint8_t(doseByte);
        r.operatorNumber = std::uint8_t(operatorByte);
        r.seconds = sim::DeviceModel::secondsSince2000(clock);
        if (alm != 1)
            r.code = *sim::codeFromText(QStringLiteral("C000000001"));
        QVERIFY(rig.model().addGasRecord(op, alm, r));
        QVERIFY(rig.comm->CORVAN_DOWNLOAD_REG_GAS());
        const auto o = std::uint8_t(op);
        const auto a = std::uint8_t(alm);
        const auto typed = rig.comm->GET_REG_GAS(o, a, 0);
        QVERIFY(typed);

        // The texts, in the library's own forms.
        const QString dosisText = rig.comm->GET_REG_GAS_DATA(o, a, "dosis", 0);
        const QString operadorText = rig.comm->GET_REG_GAS_DATA(o, a, "operador", 0);
        const QString relojText = rig.comm->GET_REG_GAS_DATA(o, a, "reloj", 0);
        QCOMPARE(dosisText, dosis);
        QCOMPARE(operadorText, QString::number(operatorByte + 1));
        QCOMPARE(relojText, reloj);

        // Read back, they are the recorded values, and the typed read's.
        bool ok = false;
        const float leida = QLocale::c().toFloat(dosisText, &ok);
        QVERIFY(ok);
        QCOMPARE(leida, grams);
        QCOMPARE(leida, typed->gramos);
        QCOMPARE(operadorText.toInt(), int(typed->operador));
        QCOMPARE(relojDeTexto(relojText), clock);
        QCOMPARE(relojDeTexto(relojText), typed->reloj);
        QCOMPARE(typed->reloj.timeSpec(), Qt::UTC);
    }
};

QTEST_MAIN(TestGasRecordTexts)
#include "test_gas_record_texts.moc"
