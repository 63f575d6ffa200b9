// SPDX-License-Identifier: GPL-3.0-or-later
// "Gráfico": grams per day over every calendar day of the rows, zero where nothing was applied;
// a grams axis in round steps whose labels never repeat; a chart with nothing to draw says so.
#include "PruebaRegistros.h"

#include "WidgetTestMain.h"

#include "records/GraficoRegistros.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>

#include <memory>

using namespace corvan;
using namespace corvan::testing;

namespace {

db::Registro registro(const char* fecha, float dosis)
{
    db::Registro r;
    r.fecha = dt(fecha);
    r.dosis = dosis;
    return r;
}

} // namespace

class TestGrafico : public QObject
{
    Q_OBJECT

private slots:
    void gramosPorDia_todosLosDias()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        std::vector<db::Registro> filas;
        QVERIFY(db::leerRegistrosPorFecha(bodega.db, 1, QDate(2009, 3, 1), QDate(2009, 3, 31), filas));
        const QMap<QDate, double> totales = records::gramosPorDia(filas);
        // From the first application day to the last, one entry per day.
        QCOMPARE(totales.firstKey(), QDate(2009, 3, 9));
        QCOMPARE(totales.lastKey(), QDate(2009, 3, 29));
        QCOMPARE(totales.size(), 21);
        QCOMPARE(totales[QDate(2009, 3, 9)], double(12.3f) + 25.0 + 1.5);
        QCOMPARE(totales[QDate(2009, 3, 10)], 0.0);
        QCOMPARE(totales[QDate(2009, 3, 19)], 3.0);
        QCOMPARE(totales[QDate(2009, 3, 28)], 0.0);
        QCOMPARE(totales[QDate(2009, 3, 29)], 29.5);
        QVERIFY(records::gramosPorDia({}).isEmpty());

        // A filter by days: the chart covers its days whole; with no rows, still nothing.
        const QMap<QDate, double> mes = records::gramosPorDia(filas, QDate(2009, 3, 1), QDate(2009, 3, 31));
        QCOMPARE(mes.firstKey(), QDate(2009, 3, 1));
        QCOMPARE(mes.lastKey(), QDate(2009, 3, 31));
        QCOMPARE(mes.size(), 31);
        QCOMPARE(mes[QDate(2009, 3, 9)], totales[QDate(2009, 3, 9)]);
        QVERIFY(records::gramosPorDia({}, QDate(2009, 3, 1), QDate(2009, 3, 31)).isEmpty());
    }

    void escalaGramos_data()
    {
        QTest::addColumn<double>("mayor");
        QTest::addColumn<double>("tope");
        QTest::addColumn<int>("intervalos");
        QTest::addColumn<int>("decimales");
        QTest::newRow("nothing") << 0.0 << 1.0 << 5 << 1;
        QTest::newRow("half a gram") << 0.5 << 0.5 << 5 << 1;
        QTest::newRow("one gram") << 1.0 << 1.0 << 5 << 1;
        QTest::newRow("a little more") << 1.1 << 1.5 << 3 << 1;
        QTest::newRow("three grams") << 3.0 << 3.0 << 3 << 0;
        QTest::newRow("one dose") << 25.5 << 30.0 << 3 << 0;
        QTest::newRow("981") << 981.0 << 1000.0 << 5 << 0;
        QTest::newRow("1471") << 1471.0 << 1500.0 << 3 << 0;
        QTest::newRow("1961") << 1961.0 << 2000.0 << 4 << 0;
        QTest::newRow("a tenth") << 0.1 << 0.1 << 5 << 2;
    }

    void escalaGramos()
    {
        QFETCH(double, mayor);
        QFETCH(double, tope);
        QFETCH(int, intervalos);
        QFETCH(int, decimales);
        const records::EscalaGramos e = records::escalaGramos(mayor);
        QVERIFY(qFuzzyCompare(e.tope, tope));
        QCOMPARE(e.intervalos, intervalos);
        QCOMPARE(e.decimales, decimales);
        QVERIFY(e.tope >= mayor);
        // No label repeats, and each reads its exact value.
        QStringList etiquetas;
        for (int i = 0; i <= e.intervalos; ++i) {
            const double valor = e.tope * i / e.intervalos;
            const QString texto = QString::number(valor, 'f', e.decimales);
            QVERIFY2(!etiquetas.contains(texto), qPrintable(texto));
            QVERIFY(qAbs(texto.toDouble() - valor) < 1e-9);
            etiquetas << texto;
        }
    }

    // A gap of days without applications shows as zero bars, in calendar order.
    void barras_porDiaConCeros()
    {
        const std::vector<db::Registro> filas = {registro("2024-11-05 10:00:00", 1.5f),
                                                 registro("2024-11-05 11:00:00", 2.0f),
                                                 registro("2024-11-08 09:00:00", 0.5f)};
        std::unique_ptr<QChart> grafico(records::graficoGramosPorDia(records::gramosPorDia(filas), "Gramos por día"));
        QCOMPARE(grafico->title(), QStringLiteral("Gramos por día"));
        QCOMPARE(grafico->series().size(), 1);
        auto* serie = qobject_cast<QBarSeries*>(grafico->series().first());
        QVERIFY(serie);
        QBarSet* valores = serie->barSets().first();
        QCOMPARE(valores->count(), 4);
        QCOMPARE(valores->at(0), 3.5);
        QCOMPARE(valores->at(1), 0.0);
        QCOMPARE(valores->at(2), 0.0);
        QCOMPARE(valores->at(3), 0.5);
        auto* dias = qobject_cast<QBarCategoryAxis*>(grafico->axes(Qt::Horizontal).first());
        QCOMPARE(dias->categories(), (QStringList{"05/11", "06/11", "07/11", "08/11"}));
        QCOMPARE(dias->titleText(), QStringLiteral("Día (2024)"));
        auto* gramos = qobject_cast<QValueAxis*>(grafico->axes(Qt::Vertical).first());
        QCOMPARE(gramos->max(), 4.0);
        QCOMPARE(gramos->tickCount(), 5);
        QCOMPARE(gramos->labelFormat(), QStringLiteral("%.0f"));
    }

    // Beyond two months a line through every day, zeros included.
    void linea_largoPlazo()
    {
        const std::vector<db::Registro> filas = {registro("2024-01-01 10:00:00", 1.0f),
                                                 registro("2024-04-09 10:00:00", 2.0f)};
        std::unique_ptr<QChart> grafico(records::graficoGramosPorDia(records::gramosPorDia(filas), "Gramos por día"));
        auto* linea = qobject_cast<QLineSeries*>(grafico->series().first());
        QVERIFY(linea);
        QCOMPARE(linea->count(), 100);
        QCOMPARE(linea->at(1).y(), 0.0);
        QCOMPARE(linea->at(99).y(), 2.0);
    }

    void sinFilas_diceQueNoHayNada()
    {
        std::unique_ptr<QChart> grafico(records::graficoGramosPorDia(records::gramosPorDia({}), "Gramos por día"));
        QCOMPARE(grafico->title(), QString::fromUtf8(records::kNadaQueMostrar));
        QVERIFY(grafico->series().isEmpty());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestGrafico)
#include "tst_grafico.moc"
