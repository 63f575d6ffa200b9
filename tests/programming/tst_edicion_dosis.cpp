// SPDX-License-Identifier: GPL-3.0-or-later
// The typing of a dose cell without a window: the first key replaces the value of a cell just
// entered, Backspace and F2 go on from it, "," and "." are both the decimal point in tenths of a
// gram, and in whole grams a separator is refused with a hint and the digits after it too.
#include "programming/EdicionDosis.h"

#include <QtTest>

using namespace corvan::programming;

class TestEdicionDosis : public QObject
{
    Q_OBJECT

private slots:
    void teclas_data()
    {
        QTest::addColumn<QString>("inicial");   // the value the cell holds when entered
        QTest::addColumn<bool>("decimal");      // tenths of a gram (false: whole grams)
        QTest::addColumn<QString>("teclas");    // "<" stands for Backspace, "^" for F2
        QTest::addColumn<QString>("texto");     // the cell once typed
        QTest::addColumn<QString>("confirmado");
        QTest::addColumn<bool>("aviso");        // the whole-grams hint was given

        QTest::newRow("first key replaces") << "5.0" << true << "7" << "7" << "07.0" << false;
        QTest::newRow("replaces, then appends") << "25.5" << true << "12.5" << "12.5" << "12.5" << false;
        QTest::newRow("backspace edits the value") << "5.0" << true << "<<7" << "57" << "57.0" << false;
        QTest::newRow("F2 edits the value") << "12" << true << "^.5" << "12.5" << "12.5" << false;
        QTest::newRow("decimal comma") << "" << true << "1,5" << "1.5" << "01.5" << false;
        QTest::newRow("decimal comma, two digits") << "3" << true << "12,5" << "12.5" << "12.5" << false;
        QTest::newRow("comma first") << "3" << true << ",5" << ".5" << "00.5" << false;
        QTest::newRow("second separator refused") << "" << true << "1.2,5" << "1.25" << "01.3" << false;
        QTest::newRow("refused key keeps the value") << "5.0" << true << "a" << "5.0" << "05.0" << false;
        QTest::newRow("refused key, then a digit replaces") << "5.0" << true << "a7" << "7" << "07.0" << false;
        QTest::newRow("whole grams") << "50" << false << "7" << "7" << "007" << false;
        QTest::newRow("whole grams: point refused, decimals too") << "50" << false << "12.5" << "12" << "012" << true;
        QTest::newRow("whole grams: comma refused, decimals too") << "50" << false << "12,5" << "12" << "012" << true;
        QTest::newRow("whole grams: backspace lifts the refusal") << "50" << false << "12.<5" << "15" << "015" << true;
        QTest::newRow("whole grams: separator first") << "50" << false << ".5" << "50" << "050" << true;
    }
    void teclas()
    {
        QFETCH(QString, inicial);
        QFETCH(bool, decimal);
        QFETCH(QString, teclas);
        QFETCH(QString, texto);
        QFETCH(QString, confirmado);
        QFETCH(bool, aviso);
        CeldaDosis celda{inicial};
        bool avisado = false;
        for (const QChar c : teclas) {
            if (c == u'^') {
                editarDosis(celda);
                continue;
            }
            const QChar tecla = c == u'<' ? QChar(u'\b') : c;
            avisado = teclearDosis(celda, tecla, decimal) == AvisoTecla::GramosEnteros || avisado;
        }
        QCOMPARE(celda.texto, texto);
        QCOMPARE(avisado, aviso);
        QCOMPARE(dosisConfirmada(celda.texto, decimal ? 1 : kModoCuba), confirmado);
    }

    void unaCeldaRecienEntradaNoEstaTecleada()
    {
        CeldaDosis celda{QStringLiteral("5.0")};
        QVERIFY(!celda.tecleada);
        teclearDosis(celda, u'x', true);
        QVERIFY(!celda.tecleada);
        teclearDosis(celda, u'1', true);
        QVERIFY(celda.tecleada);
    }
};

QTEST_GUILESS_MAIN(TestEdicionDosis)
#include "tst_edicion_dosis.moc"
