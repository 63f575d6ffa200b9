// SPDX-License-Identifier: GPL-3.0-or-later
// The report's window and the due list's, as the user works them: the preview drawn, the report
// printed (to a PDF printer) and saved, a file that exists refused with a box; the list printed
// and saved as CSV; and the main window's notice of what is due, which opens the list.
#include "PruebaRegistros.h"
#include "PruebaSulfitado.h"

#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"
#include "Wiring.h"
#include "records/ExportarExcel.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"
#include "sulfitado/Impresion.h"
#include "sulfitado/VentanaInforme.h"
#include "sulfitado/VentanaPendientes.h"

#include <corvan/CorvanComm.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace corvan;
using namespace corvan::testing;

class TestVentanas : public QObject
{
    Q_OBJECT

    BodegaSulfitado m_bodega;
    QTemporaryDir m_salida;
    QString m_elegido;   // the file the user "chooses"

    QString ruta(const char* nombre) const { return QDir(m_salida.path()).filePath(QString::fromLatin1(nombre)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bodega.lista());
        QVERIFY(m_salida.isValid());
        sulfitado::EntornoImpresion& e = sulfitado::entornoImpresion();
        e.elegirImpresora = [this](QWidget*, QPrinter& impresora) {
            impresora.setOutputFormat(QPrinter::PdfFormat);
            impresora.setOutputFileName(m_elegido);
            return true;
        };
        e.elegirPdf = [this](QWidget*, const QString&) { return m_elegido; };
        records::entornoExportacion().elegirCsv = [this](QWidget*, const QString&) { return m_elegido; };
        records::entornoExportacion().carpetaDestino = [this] { return m_salida.path(); };
    }

    void cleanup() { shell::olvidarVentanas(); }

    void informe()
    {
        sulfitado::VentanaInforme ventana(m_bodega.db, QDate(2009, 4, 3));
        // The previous month, every kind.
        QCOMPARE(ventana.findChild<QDateEdit*>(QStringLiteral("Desde"))->date(), QDate(2009, 3, 1));
        QCOMPARE(ventana.findChild<QDateEdit*>(QStringLiteral("Hasta"))->date(), QDate(2009, 3, 31));
        for (const char* c : {"TipoLlenas", "TipoVacias", "TipoCubas"})
            QVERIFY(ventana.findChild<QCheckBox*>(QString::fromLatin1(c))->isChecked());
        ventana.findChild<QCheckBox*>(QStringLiteral("TipoCubas"))->setChecked(false);

        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        ventana.findChild<QPushButton*>(QStringLiteral("Mostrar"))->click();
        QTRY_VERIFY(ventana.ultimo().hecho);
        QCOMPARE(ventana.ultimo().aplicaciones, 10);
        auto* vista = ventana.findChild<QPrintPreviewWidget*>(QStringLiteral("VistaPrevia"));
        QCOMPARE(vista->pageCount(), 3);
        vista->setCurrentPage(2);
        QVERIFY(ventana.findChild<QLabel*>(QStringLiteral("Resumen"))->text().contains(ventana.ultimo().huella));
        QVERIFY(!savePicture(ventana, QStringLiteral("informe-sulfitado")).isEmpty());

        m_elegido = ruta("impreso.pdf");
        ventana.findChild<QPushButton*>(QStringLiteral("Imprimir"))->click();
        QVERIFY(textoPdf(m_elegido).contains(QStringLiteral("Total Barricas llenas: 8 aplicaciones, 32.3 g")));
        QCOMPARE(paginasPdf(m_elegido), 3);

        m_elegido = ruta("guardado.pdf");
        ventana.findChild<QPushButton*>(QStringLiteral("GuardarPdf"))->click();
        const QStringList texto = textoPdf(m_elegido);
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 10")));
        QVERIFY(!texto.contains(QStringLiteral("Cubas")));

        // Saving over it again: refused with a box, the file kept.
        const QByteArray antes = fileBytes(m_elegido);
        MessageBoxes cajas;
        ventana.findChild<QPushButton*>(QStringLiteral("GuardarPdf"))->click();
        QCOMPARE(cajas.seen().size(), 1);
        QVERIFY(cajas.texts().join(QString()).contains(QStringLiteral("Ya existe")));
        QCOMPARE(fileBytes(m_elegido), antes);
    }

    void pendientes()
    {
        sulfitado::VentanaPendientes ventana(m_bodega.db);
        QVERIFY(ventana.cargar(QDate(2009, 6, 30)));
        auto* grilla = ventana.findChild<QTableView*>(QStringLiteral("Grilla"));
        // The live barrel (empty since March) and lots of the fixture, all due, the longest waiting first.
        QStringList codigos;
        for (int r = 0; r < grilla->model()->rowCount(); ++r) {
            codigos << grilla->model()->index(r, 1).data().toString();
            QCOMPARE(grilla->model()->index(r, 6).data().toString(), QStringLiteral("Pendiente de sulfitar"));
        }
        QCOMPARE(codigos, (QStringList{"AÑEJO", "REHECHO", "0000000001", "LOTE'A"}));
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QVERIFY(!savePicture(ventana, QStringLiteral("pendientes-sulfitar")).isEmpty());

        m_elegido = ruta("pendientes.pdf");
        ventana.findChild<QPushButton*>(QStringLiteral("Imprimir"))->click();
        const QStringList texto = textoPdf(m_elegido);
        QVERIFY(texto.contains(QStringLiteral("Pendientes de sulfitar")));
        QVERIFY(texto.contains(QStringLiteral("Página 1 de 1")));
        QVERIFY(texto.join(QLatin1Char('\n')).contains(QStringLiteral("LOTE'A")));

        m_elegido = ruta("pendientes.csv");
        ventana.findChild<QPushButton*>(QStringLiteral("GuardarCsv"))->click();
        const QString csv = QString::fromUtf8(fileBytes(m_elegido));
        QVERIFY(csv.contains(QStringLiteral("Tipo;Código;Última aplicación;Dosis (g);Equipo;Días;Aviso")));
        QVERIFY(csv.contains(QStringLiteral("Barrica vacía;0000000001;06-mar-2009 10:00:00;7,5;9999-01;116;Pendiente de sulfitar")));

        // The workbook, from the template, opened for the user and read back by exceljs.
        QStringList abiertos;
        records::EntornoExportacion& entorno = records::entornoExportacion();
        entorno.plantilla = [] { return QStringLiteral(CORVAN_PLANTILLA); };
        entorno.abrirLibro = [&](const QString& libro) {
            abiertos << libro;
            return true;
        };
        {
            // With no main window to name it, a box says where the workbook was saved.
            testing::MessageBoxes cajas;
            ventana.findChild<QPushButton*>(QStringLiteral("Exportar"))->click();
            QCOMPARE(cajas.seen().size(), 1);
            QVERIFY2(cajas.seen().first().text.startsWith(QStringLiteral("Guardado ")),
                     qPrintable(cajas.seen().first().text));
        }
        QCOMPARE(abiertos.size(), 1);
        const QStringList libro = leerConExcelJs(abiertos.first());
        QCOMPARE(libro.value(0), QStringLiteral("Tipo|Código|Última aplicación|Dosis (g)|Equipo|Días|Aviso"));
        QCOMPARE(libro.value(3), QStringLiteral("Barrica vacía|0000000001|06-mar-2009 10:00:00|7.5|9999-01|116|Pendiente de sulfitar"));
    }

    // The notice in the main window's own panel, and a click on it opening the list.
    void avisoEnLaBarraDeEstado()
    {
        CorvanComm corvan;
        registrarVentanas(m_bodega.db, corvan);
        shell::Principal principal(corvan);
        auto* panel = principal.findChild<QPushButton*>(QStringLiteral("PanelPendientes"));
        QVERIFY(panel);
        QVERIFY(panel->isHidden());
        {
            // Start-up reads the notice; with no device it also says so in a box.
            MessageBoxes cajas;
            principal.cargar();
        }
        // Today is long after the fixture's applications: the barrel and the three lots are due.
        QCOMPARE(panel->text(), QStringLiteral("1 barricas vacías y 3 lotes pendientes de sulfitar"));
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        QVERIFY(panel->isVisible());
        QVERIFY(!savePicture(principal, QStringLiteral("principal-pendientes")).isEmpty());

        bool abierta = false;
        QTimer::singleShot(0, [&] {
            auto* lista = principal.findChild<sulfitado::VentanaPendientes*>(QStringLiteral("Pendientes"));
            abierta = lista && lista->isVisible();
            if (lista)
                lista->close();
        });
        panel->click();
        QVERIFY(abierta);

        // Nothing due: no notice.
        shell::registrarAviso(shell::Aviso::Pendientes, [] { return QString(); });
        principal.actualizarAvisos();
        QVERIFY(!panel->isVisible());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestVentanas)
#include "tst_ventanas.moc"
