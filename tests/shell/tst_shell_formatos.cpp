// SPDX-License-Identifier: GPL-3.0-or-later
// The text forms every window shares: the date-time with Spanish month abbreviations and the
// shortest text of a single-precision dose, both the same whatever the locale.
#include "Formatos.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

using namespace corvan::shell;

// Compares the exact text of textoFechaHora and textoDosis with tables of fixed values. A German
// default locale is set before the first row, so a form that followed the locale would fail. The
// forms need no window, so the tests run without an application object.
class TestFormatos : public QObject
{
    Q_OBJECT

private slots:
    // A locale whose own month names and decimal point differ from the program's forms.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void fechaHora_data()
    {
        QTest::addColumn<QDateTime>("momento");
        QTest::addColumn<QString>("texto");
        // UTC keeps the time zone and summer time of the machine out of the expected text.
        const auto utc = [](int y, int m, int d, int h, int n, int s) {
            return QDateTime(QDate(y, m, d), QTime(h, n, s), Qt::UTC);
        };
        QTest::newRow("example") << utc(2009, 3, 29, 14, 5, 9) << "29-mar-2009 14:05:09";
        QTest::newRow("zero date-time") << utc(1899, 12, 30, 0, 0, 0) << "30-dic-1899 00:00:00";
        QTest::newRow("last second") << utc(2024, 2, 29, 23, 59, 59) << "29-feb-2024 23:59:59";
        const char* meses[] = {"ene", "feb", "mar", "abr", "may", "jun",
                               "jul", "ago", "sep", "oct", "nov", "dic"};
        // Each month is checked against its place in the array: m = 3 takes meses[2] and expects
        // "01-mar-2013 08:00:00".
        for (int m = 1; m <= 12; ++m)
            QTest::newRow(meses[m - 1]) << utc(2013, m, 1, 8, 0, 0)
                                        << QStringLiteral("01-%1-2013 08:00:00").arg(QLatin1String(meses[m - 1]));
        // An invalid date-time gives an empty text, not a made-up date.
        QTest::newRow("invalid") << QDateTime() << "";
    }

    void fechaHora()
    {
        QFETCH(QDateTime, momento);
        QFETCH(QString, texto);
        QCOMPARE(textoFechaHora(momento), texto);
    }

    void dosis_data()
    {
        QTest::addColumn<float>("gramos");
        QTest::addColumn<QString>("texto");
        // Widened to double, 12.3f is about 12.3000002, so the shortest text has to be sought in
        // single precision.
        QTest::newRow("tenths") << 12.3f << "12.3";
        QTest::newRow("whole") << 25.0f << "25";
        QTest::newRow("below one") << 0.5f << "0.5";
        QTest::newRow("largest tenths") << 25.5f << "25.5";
        QTest::newRow("largest grams") << 255.0f << "255";
        QTest::newRow("zero") << 0.0f << "0";
        QTest::newRow("one tenth") << 0.1f << "0.1";
    }

    void dosis()
    {
        QFETCH(float, gramos);
        QFETCH(QString, texto);
        QCOMPARE(textoDosis(gramos), texto);
        // The short text must also lose nothing: read back, it gives the very same float.
        // toFloat() reads with a point whatever the default locale.
        QCOMPARE(texto.toFloat(), gramos);
    }
};

QTEST_APPLESS_MAIN(TestFormatos)
#include "tst_shell_formatos.moc"
