// SPDX-License-Identifier: GPL-3.0-or-later
// The records browser's three filters on a small cellar: which rows each finds and in which
// order, mode by mode, with the grid's text of every cell.
#include "PruebaRegistros.h"

#include "db/ConsultasRegistros.h"
#include "records/ModeloRegistros.h"

#include <QTest>

#include <functional>

using namespace corvan;
using namespace corvan::testing;
using db::TablaDetalle;

namespace {

QStringList textos(const std::vector<db::Registro>& filas)
{
    records::ModeloRegistros modelo;
    modelo.cargar(filas);
    return filasTexto(modelo);
}

using Filtro = std::function<bool(BodegaRegistros&, std::vector<db::Registro>&)>;

} // namespace

Q_DECLARE_METATYPE(Filtro)

class TestFiltros : public QObject
{
    Q_OBJECT

private slots:
    void filas_data()
    {
        QTest::addColumn<Filtro>("filtro");
        QTest::addColumn<QStringList>("esperadas");

        using Orden = db::OrdenRegistros;
        const auto porDescargas = [](int modo, std::function<QList<std::int64_t>(BodegaRegistros&)> ids,
                                     Orden orden = {}) {
            return Filtro([=](BodegaRegistros& b, std::vector<db::Registro>& out) {
                return db::leerRegistrosPorDescargas(b.db, ids(b), modo, out, orden);
            });
        };
        const auto porFecha = [](int modo, QDate primero, QDate ultimo, Orden orden = {}) {
            return Filtro([=](BodegaRegistros& b, std::vector<db::Registro>& out) {
                return db::leerRegistrosPorFecha(b.db, modo, primero, ultimo, out, orden);
            });
        };
        const auto porCodigo = [](TablaDetalle tabla, int modo, QString codigo, Orden orden = {}) {
            return Filtro([=](BodegaRegistros& b, std::vector<db::Registro>& out) {
                return db::leerRegistrosPorCodigo(b.db, tabla, modo, codigo, out, orden);
            });
        };
        const auto todas = [](BodegaRegistros& b) { return QList<std::int64_t>{b.marzo10, b.marzo20, b.marzo30}; };

        // Every kind in turn; within a kind download by download (by date), and within one
        // download in the order stored, not by time.
        QTest::newRow("descargas, modo 1") << porDescargas(1, todas) << QStringList{
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
        };
        QTest::newRow("una descarga") << porDescargas(1, [](BodegaRegistros& b) {
            return QList<std::int64_t>{b.marzo20};
        }) << QStringList{
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
        };
        QTest::newRow("descargas, modo 2") << porDescargas(2, todas) << QStringList{
            "Dosis | 19-mar-2009 12:00:00 | 1 | 9.9 | - -",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 7 | 0000000001",
        };
        QTest::newRow("descargas, modo 3") << porDescargas(3, todas) << QStringList{
            "Dosis | 29-mar-2009 13:00:00 | 9 | 100 | - -",
            "Lotes | 19-mar-2009 12:00:00 | 2 | 200 | LOTE'A",
        };
        QTest::newRow("ninguna descarga") << porDescargas(1, [](BodegaRegistros&) {
            return QList<std::int64_t>{};
        }) << QStringList{};

        // From midnight at the start of the first day up to and including midnight after the
        // last: 20-mar 00:00:00 is in, 18-mar 23:59:59 is out.
        QTest::newRow("fecha, el mismo día") << porFecha(1, QDate(2009, 3, 19), QDate(2009, 3, 19)) << QStringList{
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
        };
        QTest::newRow("fecha, todo marzo") << porFecha(1, QDate(2009, 3, 1), QDate(2009, 3, 31)) << QStringList{
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
        };
        QTest::newRow("fecha, modo 2") << porFecha(2, QDate(2009, 3, 1), QDate(2009, 3, 31)) << QStringList{
            "Dosis | 19-mar-2009 12:00:00 | 1 | 9.9 | - -",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 7 | 0000000001",
        };
        // Not checked: a start the day after the end still takes midnight between them.
        QTest::newRow("fecha, inicio tras el fin") << porFecha(1, QDate(2009, 3, 20), QDate(2009, 3, 19)) << QStringList{
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
        };
        QTest::newRow("fecha, inicio muy tras el fin") << porFecha(1, QDate(2009, 3, 25), QDate(2009, 3, 19))
                                                       << QStringList{};
        QTest::newRow("fecha, sin aplicaciones") << porFecha(1, QDate(2010, 1, 1), QDate(2010, 12, 31))
                                                 << QStringList{};

        QTest::newRow("lote con apóstrofo") << porCodigo(TablaDetalle::Lotes, 1, "LOTE'A") << QStringList{
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
        };
        QTest::newRow("lote, otro modo") << porCodigo(TablaDetalle::Lotes, 3, "LOTE'A") << QStringList{
            "Lotes | 19-mar-2009 12:00:00 | 2 | 200 | LOTE'A",
        };
        QTest::newRow("barrica") << porCodigo(TablaDetalle::Individual, 1, "0000000001") << QStringList{
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
        };
        // Sorted by a header: one statement over the three tables, ties by kind and then as
        // stored, empty fields (a single dose's code) last.
        QTest::newRow("por fecha") << porDescargas(1, todas, {Orden::Fecha, false}) << QStringList{
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
        };
        QTest::newRow("por dosis, descendente") << porDescargas(1, todas, {Orden::Dosis, true}) << QStringList{
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
        };
        QTest::newRow("por tipo, descendente") << porDescargas(1, todas, {Orden::Tipo, true}) << QStringList{
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
        };
        QTest::newRow("por código") << porDescargas(1, todas, {Orden::Codigo, false}) << QStringList{
            "Barricas | 09-mar-2009 10:00:00 | 3 | 1.5 | 0000000001",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 09-mar-2009 08:00:00 | 1 | 12.3 | - -",
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
        };
        // A range of downloads sorted: from the first of the list to the last, by date.
        QTest::newRow("rango ordenado") << porDescargas(1, [](BodegaRegistros& b) {
            return QList<std::int64_t>{b.marzo20, b.marzo30};
        }, {Orden::Fecha, true}) << QStringList{
            "Dosis | 29-mar-2009 12:00:00 | 8 | 25.5 | - -",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
        };
        QTest::newRow("sin descargas, ordenado") << porDescargas(1, [](BodegaRegistros&) {
            return QList<std::int64_t>{};
        }, {Orden::Fecha, false}) << QStringList{};
        QTest::newRow("fecha por operador, descendente")
            << porFecha(1, QDate(2009, 3, 19), QDate(2009, 3, 19), {Orden::Operador, true}) << QStringList{
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
        };
        QTest::newRow("lote por dosis") << porCodigo(TablaDetalle::Lotes, 1, "LOTE'A", {Orden::Dosis, false})
                                        << QStringList{
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
        };
        QTest::newRow("lote que inyecta, ordenado")
            << porCodigo(TablaDetalle::Lotes, 1, "x' OR '1'='1", {Orden::Codigo, false}) << QStringList{};

        // The code is a value, never part of the statement.
        QTest::newRow("lote que inyecta") << porCodigo(TablaDetalle::Lotes, 1, "x' OR '1'='1") << QStringList{};
        QTest::newRow("código en blanco") << porCodigo(TablaDetalle::Individual, 1, "0000000001 ") << QStringList{};
    }

    void filas()
    {
        QFETCH(Filtro, filtro);
        QFETCH(QStringList, esperadas);
        BodegaRegistros bodega;
        QVERIFY2(bodega.lista(), qPrintable(bodega.db.lastError().toString()));
        std::vector<db::Registro> out;
        QVERIFY2(filtro(bodega, out), qPrintable(bodega.db.lastError().toString()));
        QCOMPARE(textos(out), esperadas);
    }

    // A failing read leaves the caller's rows as they were and says why.
    void fallo_dejaLasFilas()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        std::vector<db::Registro> out;
        QVERIFY(db::leerRegistrosPorFecha(bodega.db, 1, QDate(2009, 3, 1), QDate(2009, 3, 31), out));
        const QStringList antes = textos(out);
        // The second table's statement fails at its first step.
        bodega.db.watchSteps([&](std::int64_t, const QString& sql) {
            if (sql.contains(QLatin1String("FROM DetalleLotes")))
                bodega.db.failStepAfter(1, SQLITE_IOERR);
        });
        QVERIFY(!db::leerRegistrosPorFecha(bodega.db, 1, QDate(2009, 3, 1), QDate(2009, 3, 5), out));
        bodega.db.watchSteps({});
        QCOMPARE(bodega.db.lastError().number, SQLITE_IOERR);
        QCOMPARE(textos(out), antes);
    }

    void modo_1000Filas_enElOrdenGuardado()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        // Same time stamp throughout: order by time leaves it to the order stored.
        db::Transaction tx(bodega.db);
        for (int i = 0; i < 1000; ++i)
            QVERIFY(db::insertAplicacion(bodega.db, aplicacion(TablaDetalle::Dosis, bodega.marzo30,
                                                               float(i % 256) / 10.0f, i % 16,
                                                               "2009-04-01 10:00:00", 1)));
        QVERIFY(tx.commit());
        std::vector<db::Registro> out;
        QVERIFY(db::leerRegistrosPorFecha(bodega.db, 1, QDate(2009, 4, 1), QDate(2009, 4, 1), out));
        QCOMPARE(out.size(), std::size_t(1000));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(out[std::size_t(i)].dosis, float(i % 256) / 10.0f);
    }

    // Every filter's statement runs off an index, in index order: no table scan, no sort.
    void planes_usanIndices_data()
    {
        QTest::addColumn<QString>("sentencia");
        for (const char* sql : {db::sql::kSelectDetalleDosisPorDescarga, db::sql::kSelectDetalleLotesPorDescarga,
                                db::sql::kSelectDetalleIndividualPorDescarga, db::sql::kSelectDetalleDosisPorFecha,
                                db::sql::kSelectDetalleLotesPorFecha, db::sql::kSelectDetalleIndividualPorFecha,
                                db::sql::kSelectDetalleLotesPorLote, db::sql::kSelectDetalleIndividualPorBarrica,
                                db::sql::kSelectDescargasPorFecha})
            QTest::newRow(sql) << QString::fromUtf8(sql);
    }

    void planes_usanIndices()
    {
        QFETCH(QString, sentencia);
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        QVERIFY(bodega.db.exec(QStringLiteral("ANALYZE")));
        if (testing::testEngine() == db::Engine::Server) {
            // The server reads a few rows faster without an index: ask for the plan it has when
            // the tables are large, with sample values for the parameters.
            QVERIFY(bodega.db.exec(QStringLiteral("SET enable_seqscan = off")));
            db::Statement plan = bodega.db.prepare(QStringLiteral("EXPLAIN ") + sentencia);
            QVERIFY2(plan.isValid(), qPrintable(bodega.db.lastError().toString()));
            for (const char* nombre : {":descarga", ":modo"})
                plan.bindInt(nombre, 1);
            for (const char* nombre : {":desde", ":hasta"})
                plan.bindDateTime(nombre, testing::dt("2009-03-01 00:00:00"));
            plan.bindText(":codigo", QStringLiteral("x"));
            QString pasos;
            while (plan.step() == db::Step::Row)
                pasos += plan.textValue(0) + QLatin1Char('\n');
            QVERIFY2(pasos.contains(QLatin1String("Index")), qPrintable(pasos));
            QVERIFY2(!pasos.contains(QLatin1String("Seq Scan")), qPrintable(pasos));
            QVERIFY2(!pasos.contains(QLatin1String("Sort")), qPrintable(pasos));
            return;
        }
        db::Statement plan = bodega.db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sentencia);
        QVERIFY2(plan.isValid(), qPrintable(bodega.db.lastError().toString()));
        QStringList pasos;
        while (plan.step() == db::Step::Row)
            pasos << plan.textValue(plan.columnCount() - 1);
        QVERIFY(!pasos.isEmpty());
        for (const QString& paso : pasos) {
            QVERIFY2(paso.contains(QLatin1String("USING INDEX")) || paso.contains(QLatin1String("USING COVERING INDEX")),
                     qPrintable(paso));
            QVERIFY2(!paso.contains(QLatin1String("TEMP B-TREE")), qPrintable(paso));
        }
    }

    void celdas_nulas_vacias()
    {
        db::Registro r;
        r.tabla = TablaDetalle::Lotes;
        r.nulos = db::Registro::SinDosis | db::Registro::SinOperador | db::Registro::SinFecha
            | db::Registro::SinCodigo;
        QCOMPARE(textos({r}), QStringList{"Lotes |  |  |  | "});
    }
};

QTEST_GUILESS_MAIN(TestFiltros)
#include "tst_filtros.moc"
