// SPDX-License-Identifier: GPL-3.0-or-later
// The keys every grid has (Tab and Shift+Tab leave it, the arrows move in it, Return moves down
// and leaves the cell it was on, Escape closes the window), the frame that shows a grid or a tab
// bar has the focus, the width of a code column, and a window's first size on its screen.
#include "Manejo.h"
#include "ShellTest.h"

#include <QDialog>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

using namespace corvan::shell;
using namespace corvan::testing;

namespace {

// A field, a grid of 'filas' rows and 3 columns, and a button that is the dialog's default, in
// that order; the grid's current cell on (0, 0) when it has rows.
struct Ventana
{
    QDialog dialogo;
    QLineEdit* antes = new QLineEdit(&dialogo);
    QTableView* grilla = new QTableView(&dialogo);
    QPushButton* despues = new QPushButton(QStringLiteral("&Aceptar"), &dialogo);
    QStandardItemModel modelo;
    int pulsado = 0;

    explicit Ventana(int filas) : modelo(filas, 3)
    {
        auto* capa = new QVBoxLayout(&dialogo);
        capa->addWidget(antes);
        capa->addWidget(grilla);
        capa->addWidget(despues);
        despues->setDefault(true);
        QObject::connect(despues, &QPushButton::clicked, [this] { ++pulsado; });
        grilla->setModel(&modelo);
        prepararGrilla(*grilla);
        if (filas > 0)
            grilla->setCurrentIndex(modelo.index(0, 0));
        dialogo.show();
        dialogo.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        grilla->setFocus(Qt::TabFocusReason);
    }
    QPoint celda() const { return {grilla->currentIndex().row(), grilla->currentIndex().column()}; }
    QFocusFrame* marco() const { return dialogo.findChild<QFocusFrame*>(); }
};

} // namespace

class TestManejo : public QObject
{
    Q_OBJECT

private slots:
    void tabLeavesTheGridBothWays()
    {
        Ventana v(3);
        QCOMPARE(QApplication::focusWidget(), v.grilla);
        QTest::keyClick(v.grilla, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), v.despues);
        QCOMPARE(v.celda(), QPoint(0, 0));
        QTest::keyClick(v.despues, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), v.grilla);
        QTest::keyClick(v.grilla, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), v.antes);
    }

    void arrowsMoveBetweenCells()
    {
        Ventana v(3);
        QTest::keyClick(v.grilla, Qt::Key_Right);
        QTest::keyClick(v.grilla, Qt::Key_Down);
        QCOMPARE(v.celda(), QPoint(1, 1));
        QTest::keyClick(v.grilla, Qt::Key_Up);
        QTest::keyClick(v.grilla, Qt::Key_Left);
        QCOMPARE(v.celda(), QPoint(0, 0));
        QCOMPARE(QApplication::focusWidget(), v.grilla);
    }

    void returnMovesDownAndLeavesTheCellOnTheLastRowToo_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void returnMovesDownAndLeavesTheCellOnTheLastRowToo()
    {
        QFETCH(int, tecla);
        Ventana v(2);
        QTest::keyClick(v.grilla, Qt::Key_Right);
        QSignalSpy dejadas(v.grilla->selectionModel(), &QItemSelectionModel::currentChanged);
        QTest::keyClick(v.grilla, Qt::Key(tecla));
        QCOMPARE(v.celda(), QPoint(1, 1));
        QCOMPARE(dejadas.size(), 1);
        QCOMPARE(dejadas.at(0).at(1).toModelIndex(), v.modelo.index(0, 1));

        // On the last row it stays, and the cell is left (and so saved) all the same; the
        // dialog's default button is not pressed.
        dejadas.clear();
        QTest::keyClick(v.grilla, Qt::Key(tecla));
        QCOMPARE(v.celda(), QPoint(1, 1));
        QVERIFY(!dejadas.isEmpty());
        QCOMPARE(dejadas.first().at(1).toModelIndex(), v.modelo.index(1, 1));
        QCOMPARE(v.pulsado, 0);
        QVERIFY(v.dialogo.isVisible());
    }

    void returnInAnEmptyGridPressesNothing()
    {
        Ventana v(0);
        QTest::keyClick(v.grilla, Qt::Key_Return);
        QCOMPARE(v.pulsado, 0);
        QVERIFY(v.dialogo.isVisible());
    }

    void escapeInTheGridClosesTheWindow()
    {
        Ventana v(3);
        QTest::keyClick(v.grilla, Qt::Key_Escape);
        QVERIFY(!v.dialogo.isVisible());
        QCOMPARE(v.dialogo.result(), int(QDialog::Rejected));
    }

    void aFrameShowsTheFocusOfAnEmptyGrid()
    {
        Ventana v(0);
        QVERIFY(v.marco());
        QVERIFY(v.marco()->isVisible());
        savePicture(v.dialogo, QStringLiteral("manejo-grilla-vacia-con-foco"));
        QTest::keyClick(v.grilla, Qt::Key_Tab);
        QVERIFY(!v.marco()->isVisible());
        QTest::keyClick(v.despues, Qt::Key_Backtab);
        QVERIFY(v.marco()->isVisible());
    }

    void aFrameShowsTheFocusOfATabBar()
    {
        QDialog dialogo;
        auto* pestanas = new QTabWidget(&dialogo);
        pestanas->addTab(new QLineEdit, QStringLiteral("&Uno"));
        pestanas->addTab(new QLineEdit, QStringLiteral("&Dos"));
        auto* campo = new QLineEdit(&dialogo);
        auto* capa = new QVBoxLayout(&dialogo);
        capa->addWidget(campo);
        capa->addWidget(pestanas);
        mostrarFocoPestanas(*pestanas);
        dialogo.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        campo->setFocus();
        QTest::keyClick(campo, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), pestanas->tabBar());
        auto* marco = dialogo.findChild<QFocusFrame*>();
        QVERIFY(marco && marco->isVisible());
        savePicture(dialogo, QStringLiteral("manejo-pestanas-con-foco"));
        QTest::keyClick(pestanas->tabBar(), Qt::Key_Backtab);
        QVERIFY(!marco->isVisible());
    }

    // Ten of the widest capital or digit fit, with the cell's margins, in every font and size.
    void aCodeColumnHoldsTenOfTheWidestCharacters_data()
    {
        QTest::addColumn<int>("puntos");
        QTest::addColumn<bool>("negrita");
        for (int puntos : {7, 9, 12, 18})
            for (bool negrita : {false, true})
                QTest::addRow("%d pt%s", puntos, negrita ? " bold" : "") << puntos << negrita;
    }
    void aCodeColumnHoldsTenOfTheWidestCharacters()
    {
        QFETCH(int, puntos);
        QFETCH(bool, negrita);
        QTableView grilla;
        QFont letra = grilla.font();
        letra.setPointSize(puntos);
        letra.setBold(negrita);
        grilla.setFont(letra);
        const int ancho = anchoColumnaCodigo(grilla);
        const int margenes = 2 * (grilla.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grilla) + 1);
        const QFontMetrics medidas(letra);
        int masAncho = 0;
        for (const QString& codigo : {QStringLiteral("WWWWWWWWWW"), QStringLiteral("MMMMMMMMMM"),
                                      QStringLiteral("0000000000"), QStringLiteral("0000000L01")}) {
            QVERIFY2(medidas.horizontalAdvance(codigo) + margenes <= ancho, qPrintable(codigo));
            masAncho = std::max(masAncho, medidas.horizontalAdvance(codigo));
        }
        // No wider than ten of the widest need.
        QCOMPARE(ancho, masAncho + margenes);
    }

    void theFirstSizeIsBoundedByTheRoom_data()
    {
        QTest::addColumn<QSize>("disenado");
        QTest::addColumn<QSize>("disponible");
        QTest::addColumn<QSize>("tamano");
        const QSize marco = kMarcoVentana;
        QTest::newRow("room enough") << QSize(860, 600) << QSize(1366, 728) << QSize(860, 600);
        QTest::newRow("too tall (scale 2 on 1920x1080)")
            << QSize(860, 600) << QSize(960, 510) << QSize(860, 510 - marco.height());
        QTest::newRow("too wide and too tall")
            << QSize(900, 700) << QSize(640, 480) << QSize(640, 480) - marco;
        QTest::newRow("just fits") << QSize(900, 700) << QSize(900, 700) + marco << QSize(900, 700);
    }
    void theFirstSizeIsBoundedByTheRoom()
    {
        QFETCH(QSize, disenado);
        QFETCH(QSize, disponible);
        QFETCH(QSize, tamano);
        QCOMPARE(tamanoAcotado(disenado, disponible), tamano);
    }

    void aWindowOpensWithinItsScreen()
    {
        const QSize disponible = QGuiApplication::primaryScreen()->availableGeometry().size();
        QDialog dialogo;
        fijarTamanoInicial(dialogo, disponible + QSize(300, 400));
        QCOMPARE(dialogo.size(), disponible - kMarcoVentana);
        QDialog pequeno;
        fijarTamanoInicial(pequeno, QSize(200, 100));
        QCOMPARE(pequeno.size(), QSize(200, 100));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestManejo)
#include "tst_shell_manejo.moc"
