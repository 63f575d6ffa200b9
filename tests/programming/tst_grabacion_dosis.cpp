// SPDX-License-Identifier: GPL-3.0-or-later
// The write plan of the dose tables without a window or a device: every dose checked against
// its mode's range before anything is sent, the refused row named with its code and the range,
// and an empty grid sent as the one entry that stands for an empty table.
#include "programming/GrabacionDosis.h"

#include <QtTest>

using namespace corvan::programming;

namespace {

QStringList memoriaCon(int k, const QString& dosis)
{
    QStringList m(kMemorias, QStringLiteral("1"));
    m[k] = dosis;
    return m;
}

FilaTabla lote(const QString& codigo, const QString& dosis, const QString& barricas = QStringLiteral("3"))
{
    return {codigo, barricas, dosis, 0};
}

} // namespace

class TestGrabacionDosis : public QObject
{
    Q_OBJECT

private slots:
    void unidades_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("unidades");   // -1: not a dose text
        QTest::newRow("tenths") << "12.5" << 1 << 125;
        QTest::newRow("two decimals round half up") << "0.05" << 2 << 1;
        QTest::newRow("top of the range") << "25.5" << 1 << 255;
        QTest::newRow("just over") << "25.55" << 1 << 256;
        QTest::newRow("whole grams") << "255" << 3 << 255;
        QTest::newRow("whole grams round") << "12.5" << 3 << 13;
        QTest::newRow("point only") << "." << 1 << -1;
        QTest::newRow("comma is not a dose text") << "1,5" << 1 << -1;
        QTest::newRow("empty") << "" << 1 << -1;
    }
    void unidades()
    {
        QFETCH(QString, texto);
        QFETCH(int, modo);
        QFETCH(int, unidades);
        QCOMPARE(dosisEnUnidades(texto, std::uint8_t(modo)).value_or(-1), unidades);
    }

    void problemas_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("memoria");
        QTest::addColumn<QList<FilaTabla>>("lotes");
        QTest::addColumn<QString>("problema");   // empty: the plan can be written
        const QList<FilaTabla> ninguno;
        QTest::newRow("all in range") << 1 << memoriaCon(0, "25.5") << QList<FilaTabla>{lote("0000000L01", "00.0")}
                                      << QString();
        QTest::newRow("memory out of range")
            << 1 << memoriaCon(3, "30.0") << ninguno
            << "La dosis de M3 en Dosis por Memoria es 30.0 g, fuera del intervalo admitido, de 0.0 a 25.5 g. "
               "Corríjala antes de grabar: no se ha enviado nada a Corvan.";
        QTest::newRow("vat memory out of range")
            << 3 << memoriaCon(9, "256") << ninguno
            << "La dosis de M9 en Dosis por Memoria es 256 g, fuera del intervalo admitido, de 0 a 255 g. "
               "Corríjala antes de grabar: no se ha enviado nada a Corvan.";
        QTest::newRow("lot out of range")
            << 2 << memoriaCon(0, "1") << QList<FilaTabla>{lote("0000000L01", "05.0"), lote("0000000L02", "26.0")}
            << "El lote 0000000L02 (fila 2 de Dosis por Lotes) tiene la dosis 26.0 g, fuera del intervalo "
               "admitido, de 0.0 a 25.5 g. Corríjala antes de grabar: no se ha enviado nada a Corvan.";
        QTest::newRow("lot without a dose")
            << 1 << memoriaCon(0, "1") << QList<FilaTabla>{lote("0000000L01", "")}
            << "El lote 0000000L01 no tiene dosis. Escriba su dosis antes de grabar: no se ha enviado nada a Corvan.";
        QList<FilaTabla> demasiados;
        for (int i = 0; i < kRegistrosTabla + 2; ++i)
            demasiados.append(lote(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')), "01.0"));
        QTest::newRow("more rows than the device holds")
            << 1 << memoriaCon(0, "1") << demasiados
            << "Corvan admite 251 filas como máximo en Dosis por Lotes, y hay 253. Quite 2 antes de grabar: no se "
               "ha enviado nada a Corvan.";
    }
    void problemas()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, memoria);
        QFETCH(QList<FilaTabla>, lotes);
        QFETCH(QString, problema);
        QCOMPARE(planGrabacion(std::uint8_t(modo), memoria, lotes, {}).problema, problema);
    }

    void tablasQueSeEnvian()
    {
        // An empty grid is written as the entry "Inicializar" writes; a lot's count goes with
        // it, a barrel's does not.
        const PlanGrabacion plan = planGrabacion(1, memoriaCon(0, ""), {}, {{"0000000042", {}, "12.5", 7}});
        QVERIFY(plan.problema.isEmpty());
        QCOMPARE(plan.memoria.first(), QStringLiteral("0"));
        QCOMPARE(plan.tablas.size(), 2);
        QCOMPARE(plan.tablas[0].almacenamiento, kPorLotes);
        QCOMPARE(plan.tablas[0].ids, QStringList{kCodigoTablaVacia});
        QCOMPARE(plan.tablas[0].dosis, QStringList{kDosisTablaVacia});
        QCOMPARE(plan.tablas[0].barricas, QStringList{kBarricasTablaVacia});
        QCOMPARE(plan.tablas[1].almacenamiento, kPorBarricas);
        QCOMPARE(plan.tablas[1].ids, QStringList{"0000000042"});
        QCOMPARE(plan.tablas[1].dosis, QStringList{"12.5"});

        // Vats are dosed from the memory only.
        QVERIFY(planGrabacion(3, memoriaCon(0, "7"), {lote("0000000L01", "5")}, {}).tablas.isEmpty());
    }

    void tablaVacia_data()
    {
        QTest::addColumn<QList<FilaTabla>>("filas");
        QTest::addColumn<bool>("vacia");
        const FilaTabla inicial{kCodigoTablaVacia, "0", "00.0", 0};
        QTest::newRow("lot table after Inicializar") << QList<FilaTabla>{inicial} << true;
        QTest::newRow("barrel table after Inicializar") << QList<FilaTabla>{{kCodigoTablaVacia, {}, "00.0", 0}} << true;
        QTest::newRow("among other rows") << QList<FilaTabla>{inicial, lote("0000000L01", "05.0")} << false;
        QTest::newRow("with a dose") << QList<FilaTabla>{{kCodigoTablaVacia, "0", "00.5", 0}} << false;
        QTest::newRow("with barrels") << QList<FilaTabla>{{kCodigoTablaVacia, "4", "00.0", 0}} << false;
        QTest::newRow("no rows") << QList<FilaTabla>{} << false;
    }
    void tablaVacia()
    {
        QFETCH(QList<FilaTabla>, filas);
        QFETCH(bool, vacia);
        QCOMPARE(esTablaVacia(filas), vacia);
    }
};

QTEST_GUILESS_MAIN(TestGrabacionDosis)
#include "tst_grabacion_dosis.moc"
