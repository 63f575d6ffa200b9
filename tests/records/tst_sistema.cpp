// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system: the demo device played by corvan-sim on a pseudo-terminal, its log brought
// into a cellar by the real download window and serial component, then looked at in the
// records browser in each mode and exported to a workbook that LibreOffice reads back.
#include "PruebaRegistros.h"

#include "PruebaDescarga.h"
#include "SimProcess.h"
#include "WidgetTestMain.h"

#include "download/Descarga.h"
#include "progress/CorvanCommForm.h"
#include "records/ExportarExcel.h"
#include "records/ModeloRegistros.h"
#include "records/Registros.h"

#include <corvan/CorvanComm.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace corvan;
using namespace corvan::testing;

namespace {

// The table name is spliced into the SQL because a statement cannot bind an identifier as a
// parameter; the calls below pass only the literals held in `tablas`.
int cuenta(db::Database& base, const char* tabla, int modo)
{
    return scalar(base, QStringLiteral("SELECT count(*) FROM %1 WHERE Modo = %2").arg(QLatin1String(tabla)).arg(modo))
        .toInt();
}

// The kinds of the grid's rows, in order, as runs: "Dosis x12", "Lotes x30"...
QStringList tramos(const QAbstractItemModel& m)
{
    QStringList t;
    QString actual;
    int n = 0;
    // Goes one step past the last row: the blank kind there differs from the last one and so
    // flushes its run. Dosis, Dosis, Lotes gives "Dosis x2" at r = 2 and "Lotes x1" at r = 3. With
    // no rows nothing is flushed and the list stays empty.
    for (int r = 0; r <= m.rowCount(); ++r) {
        const QString tipo = r < m.rowCount() ? m.data(m.index(r, 0)).toString() : QString();
        if (tipo != actual) {
            if (n)
                t << QStringLiteral("%1 x%2").arg(actual).arg(n);
            actual = tipo;
            n = 0;
        }
        ++n;
    }
    return t;
}

} // namespace

class TestSistemaRegistros : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }

    void demo_descargada_vistaYExportada()
    {
        QFile demo(QStringLiteral(CORVAN_SOURCE_DIR "/sim/scenarios/demo.json"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        SimProcess sim;
        QVERIFY2(sim.start(demo.readAll()), qPrintable(sim.errorText()));
        sim.configurePort();

        QTemporaryDir dir;
        db::Database base;
        QVERIFY(!newCellar(dir, base).isEmpty());
        CorvanComm corvan;
        {
            Vigilante v;
            download::Descarga::abrir(nullptr, corvan, base);
            QCOMPARE(v.resumenesVistos, 1);
        }
        QCOMPARE(countRows(base, QStringLiteral("Descargas")), 1);

        for (int modo = 1; modo <= 3; ++modo) {
            const QStringList esperados = [&] {
                QStringList t;
                const std::pair<const char*, const char*> tablas[] = {
                    {"DetalleDosis", "Dosis"}, {"DetalleLotes", "Lotes"}, {"DetalleIndividual", "Barricas"}};
                for (const auto& [tabla, tipo] : tablas)
                    if (const int n = cuenta(base, tabla, modo))
                        t << QStringLiteral("%1 x%2").arg(QLatin1String(tipo)).arg(n);
                return t;
            }();
            QVERIFY(!esperados.isEmpty());

            records::Registros r(base, std::int16_t(modo));
            QVERIFY(r.cargar());
            QCOMPARE(r.findChild<QComboBox*>("Combo1")->count(), 1);
            r.findChild<QPushButton*>("Command1")->click();
            const auto* modelo = r.findChild<QTableView*>("MSFlexGrid1")->model();
            QCOMPARE(tramos(*modelo), esperados);
            const QStringList porDescarga = filasTexto(*modelo);

            // The same applications by date, over every day the demo's log covers.
            r.findChild<QDateEdit*>("DTPicker1")->setDate(QDate(2000, 1, 1));
            r.findChild<QDateEdit*>("DTPicker2")->setDate(QDate(2099, 12, 31));
            r.findChild<QPushButton*>("Command2")->click();
            QCOMPARE(tramos(*modelo), esperados);
            QStringList porFecha = filasTexto(*modelo);
            QStringList ordenadas = porDescarga;
            std::sort(porFecha.begin(), porFecha.end());
            std::sort(ordenadas.begin(), ordenadas.end());
            QCOMPARE(porFecha, ordenadas);

            if (modo == 1) {
                r.findChild<QPushButton*>("Command1")->click();
                QTemporaryDir destino;
                const records::ResultadoExportacion x = records::escribirLibroDesdeGrilla(
                    *modelo, r.anchosColumnas(), QStringLiteral(CORVAN_PLANTILLA), destino.path(), r.windowTitle(),
                    QDateTime::currentDateTime());
                QVERIFY2(x.hecho, qPrintable(x.mensaje));
                QCOMPARE(leerConLibreOffice(x.archivo), lineasLibreOfficeEsperadas(r.modelo()));
            }
        }
    }
};

CORVAN_WIDGET_TEST_MAIN(TestSistemaRegistros)
#include "tst_sistema.moc"
