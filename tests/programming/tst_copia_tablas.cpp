// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of the tables kept before a write: every table the programming windows can
// write comes back from it value by value, and a text that is not such a copy reads as none.
#include "programming/CopiaTablas.h"

#include <QtTest>

using namespace corvan::programming;

Q_DECLARE_METATYPE(CopiaTablas)

namespace {

// A lot or barrel table of n rows, codes and doses running through their range.
QList<FilaTabla> filas(int n, bool lotes, bool gramosEnteros)
{
    QList<FilaTabla> out;
    for (int i = 0; i < n; ++i) {
        const QString dosis = gramosEnteros ? QStringLiteral("%1").arg(i % 256, 3, 10, QLatin1Char('0'))
                                            : QStringLiteral("%1.%2").arg((i % 256) / 10, 2, 10, QLatin1Char('0')).arg(i % 10);
        out.append({QStringLiteral("C%1").arg(i, 9, 10, QLatin1Char('0')),
                    lotes ? QString::number(i * 130 % 65536) : QString(), dosis});
    }
    return out;
}

QStringList memoria(std::uint8_t modo)
{
    return modo == 3 ? QStringList{"0", "5", "255", "10", "1", "2", "3", "4", "99", "100"}
                     : QStringList{"0", "0.5", "25.5", "10", "12.3", "1", "2.2", "3", "4.9", "0.1"};
}

} // namespace

class TestCopiaTablas : public QObject
{
    Q_OBJECT

private slots:
    void idaYVuelta_data()
    {
        QTest::addColumn<CopiaTablas>("copia");
        for (std::uint8_t modo = 1; modo <= 2; ++modo) {
            QTest::addRow("mode %d, full tables", modo)
                << CopiaTablas{{{modo, kPorMemoria, memoria(modo), {}},
                                {modo, kPorLotes, {}, filas(251, true, false)},
                                {modo, kPorBarricas, {}, filas(251, false, false)}}};
            QTest::addRow("mode %d, empty tables", modo)
                << CopiaTablas{{{modo, kPorMemoria, memoria(modo), {}}, {modo, kPorLotes, {}, {}}, {modo, kPorBarricas, {}, {}}}};
        }
        QTest::newRow("vats: memory doses only") << CopiaTablas{{{3, kPorMemoria, memoria(3), {}}}};
        // What "Inicializar" replaces: the lot and barrel tables of the three modes.
        CopiaTablas seis;
        for (std::uint8_t modo = 1; modo <= 3; ++modo) {
            seis.tablas.append({modo, kPorLotes, {}, filas(3 + modo, true, modo == 3)});
            seis.tablas.append({modo, kPorBarricas, {}, modo == 2 ? QList<FilaTabla>() : filas(modo, false, modo == 3)});
        }
        QTest::newRow("six lot and barrel tables") << seis;
        // Codes as the device's code page allows, and the texts a JSON text must escape.
        QTest::newRow("codes beyond ASCII")
            << CopiaTablas{{{1, kPorLotes, {}, {{"ÑANDÚ€0001", "7", "01.0"}, {"A\"B\\C/D", "0", "00.0"}}},
                            {1, kPorBarricas, {}, {{"ÇÀ  000002", {}, "25.5"}}}}};
        QTest::newRow("nothing") << CopiaTablas{};
    }
    void idaYVuelta()
    {
        QFETCH(CopiaTablas, copia);
        const QString texto = textoCopia(copia);
        const std::optional<CopiaTablas> leida = copiaDeTexto(texto);
        QVERIFY2(leida, qPrintable(texto.left(200)));
        QCOMPARE(leida->tablas.size(), copia.tablas.size());
        for (qsizetype t = 0; t < copia.tablas.size(); ++t) {
            const TablaCopiada& a = copia.tablas.at(t);
            const TablaCopiada& b = leida->tablas.at(t);
            QCOMPARE(b.modo, a.modo);
            QCOMPARE(b.almacenamiento, a.almacenamiento);
            QCOMPARE(b.dosis, a.dosis);
            QCOMPARE(b.filas.size(), a.filas.size());
            for (qsizetype f = 0; f < a.filas.size(); ++f)
                QCOMPARE(b.filas.at(f), a.filas.at(f));
        }
    }

    // The cellar's own key of a row read from the device belongs to this cellar only.
    void laClaveDeLaBodegaNoSeGuarda()
    {
        const CopiaTablas copia{{{1, kPorLotes, {}, {{"0000000L01", "25", "12.5", 987654321}}}}};
        const QString texto = textoCopia(copia);
        QVERIFY2(!texto.contains(QStringLiteral("987654321")), qPrintable(texto));
        QCOMPARE(copiaDeTexto(texto)->tablas.first().filas.first().id, 0);
    }

    void copiaDeUnaLectura()
    {
        LecturaDosis l;
        l.leida = true;
        l.memoria = memoria(1);
        l.lotes = {{"0000000L01", "25", "12.5", 4}};
        l.barricas = {{"0000000001", {}, "00.5", 9}};
        const CopiaTablas c = copiaDeLectura(1, l);
        QCOMPARE(c.tablas.size(), 3);
        QCOMPARE(c.tabla(1, kPorMemoria)->dosis, memoria(1));
        QCOMPARE(c.tabla(1, kPorLotes)->filas, (QList<FilaTabla>{{"0000000L01", "25", "12.5", 0}}));
        QCOMPARE(c.tabla(1, kPorBarricas)->filas, (QList<FilaTabla>{{"0000000001", {}, "00.5", 0}}));
        QCOMPARE(copiaDeLectura(3, l).tablas.size(), 1);
    }

    void textoQueNoEsUnaCopia_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("empty") << "";
        QTest::newRow("not JSON") << "Dosis: 12.5";
        QTest::newRow("another format") << R"({"formato":2,"tablas":[]})";
        QTest::newRow("no format") << R"({"tablas":[]})";
        QTest::newRow("tables not a list") << R"({"formato":1,"tablas":{}})";
        QTest::newRow("mode 0") << R"({"formato":1,"tablas":[{"modo":0,"almacenamiento":2,"filas":[]}]})";
        QTest::newRow("mode 4") << R"({"formato":1,"tablas":[{"modo":4,"almacenamiento":2,"filas":[]}]})";
        QTest::newRow("storage 4") << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":4,"filas":[]}]})";
        QTest::newRow("nine memory doses")
            << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":1,"dosis":["0","0","0","0","0","0","0","0","0"]}]})";
        QTest::newRow("a memory dose as a number")
            << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":1,"dosis":[0,"0","0","0","0","0","0","0","0","0"]}]})";
        QTest::newRow("lot row of two") << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":2,"filas":[["L01","12.5"]]}]})";
        QTest::newRow("barrel row of three")
            << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":3,"filas":[["B01","","12.5"]]}]})";
        QTest::newRow("rows missing") << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":2}]})";
        QTest::newRow("one pair twice")
            << R"({"formato":1,"tablas":[{"modo":1,"almacenamiento":2,"filas":[]},{"modo":1,"almacenamiento":2,"filas":[]}]})";
    }
    void textoQueNoEsUnaCopia()
    {
        QFETCH(QString, texto);
        QVERIFY(!copiaDeTexto(texto));
    }
};

QTEST_GUILESS_MAIN(TestCopiaTablas)
#include "tst_copia_tablas.moc"
