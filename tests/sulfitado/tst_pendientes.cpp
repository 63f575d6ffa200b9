// SPDX-License-Identifier: GPL-3.0-or-later
// What is due, on a cellar of barrels and lots treated at known days before "today": the kind
// each counts as, the days since, the thresholds' edges, the order of the list, the notice's
// text and the two settings.
#include "CellarFixture.h"
#include "IsolatedSettings.h"

#include "sulfitado/Pendientes.h"

#include <corvan/CorvanComm.h>

#include <QSettings>
#include <QTest>

using namespace corvan;
using namespace corvan::testing;
using sulfitado::Pendiente;

namespace {

const QDate kHoy(2009, 6, 30);

struct BodegaPendientes
{
    QTemporaryDir dir;
    db::Database db;
    bool lista = false;

    BodegaPendientes()
    {
        if (!dir.isValid() || newCellar(dir, db).isEmpty())
            return;
        const std::int64_t d = addDownload(db, QStringLiteral("1234-56"), dt("2009-06-30 08:00:00"));
        std::int64_t id = 0;
        for (const char* b : {"B1", "B2", "B3", "B4", "B5", "B6", "B7"})
            if (!db::insertBarrica(db, QString::fromLatin1(b), id))
                return;
        if (!db::retireBarrica(db, id - 1)) // B6
            return;
        for (const char* l : {"L1", "L2", "L3"})
            if (!db::insertLote(db, QString::fromLatin1(l), 5, id))
                return;
        constexpr auto I = TablaDetalle::Individual;
        constexpr auto L = TablaDetalle::Lotes;
        const QList<db::Aplicacion> filas = {
            aplicacion(I, d, 5.0f, 1, "2009-05-31 00:00:00", 2, QStringLiteral("B1")),   // empty, 30 days
            aplicacion(I, d, 5.5f, 1, "2009-05-30 23:59:59", 2, QStringLiteral("B2")),   // empty, 31 days
            aplicacion(I, d, 6.0f, 1, "2009-04-30 12:00:00", 1, QStringLiteral("B3")),   // full, 61 days
            aplicacion(I, d, 7.0f, 1, "2009-06-20 12:00:00", 1, QStringLiteral("B4")),   // full since
            aplicacion(I, d, 7.0f, 1, "2009-03-01 12:00:00", 2, QStringLiteral("B4")),   //   an older empty one
            aplicacion(I, d, 1.0f, 1, "2009-01-01 12:00:00", 2, QStringLiteral("B6")),   // retired
            aplicacion(I, d, 2.0f, 1, "2009-05-16 12:00:00", 2, QStringLiteral("B7")),   // empty, 45 days
            aplicacion(I, d, 2.0f, 1, "2009-02-01 12:00:00", 1, QStringLiteral("B7")),
            aplicacion(L, d, 3.0f, 1, "2009-05-01 08:00:00", 1, QStringLiteral("L1")),   // 60 days
            aplicacion(L, d, 150.0f, 1, "2009-04-30 08:00:00", 3, QStringLiteral("L2")), // 61 days
            aplicacion(L, d, 4.0f, 1, "2009-06-29 08:00:00", 2, QStringLiteral("L2")),   // mode 2: not counted
        };
        for (const db::Aplicacion& a : filas)
            if (!db::insertAplicacion(db, a))
                return;
        lista = true;
    }
};

QStringList filas(const std::vector<Pendiente>& pendientes)
{
    QStringList out;
    for (const Pendiente& p : pendientes) {
        QStringList celdas;
        for (int c = 0; c < sulfitado::ModeloPendientes::NumColumnas; ++c)
            celdas << sulfitado::ModeloPendientes::texto(p, c);
        out << celdas.join(QStringLiteral(" | "));
    }
    return out;
}

} // namespace

class TestPendientes : public QObject
{
    Q_OBJECT

    BodegaPendientes m_bodega;

private slots:
    void initTestCase() { QVERIFY(m_bodega.lista); }

    void lista()
    {
        std::vector<Pendiente> pendientes;
        QVERIFY(sulfitado::leerPendientes(m_bodega.db, kHoy, {}, pendientes));
        const QStringList esperadas = {
            // Due, the longest waiting first; barrels before lots on a tie.
            "Barrica llena | B3 | 30-abr-2009 12:00:00 | 6 | 1234-56 | 61 | Pendiente de sulfitar",
            "Lote | L2 | 30-abr-2009 08:00:00 | 150 | 1234-56 | 61 | Pendiente de sulfitar",
            "Barrica vacía | B7 | 16-may-2009 12:00:00 | 2 | 1234-56 | 45 | Pendiente de sulfitar",
            "Barrica vacía | B2 | 30-may-2009 23:59:59 | 5.5 | 1234-56 | 31 | Pendiente de sulfitar",
            // Never treated.
            "Barrica | B5 | nunca tratada |  |  |  | ",
            "Lote | L3 | nunca tratada |  |  |  | ",
            // The rest: at the threshold, not past it.
            "Lote | L1 | 01-may-2009 08:00:00 | 3 | 1234-56 | 60 | ",
            "Barrica vacía | B1 | 31-may-2009 00:00:00 | 5 | 1234-56 | 30 | ",
            "Barrica llena | B4 | 20-jun-2009 12:00:00 | 7 | 1234-56 | 10 | ",
        };
        QCOMPARE(filas(pendientes), esperadas);
        const auto r = sulfitado::contarVencidos(pendientes);
        QCOMPARE(r.barricasVacias, 2);
        QCOMPARE(r.lotes, 1);
        QCOMPARE(sulfitado::textoAviso(r), QStringLiteral("2 barricas vacías y 1 lotes pendientes de sulfitar"));
    }

    void umbrales_data()
    {
        QTest::addColumn<int>("vacias");
        QTest::addColumn<int>("llenas");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("un día menos") << 29 << 59 << "3 barricas vacías y 2 lotes pendientes de sulfitar";
        QTest::newRow("al borde") << 31 << 61 << "1 barricas vacías y 0 lotes pendientes de sulfitar";
        QTest::newRow("nada vencido") << 45 << 61 << "";
    }

    void umbrales()
    {
        QFETCH(int, vacias);
        QFETCH(int, llenas);
        QFETCH(QString, aviso);
        std::vector<Pendiente> pendientes;
        QVERIFY(sulfitado::leerPendientes(m_bodega.db, kHoy, {vacias, llenas}, pendientes));
        QCOMPARE(sulfitado::textoAviso(sulfitado::contarVencidos(pendientes)), aviso);
    }

    void ajustes_data()
    {
        QTest::addColumn<QString>("vacias");
        QTest::addColumn<QString>("llenas");
        QTest::addColumn<int>("diasVacias");
        QTest::addColumn<int>("diasLlenas");
        QTest::newRow("sin ajustes") << QString() << QString() << 30 << 60;
        QTest::newRow("ajustados") << "14" << " 90 " << 14 << 90;
        QTest::newRow("no son números") << "quince" << "-3" << 30 << 60;
    }

    void ajustes()
    {
        QFETCH(QString, vacias);
        QFETCH(QString, llenas);
        QFETCH(int, diasVacias);
        QFETCH(int, diasLlenas);
        IsolatedSettings aislados;
        QVERIFY(aislados.valid());
        {
            QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
            if (!vacias.isNull())
                ajustes.setValue(QLatin1String(sulfitado::kDiasAvisoVacias), vacias);
            if (!llenas.isNull())
                ajustes.setValue(QLatin1String(sulfitado::kDiasAvisoLlenas), llenas);
        }
        const sulfitado::Umbrales u = sulfitado::umbralesAjustados();
        QCOMPARE(u.diasVacias, diasVacias);
        QCOMPARE(u.diasLlenas, diasLlenas);
    }
};

QTEST_MAIN(TestPendientes)
#include "tst_pendientes.moc"
