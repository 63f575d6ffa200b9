// SPDX-License-Identifier: GPL-3.0-or-later
// The window Registros: what it shows when it opens, the coupled download lists, its three
// "Filtrar" buttons, a failed query, and the pictures of a result and of its chart.
#include "PruebaRegistros.h"

#include "Captions.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"

#include "records/ExportarExcel.h"
#include "records/GraficoRegistros.h"
#include "records/ModeloRegistros.h"
#include "records/Registros.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace corvan;
using namespace corvan::testing;
using records::Registros;

namespace {

// Finds a child at any depth by its object name and type. A missing one aborts the run with its
// name, so callers use the pointer without a null check.
template <typename T>
T* control(QWidget& w, const char* nombre)
{
    T* c = w.findChild<T*>(QString::fromLatin1(nombre));
    if (!c)
        qFatal("no control %s", nombre);
    return c;
}

// Reads the model afresh at each call, so a list kept from an earlier call is a snapshot that
// later filters do not touch.
QStringList grilla(Registros& r)
{
    return filasTexto(*control<QTableView>(r, "MSFlexGrid1")->model());
}

QStringList textosLista(QComboBox* c)
{
    QStringList t;
    for (int i = 0; i < c->count(); ++i)
        t << c->itemText(i);
    return t;
}

// Three lots, of which the second is retired, to show that the window lists only the live ones.
// The apostrophe in the first must survive the trip into the query when it is filtered by lot.
void agregarLotes(db::Database& db)
{
    std::int64_t id = 0;
    QVERIFY(db::insertLote(db, QStringLiteral("LOTE'A"), 4, id));
    QVERIFY(db::insertLote(db, QStringLiteral("RETIRADO01"), 4, id));
    // `id` holds the key of the latest insert, here RETIRADO01, so this line has to stay between
    // the second and the third insert.
    QVERIFY(db::retireLote(db, id));
    QVERIFY(db::insertLote(db, QStringLiteral("00000000L2"), 2, id));
}

} // namespace

class TestVentana : public QObject
{
    Q_OBJECT

private slots:
    void apertura_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QStringList>("cuentas");
        QTest::addColumn<QStringList>("lotes");
        // Each download's count of the mode's applications; the lots those applications carry.
        QTest::newRow("llenas") << 1 << "Registro aplicaciones a Barricas Llenas"
                                << QStringList{"3 aplicaciones", "4 aplicaciones", "2 aplicaciones"}
                                << QStringList{"00000000L2", "LOTE'A"};
        QTest::newRow("vacías") << 2 << "Registro aplicaciones a Barricas Vacías"
                                << QStringList{"1 aplicación", "1 aplicación", "ninguna aplicación"} << QStringList{};
        QTest::newRow("cubas") << 3 << "Registro aplicaciones a Cubas"
                               << QStringList{"ninguna aplicación", "1 aplicación", "1 aplicación"}
                               << QStringList{"LOTE'A"};
    }

    void apertura()
    {
        QFETCH(int, modo);
        QFETCH(QString, titulo);
        QFETCH(QStringList, cuentas);
        QFETCH(QStringList, lotes);
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        agregarLotes(bodega.db);
        // Who stored each download: unknown for the first (stored before it was kept).
        QVERIFY(bodega.db.exec(QStringLiteral("UPDATE Descargas SET PC = 'OFICINA', UsuarioPC = 'ana' WHERE ID = %1")
                                   .arg(bodega.marzo20)));
        QVERIFY(bodega.db.exec(QStringLiteral("UPDATE Descargas SET PC = 'BODEGA-2' WHERE ID = %1").arg(bodega.marzo30)));
        Registros r(bodega.db, std::int16_t(modo));
        QVERIFY(r.cargar());
        QCOMPARE(r.windowTitle(), titulo);
        QVERIFY(r.isModal());

        auto* pestanas = control<QTabWidget>(r, "SSTab1");
        QCOMPARE(pestanas->count(), 3);
        QCOMPARE(withoutMnemonic(pestanas->tabText(0)), QStringLiteral("Por fecha de descarga"));
        QCOMPARE(withoutMnemonic(pestanas->tabText(1)), QStringLiteral("Por fecha de aplicación"));
        QCOMPARE(withoutMnemonic(pestanas->tabText(2)), QStringLiteral("Por Lote o Barrica"));
        QCOMPARE(pestanas->currentIndex(), 0);

        // Both lists by download date, each entry with its device, its count, who stored it and
        // its key.
        const QStringList descargas = {"10-mar-2009 10:00:00 · equipo 1234-56 · " + cuentas[0] + " · —",
                                       "20-mar-2009 10:00:00 · equipo 1234-56 · " + cuentas[1] + " · OFICINA/ana",
                                       "30-mar-2009 10:00:00 · equipo 9999-01 · " + cuentas[2] + " · BODEGA-2/—"};
        for (const char* nombre : {"Combo1", "Combo2"}) {
            auto* lista = control<QComboBox>(r, nombre);
            QVERIFY(!lista->isEditable());
            QCOMPARE(textosLista(lista), descargas);
            QCOMPARE(lista->currentIndex(), 0);
            QCOMPARE(lista->itemData(0).toLongLong(), bodega.marzo10);
            QCOMPARE(lista->itemData(1).toLongLong(), bodega.marzo20);
        }
        // The pickers span the newest download's applications (of every mode).
        QCOMPARE(control<QDateEdit>(r, "DTPicker1")->date(), QDate(2009, 3, 29));
        QCOMPARE(control<QDateEdit>(r, "DTPicker2")->date(), QDate(2009, 3, 29));
        QVERIFY(control<QRadioButton>(r, "Option1")->isChecked());
        QCOMPARE(withoutMnemonic(control<QRadioButton>(r, "Option1")->text()), QStringLiteral("Lote"));
        QCOMPARE(withoutMnemonic(control<QRadioButton>(r, "Option2")->text()), QStringLiteral("Barrica"));
        // The lots the mode's applications carry, by code (not RETIRADO01, which none carries).
        QCOMPARE(textosLista(control<QComboBox>(r, "Combo3")), lotes);
        QCOMPARE(control<QComboBox>(r, "Combo3")->currentIndex(), lotes.isEmpty() ? -1 : 0);
        QCOMPARE(control<QLabel>(r, "lblFilas")->text(), QString());

        auto* vista = control<QTableView>(r, "MSFlexGrid1");
        QCOMPARE(vista->model()->rowCount(), 0);
        QStringList cabecera;
        for (int c = 0; c < vista->model()->columnCount(); ++c)
            cabecera << vista->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(cabecera, (QStringList{"Tipo Operación", "Fecha", "ID Operador", "Dosis (g)", "ID Lote/Barrica"}));
        // At least 1500, 2000, 1500, 1000, 2000 twips at 96 dots per inch, and a whole date.
        const QList<int> anchos = r.anchosColumnas();
        const QList<int> disenados = {100, 133, 100, 66, 133};
        QCOMPARE(anchos.size(), 5);
        for (int c = 0; c < 5; ++c)
            QVERIFY(anchos[c] >= disenados[c]);
        QVERIFY(anchos[1] > vista->fontMetrics().horizontalAdvance(QStringLiteral("29-sep-2009 23:59:59")));
        // A code of ten of the font's widest letters shows whole.
        QVERIFY(anchos[4] >= vista->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
        QCOMPARE(withoutMnemonic(control<QPushButton>(r, "Command4")->text()), QStringLiteral("Exportar a Excel"));
        for (const char* nombre : {"Command1", "Command2", "Command3"})
            QCOMPARE(withoutMnemonic(control<QPushButton>(r, nombre)->text()), QStringLiteral("Filtrar"));
    }

    void sinDescargas_listasVacias_filtrarNoHaceNada()
    {
        QTemporaryDir dir;
        db::Database db;
        QVERIFY(!newCellar(dir, db).isEmpty());
        Registros r(db, 1);
        QVERIFY(r.cargar());
        for (const char* nombre : {"Combo1", "Combo2"}) {
            QCOMPARE(control<QComboBox>(r, nombre)->count(), 0);
            QCOMPARE(control<QComboBox>(r, nombre)->currentIndex(), -1);
        }
        MessageBoxes cajas;
        // With no entry selected (index -1) the filter has no download to ask for: it leaves the
        // grid empty and shows no box.
        control<QPushButton>(r, "Command1")->click();
        QCOMPARE(grilla(r), QStringList{});
        QVERIFY(cajas.seen().isEmpty());
    }

    // The downloads cannot be read: a critical box with the engine's number, and no window.
    void aperturaFallida_cajaSinVentana()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        // The statement to fail is picked by its text, so the test does not depend on how many
        // others run before it.
        bodega.db.watchSteps([&](std::int64_t, const QString& sql) {
            if (sql.contains(QLatin1String("FROM Descargas")))
                bodega.db.failStepAfter(1, SQLITE_IOERR);
        });
        MessageBoxes cajas;
        // Closes the window should one come up; the timer goes with this scope.
        bool vista = false;
        // A timer of 0 ms fires only once an event loop runs. Should the window open, its own loop
        // would fire it, and closing the window lets BarricaCuba return instead of hanging the
        // test.
        QTimer cierre;
        cierre.setSingleShot(true);
        connect(&cierre, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* r = qobject_cast<Registros*>(w); r && r->isVisible()) {
                    vista = true;
                    r->close();
                }
        });
        cierre.start(0);
        Registros::BarricaCuba(nullptr, bodega.db);
        // Taken off before the checks, so that no later statement sets off the fault again.
        bodega.db.watchSteps({});
        QVERIFY(!vista);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Registro aplicaciones a Cubas"));
        QVERIFY(cajas.seen().first().text.contains(QString::number(SQLITE_IOERR)));
    }

    // Drives the two lists by index: a new start carries the end along, and an end may move freely
    // as long as it is not above the start.
    void listasAcopladas()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        auto* inicio = control<QComboBox>(r, "Combo1");
        auto* fin = control<QComboBox>(r, "Combo2");
        inicio->setCurrentIndex(1);
        QCOMPARE(fin->currentIndex(), 1);
        fin->setCurrentIndex(2);
        QCOMPARE(fin->currentIndex(), 2);
        // An end above the start snaps back to the start.
        fin->setCurrentIndex(0);
        QCOMPARE(fin->currentIndex(), 1);
        // The end stands at 1, which would still be valid for a start of 0, yet it follows the
        // start down.
        inicio->setCurrentIndex(0);
        QCOMPARE(fin->currentIndex(), 0);
    }

    void filtrarPorDescarga_rango()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        // Moving the start to 1 moves the end to 1 as well, so the first run covers the download
        // of 20 March alone.
        control<QComboBox>(r, "Combo1")->setCurrentIndex(1);
        control<QPushButton>(r, "Command1")->click();
        // Rows are grouped by kind, doses, then lots, then barrels, and within the doses the
        // newest comes first. Applications of 18 and 19 March appear because the download decides,
        // not their own date.
        QCOMPARE(grilla(r), (QStringList{
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
            "Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002",
        }));
        // Widening the end to the third download adds its rows to the four above, six in all,
        // still grouped by kind.
        control<QComboBox>(r, "Combo2")->setCurrentIndex(2);
        control<QPushButton>(r, "Command1")->click();
        QCOMPARE(grilla(r).size(), 6);
        QVERIFY(grilla(r).first().startsWith(QLatin1String("Dosis | 19-mar-2009 23:59:59")));
        QVERIFY(grilla(r).last().startsWith(QLatin1String("Barricas")));
    }

    void filtrarPorFecha_pickers()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        control<QDateEdit>(r, "DTPicker1")->setDate(QDate(2009, 3, 19));
        control<QDateEdit>(r, "DTPicker2")->setDate(QDate(2009, 3, 19));
        control<QPushButton>(r, "Command2")->click();
        // For the single day 19 March the range runs from its first midnight to the one that ends
        // it, both included: 20-mar 00:00:00 is in, 18-mar 23:59:59 is out. Here the doses run
        // oldest first, the reverse of the filter by download.
        QCOMPARE(grilla(r), (QStringList{
            "Dosis | 19-mar-2009 07:00:00 | 4 | 0.5 | - -",
            "Dosis | 19-mar-2009 23:59:59 | 4 | 2.5 | - -",
            "Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2",
        }));
        // The grid keeps the last result across tabs, until the next run empties it.
        control<QTabWidget>(r, "SSTab1")->setCurrentIndex(2);
        QCOMPARE(grilla(r).size(), 3);
        control<QDateEdit>(r, "DTPicker1")->setDate(QDate(2011, 1, 1));
        control<QDateEdit>(r, "DTPicker2")->setDate(QDate(2011, 1, 1));
        control<QPushButton>(r, "Command2")->click();
        QCOMPARE(grilla(r), QStringList{});
    }

    void filtrarPorLoteYBarrica()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        agregarLotes(bodega.db);
        // A lot retired since its applications is still offered, named as retired.
        std::optional<db::Lote> l2;
        QList<db::Lote> vivos;
        QVERIFY(db::readLotesVivos(bodega.db, vivos));
        for (const db::Lote& l : vivos)
            if (l.codigo == QLatin1String("00000000L2"))
                QVERIFY(db::retireLote(bodega.db, l.id));
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        auto* codigos = control<QComboBox>(r, "Combo3");
        QCOMPARE(textosLista(codigos), (QStringList{"00000000L2 (retirado)", "LOTE'A"}));
        control<QPushButton>(r, "Command3")->click();
        QCOMPARE(grilla(r), QStringList{"Lotes | 20-mar-2009 00:00:00 | 5 | 3 | 00000000L2"});
        codigos->setCurrentIndex(1);
        control<QPushButton>(r, "Command3")->click();
        QCOMPARE(grilla(r), (QStringList{
            "Lotes | 09-mar-2009 09:00:00 | 2 | 25 | LOTE'A",
            "Lotes | 29-mar-2009 12:00:00 | 7 | 4 | LOTE'A",
        }));
        QCOMPARE(control<QLabel>(r, "lblFilas")->text(), QStringLiteral("2 aplicaciones"));

        // Barrels the cellar never registered are offered as they are; a retired one says so.
        std::int64_t id = 0;
        QVERIFY(db::insertBarrica(bodega.db, QStringLiteral("0000000002"), id));
        QVERIFY(db::retireBarrica(bodega.db, id));
        control<QRadioButton>(r, "Option2")->click();
        QCOMPARE(textosLista(codigos), (QStringList{"0000000001", "0000000002 (retirado)"}));
        codigos->setCurrentIndex(1);
        control<QPushButton>(r, "Command3")->click();
        QCOMPARE(grilla(r), QStringList{"Barricas | 18-mar-2009 23:59:59 | 6 | 1.5 | 0000000002"});

        // A mode whose applications carry no barrel: an empty list, and "Filtrar" leaves the header.
        Registros cubas(bodega.db, 3);
        QVERIFY(cubas.cargar());
        control<QRadioButton>(cubas, "Option2")->click();
        QCOMPARE(control<QComboBox>(cubas, "Combo3")->count(), 0);
        control<QPushButton>(cubas, "Command3")->click();
        QCOMPARE(grilla(cubas), QStringList{});
        QCOMPARE(control<QLabel>(cubas, "lblFilas")->text(), QStringLiteral("Ninguna aplicación"));
    }

    void consultaFallida_cajaYGrillaIntacta()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        control<QComboBox>(r, "Combo2")->setCurrentIndex(2);
        control<QPushButton>(r, "Command1")->click();
        const QStringList antes = grilla(r);
        QCOMPARE(antes.size(), 9);

        bodega.db.watchSteps([&](std::int64_t, const QString& sql) {
            if (sql.contains(QLatin1String("FROM DetalleIndividual")))
                bodega.db.failStepAfter(1, SQLITE_CORRUPT);
        });
        MessageBoxes cajas;
        control<QPushButton>(r, "Command2")->click();
        bodega.db.watchSteps({});
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        QCOMPARE(cajas.seen().first().title, r.windowTitle());
        QVERIFY2(cajas.seen().first().text.contains(QString::number(SQLITE_CORRUPT)), qPrintable(cajas.seen().first().text));
        QCOMPARE(grilla(r), antes);
        // A header click sorts the rows shown: the filter they came from runs again.
        control<QTableView>(r, "MSFlexGrid1")->horizontalHeader()->setSortIndicator(
            records::ModeloRegistros::ColFecha, Qt::AscendingOrder);
        QCOMPARE(grilla(r).size(), antes.size());
        QVERIFY(grilla(r).first().startsWith(QLatin1String("Dosis | 09-mar-2009 08:00:00")));
    }

    // The chart of a filter by days covers those days whole, a day without applications at zero.
    void grafico_cubreLosDiasDelFiltro()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        control<QDateEdit>(r, "DTPicker1")->setDate(QDate(2009, 3, 1));
        control<QDateEdit>(r, "DTPicker2")->setDate(QDate(2009, 3, 31));
        control<QPushButton>(r, "Command2")->click();
        control<QPushButton>(r, "VerGrafico")->click();
        QChart* grafico = control<QChartView>(r, "Grafico")->chart();
        QVERIFY(grafico);
        auto* barras = qobject_cast<QBarSeries*>(grafico->series().value(0));
        QVERIFY(barras);
        QCOMPARE(barras->barSets().first()->count(), 31);
        QCOMPARE(barras->barSets().first()->at(0), 0.0);
        // A filter that finds nothing: nothing to chart.
        control<QDateEdit>(r, "DTPicker1")->setDate(QDate(2011, 1, 1));
        control<QDateEdit>(r, "DTPicker2")->setDate(QDate(2011, 1, 31));
        control<QPushButton>(r, "Command2")->click();
        grafico = control<QChartView>(r, "Grafico")->chart();
        QVERIFY(grafico->series().isEmpty());
        QCOMPARE(grafico->title(), QString::fromUtf8(records::kNadaQueMostrar));
    }

    void exportarYCsv_porSusBotones()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        QTemporaryDir destino;
        // A reference to the settings the window itself uses, with a copy kept beside it. The copy
        // goes back at the end because the functions set below refer to locals of this test.
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        QStringList abiertos;
        entorno.plantilla = [] { return QStringLiteral(CORVAN_SOURCE_DIR "/no-such-General.xlsx"); };
        entorno.carpetaDestino = [&] { return destino.path(); };
        entorno.abrirLibro = [&](const QString& ruta) { abiertos << ruta; return true; };
        // Takes the place of the file dialog. The proposed path is accepted only if it lies in the
        // destination folder; any other proposal yields no path, and the file read below would not
        // be there.
        entorno.elegirCsv = [&](QWidget*, const QString& propuesto) {
            return QFileInfo(propuesto).absolutePath() == QDir(destino.path()).absolutePath()
                ? propuesto : QString();
        };
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        control<QComboBox>(r, "Combo2")->setCurrentIndex(2);
        control<QPushButton>(r, "Command1")->click();

        // With no template: one box, nothing opened, no file left.
        MessageBoxes cajas;
        control<QPushButton>(r, "Command4")->click();
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Error"));
        QVERIFY(abiertos.isEmpty());
        // Hidden files are listed too, so a leftover temporary file would also be noticed.
        QCOMPARE(QDir(destino.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

        control<QPushButton>(r, "GuardarCsv")->click();
        const QString csv = QDir(destino.path()).filePath(r.windowTitle() + QStringLiteral(".csv"));
        const QByteArray bytes = fileBytes(csv);
        // The file opens with the UTF-8 byte order mark. The escape \xBF ends where it should
        // because the T after it is not a hexadecimal digit.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFTipo Operación;Fecha;ID Operador;Dosis (g);ID Lote/Barrica\r\n"));
        // The decimal sign is a comma, which the semicolon separator leaves free. The apostrophe
        // before "- -" keeps a spreadsheet from reading a cell that starts with a minus as a
        // formula.
        QVERIFY(bytes.contains("Dosis;09-mar-2009 08:00:00;1;12,3;'- -\r\n"));
        // One header and nine rows, the last line ended like the rest.
        QCOMPARE(bytes.count("\r\n"), 10);
        entorno = original;
    }

    // A header click runs the filter again with its order; a second click reverses it; a new
    // filter keeps the order. The count under the grid is the query's.
    void cabecera_ordenaConSuConsulta()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        auto* vista = control<QTableView>(r, "MSFlexGrid1");
        QHeaderView* cabecera = vista->horizontalHeader();
        const auto pulsar = [&](int seccion) {
            const QPoint centro(cabecera->sectionViewportPosition(seccion) + cabecera->sectionSize(seccion) / 2,
                                cabecera->height() / 2);
            QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {}, centro);
        };
        QStringList ordenadas;
        QString ultima;
        bodega.db.watchSteps([&](std::int64_t, const QString& sql) {
            // Each step is seen; a statement is one run of steps with its text.
            const QString orden = sql.section(QLatin1String(" ORDER BY ("), 1);
            if (!orden.isEmpty() && (ordenadas.isEmpty() || ultima != sql))
                ordenadas << orden;
            ultima = sql;
        });
        // Before any filter a click only sets the order.
        pulsar(records::ModeloRegistros::ColDosis);
        QVERIFY(ordenadas.isEmpty());
        control<QComboBox>(r, "Combo2")->setCurrentIndex(2);
        control<QPushButton>(r, "Command1")->click();
        QCOMPARE(control<QLabel>(r, "lblFilas")->text(), QStringLiteral("9 aplicaciones"));
        const auto dosis = [&] {
            QStringList d;
            for (const QString& fila : grilla(r))
                d << fila.section(QLatin1String(" | "), 3, 3);
            return d;
        };
        QCOMPARE(dosis(), (QStringList{"0.5", "1.5", "1.5", "2.5", "3", "4", "12.3", "25", "25.5"}));
        pulsar(records::ModeloRegistros::ColDosis);
        QCOMPARE(dosis(), (QStringList{"25.5", "25", "12.3", "4", "3", "2.5", "1.5", "1.5", "0.5"}));
        QCOMPARE(cabecera->sortIndicatorSection(), int(records::ModeloRegistros::ColDosis));
        QCOMPARE(cabecera->sortIndicatorOrder(), Qt::DescendingOrder);
        pulsar(records::ModeloRegistros::ColFecha);
        QVERIFY(grilla(r).first().startsWith(QLatin1String("Dosis | 09-mar-2009 08:00:00")));
        QVERIFY(grilla(r).last().startsWith(QLatin1String("Lotes | 29-mar-2009 12:00:00")));
        control<QDateEdit>(r, "DTPicker1")->setDate(QDate(2009, 3, 19));
        control<QDateEdit>(r, "DTPicker2")->setDate(QDate(2009, 3, 19));
        control<QPushButton>(r, "Command2")->click();
        QCOMPARE(grilla(r).size(), 3);
        QVERIFY(grilla(r).first().startsWith(QLatin1String("Dosis | 19-mar-2009 07:00:00")));
        QCOMPARE(control<QLabel>(r, "lblFilas")->text(), QStringLiteral("3 aplicaciones"));
        bodega.db.watchSteps({});
        // Each grid above came from a query of its own, sorted by the engine.
        QCOMPARE(ordenadas.size(), 4);
        QVERIFY2(ordenadas[0].startsWith(QLatin1String("Dosis IS NULL), Dosis ASC")), qPrintable(ordenadas[0]));
        QVERIFY2(ordenadas[1].startsWith(QLatin1String("Dosis IS NULL), Dosis DESC")), qPrintable(ordenadas[1]));
        QVERIFY2(ordenadas[3].startsWith(QLatin1String("Fecha IS NULL), Fecha ASC")), qPrintable(ordenadas[3]));
    }

    void fotos_resultadoYGrafico()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        control<QComboBox>(r, "Combo2")->setCurrentIndex(2);
        control<QPushButton>(r, "Command1")->click();
        r.show();
        // The window must be on screen before its picture is taken, and before the chart's
        // visibility is checked: a child of a hidden window never counts as visible.
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        QVERIFY(!savePicture(r, QStringLiteral("registros-resultado")).isEmpty());

        auto* grafico = control<QChartView>(r, "Grafico");
        QVERIFY(!grafico->isVisible());
        control<QPushButton>(r, "VerGrafico")->click();
        QVERIFY(grafico->isVisible());
        QVERIFY(grafico->chart());
        QVERIFY(!grafico->chart()->series().isEmpty());
        // Lets the event loop run for a moment so that the chart just revealed is laid out and
        // painted before the picture.
        QTest::qWait(50);
        QVERIFY(!savePicture(r, QStringLiteral("registros-grafico")).isEmpty());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestVentana)
#include "tst_ventana.moc"
