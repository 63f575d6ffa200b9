// SPDX-License-Identifier: GPL-3.0-or-later
// The three "Registros" entries of the main menu open the browser modally, each in its mode, and
// unload it when it closes; a workbook or CSV the browser saves is named in the main window's
// notice panel, whatever the desktop's opener does.
#include "PruebaRegistros.h"

#include "MessageBoxes.h"
#include "records/ExportarExcel.h"

#include "WidgetTestMain.h"
#include "Wiring.h"
#include "records/Registros.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <corvan/CorvanComm.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace corvan;
using namespace corvan::testing;

class TestMenuRegistros : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { shell::olvidarVentanas(); }

    void entrada_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<int>("filas");
        QTest::newRow("vacías") << "mnu_reg_vacias" << "Registro aplicaciones a Barricas Vacías" << 2;
        QTest::newRow("llenas") << "mnu_reg_llenas" << "Registro aplicaciones a Barricas Llenas" << 9;
        QTest::newRow("cubas") << "mnu_reg_cubas" << "Registro aplicaciones a Cubas" << 2;
    }

    void entrada()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, titulo);
        QFETCH(int, filas);
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        CorvanComm corvan;
        registrarVentanas(bodega.db, corvan);
        shell::Principal principal(corvan);
        QAction* accion = principal.findChild<QAction*>(entrada);
        QVERIFY(accion);
        QVERIFY(accion->isEnabled());

        bool modal = false;
        QString visto;
        int halladas = -1;
        QTimer::singleShot(0, [&] {
            auto* r = principal.findChild<records::Registros*>(QStringLiteral("Registros"));
            if (!r)
                return;
            modal = r->isVisible() && r->isModal();
            visto = r->windowTitle();
            r->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(2);
            r->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            halladas = r->findChild<QTableView*>(QStringLiteral("MSFlexGrid1"))->model()->rowCount();
            r->close();
        });
        accion->trigger();
        QVERIFY(modal);
        QCOMPARE(visto, titulo);
        QCOMPARE(halladas, filas);
        QVERIFY(!principal.findChild<records::Registros*>());
    }

    void guardado_nombradoEnLaBarra_data()
    {
        QTest::addColumn<bool>("abre");
        QTest::addColumn<int>("cajas");
        // An opener that "succeeds" (xdg-open started, whatever it then shows): no box.
        QTest::newRow("opener started") << true << 0;
        QTest::newRow("no opener") << false << 1;
    }

    void guardado_nombradoEnLaBarra()
    {
        QFETCH(bool, abre);
        QFETCH(int, cajas);
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        QTemporaryDir destino;
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        const QString documentos = QDir(destino.path()).filePath("Documentos");
        entorno.plantilla = [] { return QStringLiteral(CORVAN_PLANTILLA); };
        entorno.carpetaDestino = [&] { return documentos; };
        entorno.abrirLibro = [&](const QString&) { return abre; };
        QString carpetaDialogo;
        entorno.elegirCsv = [&](QWidget*, const QString& propuesto) {
            carpetaDialogo = QFileInfo(propuesto).absolutePath();
            return QDir(destino.path()).filePath("registros.csv");
        };
        CorvanComm corvan;
        registrarVentanas(bodega.db, corvan);
        shell::Principal principal(corvan);
        auto* aviso = principal.findChild<QLabel*>(QStringLiteral("PanelAviso"));
        QVERIFY(aviso);

        MessageBoxes vistas;
        QString trasLibro, trasCsv;
        bool documentosHechos = false;
        QTimer::singleShot(0, [&] {
            auto* r = principal.findChild<records::Registros*>(QStringLiteral("Registros"));
            if (!r)
                return;
            r->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            r->findChild<QPushButton*>(QStringLiteral("GuardarCsv"))->click();
            trasCsv = aviso->text();
            documentosHechos = QFileInfo(documentos).isDir();
            r->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
            trasLibro = aviso->text();
            r->close();
        });
        principal.findChild<QAction*>(QStringLiteral("mnu_reg_llenas"))->trigger();
        entorno = original;

        const QStringList libros = QDir(documentos).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
        QCOMPARE(libros.size(), 1);
        QCOMPARE(trasLibro, QStringLiteral("Guardado %1 en la carpeta %2").arg(libros.first(), documentos));
        QCOMPARE(trasCsv, QStringLiteral("Guardado registros.csv en la carpeta %1").arg(destino.path()));
        QCOMPARE(vistas.seen().size(), cajas);
        // The CSV dialog started in the documents folder, made for it.
        QCOMPARE(carpetaDialogo, documentos);
        QVERIFY(documentosHechos);
    }
};

CORVAN_WIDGET_TEST_MAIN(TestMenuRegistros)
#include "tst_menu.moc"
