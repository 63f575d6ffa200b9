// SPDX-License-Identifier: GPL-3.0-or-later
// An office user with a keyboard and no mouse: each main flow runs from the main menu to its
// result with key events only (Alt and a letter for a menu, an entry or a button, Tab, Return,
// Escape, the typed text), on the real windows against the in-process simulator. A step that
// would need a mouse leaves its window open and the flow fails. Message boxes are answered
// with Return. Every window the menu opens gives each button and tab a key of its own and fits
// the room the screen gives it.
#include "Captions.h"
#include "CellarFixture.h"
#include "Pictures.h"
#include "PruebaDescarga.h"
#include "WidgetTestMain.h"
#include "Wiring.h"

#include "../progress/SimRig.h"
#include "db/Consultas.h"
#include "programming/ConfiguraCorvan.h"
#include "records/ExportarExcel.h"
#include "shell/Manejo.h"
#include "shell/Principal.h"
#include "shell/Ventanas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>

using namespace corvan;
using namespace corvan::testing;

namespace {

// The room a window has on the office screens the program is for, in logical pixels.
const QSize kMinimoOficina(960, 540);

// Plays the user at the keyboard while the windows run their own event loops: answers each
// message box with Return, and runs each step once the window it waits for shows (modal and on
// top, with no box over it), outside the tick that found it, so that a step may open more.
class Teclista : public QObject
{
public:
    Teclista()
    {
        connect(&m_timer, &QTimer::timeout, this, &Teclista::revisar);
        m_timer.start(20);
    }

    // When the window named ventana shows, runs paso on it; steps run in the order given.
    void alVer(const QString& ventana, std::function<void(QWidget&)> paso)
    {
        m_pasos.push_back({ventana, std::move(paso)});
    }
    bool terminado() const { return m_pasos.empty() && m_enCurso == 0; }
    const QStringList& cajas() const { return m_cajas; }

private:
    struct Paso
    {
        QString ventana;
        std::function<void(QWidget&)> hacer;
    };

    void revisar()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            if (!caja || !caja->isVisible() || m_respondidas.contains(caja))
                continue;
            m_respondidas.append(caja);
            m_cajas.append(caja->text());
            QTimer::singleShot(0, caja, [caja] { QTest::keyClick(caja, Qt::Key_Return); });
            return;
        }
        if (m_pasos.empty() || QApplication::activePopupWidget())
            return;
        QWidget* arriba = QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != m_pasos.front().ventana || !w->isVisible() || (arriba && arriba != w))
                continue;
            auto hacer = std::move(m_pasos.front().hacer);
            m_pasos.pop_front();
            ++m_enCurso;
            QTimer::singleShot(0, w, [this, w, hacer] {
                hacer(*w);
                --m_enCurso;
                // A failed step closes what it left open, so that the test ends.
                if (QTest::currentTestFailed()) {
                    m_pasos.clear();
                    while (QWidget* modal = QApplication::activeModalWidget())
                        modal->close();
                }
            });
            return;
        }
    }

    QTimer m_timer;
    std::deque<Paso> m_pasos;
    int m_enCurso = 0;
    QList<QPointer<QWidget>> m_respondidas;
    QStringList m_cajas;
};

QWidget* foco()
{
    return QApplication::focusWidget();
}

// Alt and a letter on a window: the button, tab or menu with that key. A button presses itself
// a moment later, as it shows itself pressed first.
void alt(QWidget& ventana, Qt::Key letra)
{
    QTest::keyClick(&ventana, letra, Qt::AltModifier);
}

template <typename T>
T* control(QWidget& ventana, const char* nombre)
{
    return ventana.findChild<T*>(QString::fromLatin1(nombre));
}

// Every button and tab the user can reach has a key of its own, on every tab page.
void revisarTeclas(QWidget& ventana)
{
    QList<QTabWidget*> pestanas = ventana.findChildren<QTabWidget*>();
    const auto revisarPagina = [&ventana] {
        QSet<QChar> teclas;
        for (const Accelerated& a : reachableCaptions(ventana)) {
            const QChar tecla = mnemonicOf(a.caption);
            const QString quien = ventana.objectName() + QStringLiteral(": ") + a.objectName
                                  + QStringLiteral(" \"") + a.caption + QStringLiteral("\"");
            QVERIFY2(!tecla.isNull(), qPrintable(quien + QStringLiteral(" has no key")));
            QVERIFY2(!teclas.contains(tecla), qPrintable(quien + QStringLiteral(" shares its key")));
            teclas.insert(tecla);
        }
    };
    if (pestanas.isEmpty())
        return revisarPagina();
    QTabWidget* p = pestanas.first();
    const int antes = p->currentIndex();
    for (int i = 0; i < p->count(); ++i) {
        if (!p->isTabEnabled(i))
            continue;
        p->setCurrentIndex(i);
        revisarPagina();
    }
    p->setCurrentIndex(antes);
}

// The window opened within the screen's room, and its layout can shrink to an office screen's.
void revisarTamano(QWidget& ventana)
{
    const QSize disponible = ventana.screen()->availableGeometry().size();
    const QString quien = ventana.objectName();
    QVERIFY2(ventana.width() <= disponible.width() - shell::kMarcoVentana.width()
                 && ventana.height() <= disponible.height() - shell::kMarcoVentana.height(),
             qPrintable(QStringLiteral("%1 opened at %2x%3 on a screen of %4x%5")
                            .arg(quien)
                            .arg(ventana.width())
                            .arg(ventana.height())
                            .arg(disponible.width())
                            .arg(disponible.height())));
    const QSize minimo = ventana.minimumSizeHint().expandedTo(ventana.minimumSize());
    QVERIFY2(minimo.width() <= kMinimoOficina.width() - shell::kMarcoVentana.width()
                 && minimo.height() <= kMinimoOficina.height() - shell::kMarcoVentana.height(),
             qPrintable(QStringLiteral("%1's minimum %2x%3").arg(quien).arg(minimo.width()).arg(minimo.height())));
}

void revisarVentana(QWidget& ventana)
{
    revisarTeclas(ventana);
    revisarTamano(ventana);
    savePicture(ventana, QStringLiteral("teclado-") + ventana.objectName());
}

} // namespace

class TestTeclado : public QObject
{
    Q_OBJECT

    struct Programa
    {
        QTemporaryDir dir;
        db::Database db;
        SimRig rig;
        std::unique_ptr<shell::Principal> principal;
    };
    std::unique_ptr<Programa> m_programa;

    shell::Principal& principal() { return *m_programa->principal; }
    db::Database& db() { return m_programa->db; }
    sim::DeviceModel& equipo() { return m_programa->rig.model(); }

    // Alt and the menu's letter on the main window, then the entry's letter in the menu that
    // opened. Returns when the entry's action does (a modal window has closed).
    void elegir(Qt::Key menu, Qt::Key entrada)
    {
        // The offscreen platform gives the main window back its activation only when asked, as
        // a desktop does by itself when a window over it closes.
        principal().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&principal()));
        alt(principal(), menu);
        QWidget* abierto = QApplication::activePopupWidget();
        QVERIFY2(qobject_cast<QMenu*>(abierto), "Alt and the menu's letter opened no menu");
        QTest::keyClick(abierto, entrada);
    }

    // The download by keys: "Programación Corvan → Descargar Corvan", the new device's box
    // answered, the summary closed with its "Cerrar".
    void descargarConTeclas(Teclista& t)
    {
        t.alVer(QStringLiteral("Descarga"), [](QWidget& w) {
            revisarVentana(w);
            alt(w, Qt::Key_C);
        });
        elegir(Qt::Key_P, Qt::Key_D);
        QTRY_VERIFY(t.terminado());
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        CorvanCommForm::setClearingPause(1);
    }
    void init()
    {
        m_programa = std::make_unique<Programa>();
        QVERIFY(!newCellar(m_programa->dir, db()).isEmpty());
        QVERIFY(equipo().addGasRecord(1, 2, registroGas(125, 3, momento(2013, 1, 1, 8, 0, 0), QStringLiteral("0000LOTE01"))));
        QVERIFY(equipo().addGasRecord(1, 2, registroGas(130, 3, momento(2013, 1, 1, 9, 0, 0), QStringLiteral("0000LOTE01"))));
        registrarVentanas(db(), *m_programa->rig.comm);
        m_programa->principal = std::make_unique<shell::Principal>(*m_programa->rig.comm);
        principal().show();
        principal().cargar();
        QVERIFY(QTest::qWaitForWindowActive(&principal()));
    }
    void cleanup()
    {
        m_programa.reset();
        shell::olvidarVentanas();
    }

    void descarga()
    {
        Teclista t;
        descargarConTeclas(t);
        QCOMPARE(t.cajas().size(), 1);   // the device is not registered yet
        QCOMPARE(countRows(db(), QStringLiteral("DetalleLotes")), 2);
        QCOMPARE(registrosEnEquipo(equipo()), 0);
    }

    void registrosFiltroLibroYCsv()
    {
        Teclista t;
        descargarConTeclas(t);
        QTemporaryDir destino;
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        entorno.plantilla = [] { return QStringLiteral(CORVAN_PLANTILLA); };
        entorno.carpetaDestino = [&] { return destino.path(); };
        entorno.abrirLibro = [](const QString&) { return true; };
        const QString csv = QDir(destino.path()).filePath(QStringLiteral("registros.csv"));
        entorno.elegirCsv = [&](QWidget*, const QString&) { return csv; };

        int filas = -1;
        t.alVer(QStringLiteral("Registros"), [&](QWidget& w) {
            revisarVentana(w);
            auto* grilla = control<QAbstractItemView>(w, "MSFlexGrid1");
            // "Filtrar" of the first tab: from the first to the last download, the only one.
            alt(w, Qt::Key_F);
            QTRY_COMPARE(grilla->model()->rowCount(), 2);
            filas = grilla->model()->rowCount();
            // Tab in reading order: from the tabs through the first tab's lists and "Filtrar"
            // to the grid, and out of the grid to the buttons under it.
            QCOMPARE(foco(), control<QTabWidget>(w, "SSTab1")->tabBar());
            for (const char* siguiente : {"Combo1", "Combo2", "Command1"}) {
                QTest::keyClick(foco(), Qt::Key_Tab);
                QCOMPARE(foco(), control<QWidget>(w, siguiente));
            }
            QTest::keyClick(foco(), Qt::Key_Tab);
            QCOMPARE(foco(), grilla);
            QTest::keyClick(foco(), Qt::Key_Down);
            QCOMPARE(grilla->currentIndex().row(), 1);
            QTest::keyClick(foco(), Qt::Key_Tab);
            QCOMPARE(foco(), control<QWidget>(w, "Command4"));
            QTest::keyClick(foco(), Qt::Key_E, Qt::ControlModifier);
            QTRY_VERIFY(!QDir(destino.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files).isEmpty());
            alt(w, Qt::Key_C);
            QTRY_VERIFY(QFileInfo::exists(csv));
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        elegir(Qt::Key_R, Qt::Key_L);
        entorno = original;
        QTRY_VERIFY(t.terminado());
        QCOMPARE(filas, 2);
        QVERIFY(QFileInfo(csv).size() > 0);
    }

    void loteYSerieDeBarricas()
    {
        Teclista t;
        t.alVer(QStringLiteral("AdminLotes"), [](QWidget& w) {
            revisarVentana(w);
            QCOMPARE(foco(), control<QWidget>(w, "Text1"));
            QTest::keyClicks(foco(), QStringLiteral("l7"));
            // Return in the code field moves on; in the last field it creates the lot.
            QTest::keyClick(foco(), Qt::Key_Return);
            QCOMPARE(foco(), control<QWidget>(w, "Text2"));
            QTest::keyClicks(foco(), QStringLiteral("12"));
            QTest::keyClick(foco(), Qt::Key_Return);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        elegir(Qt::Key_D, Qt::Key_L);
        QTRY_VERIFY(t.terminado());
        QList<db::Lote> lotes;
        QVERIFY(db::readLotesVivos(db(), lotes));
        QCOMPARE(lotes.size(), 1);
        QCOMPARE(lotes.first().codigo, QStringLiteral("00000000L7"));
        QCOMPARE(int(lotes.first().tamano), 12);

        t.alVer(QStringLiteral("AdminBarricas"), [](QWidget& w) {
            revisarVentana(w);
            QTest::keyClicks(foco(), QStringLiteral("1"));
            QTest::keyClick(foco(), Qt::Key_Return);
            QTest::keyClicks(foco(), QStringLiteral("3"));
            QTest::keyClick(foco(), Qt::Key_Return);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        elegir(Qt::Key_D, Qt::Key_B);
        QTRY_VERIFY(t.terminado());
        QList<db::Barrica> barricas;
        QVERIFY(db::readBarricasVivas(db(), barricas));
        QStringList codigos;
        for (const db::Barrica& b : barricas)
            codigos << b.codigo;
        QCOMPARE(codigos, (QStringList{"0000000001", "0000000002", "0000000003"}));
        QVERIFY(t.cajas().isEmpty());
    }

    void dosisTecleadaYGrabada()
    {
        elegir(Qt::Key_P, Qt::Key_L);   // Barricas Llenas: a window of its own, not modal
        QPointer<programming::ConfiguraCorvan> w = principal().findChild<programming::ConfiguraCorvan*>();
        QVERIFY(w && w->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(w));
        revisarVentana(*w);
        auto* memoria = control<QAbstractItemView>(*w, "MSFlexGrid1");
        QCOMPARE(foco(), memoria);
        QTest::keyClicks(foco(), QStringLiteral("1,5"));
        QTest::keyClick(foco(), Qt::Key_Return);
        QCOMPARE(memoria->currentIndex().row(), 1);
        QCOMPARE(memoria->model()->index(0, 1).data().toString(), QStringLiteral("01.5"));
        QTest::keyClicks(foco(), QStringLiteral("2"));
        alt(*w, Qt::Key_G);
        auto* estado = control<QLabel>(*w, "Label1");
        QTRY_COMPARE(estado->text(), QStringLiteral("Las dosis de Barricas Llenas se han grabado en Corvan."));
        QCOMPARE(int(equipo().memoryDoses(1)[0]), 15);
        QCOMPARE(int(equipo().memoryDoses(1)[1]), 20);

        // F5 reads the device again: a dose changed on it shows.
        sim::DeviceModel::MemoryDoses otras = equipo().memoryDoses(1);
        otras[0] = 33;
        equipo().setMemoryDoses(1, otras);
        // The progress window of the write has come and gone: the window is given its
        // activation back, as the desktop would.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w->focusWidget(), Qt::Key_F5);
        QTRY_COMPARE(memoria->model()->index(0, 1).data().toString(), QStringLiteral("3.3"));
        QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
    }

    void nombreDeOperador()
    {
        Teclista t;
        t.alVer(QStringLiteral("Operadores"), [&t](QWidget& w) {
            revisarVentana(w);
            auto* grilla = control<QAbstractItemView>(w, "MSFlexGrid1");
            QCOMPARE(foco(), grilla);
            // The first operator's name, in the second column.
            QTest::keyClick(foco(), Qt::Key_Home);
            QTest::keyClick(foco(), Qt::Key_Right);
            QCOMPARE(grilla->currentIndex().column(), 1);
            for (int i = 0; i < 30; ++i)
                QTest::keyClick(foco(), Qt::Key_Backspace);
            QTest::keyClicks(foco(), QStringLiteral("Ana"));
            QTest::keyClick(foco(), Qt::Key_Return);
            // "Grabar Corvan" tells its result in a box; then the window closes with Escape.
            alt(w, Qt::Key_G);
            QTRY_COMPARE(t.cajas().size(), 1);
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        elegir(Qt::Key_P, Qt::Key_O);
        QTRY_VERIFY(t.terminado());
        QCOMPARE(t.cajas().size(), 1);
        std::optional<db::Operador> operador;
        QVERIFY(db::readOperador(db(), 0, operador));
        QVERIFY(operador);
        QCOMPARE(operador->nombre, QStringLiteral("Ana"));
    }

    // The windows the flows above do not visit: each opens from its menu by keys, gives its
    // buttons keys of their own, fits, and closes with Escape.
    void cadaVentanaPorTeclado_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("entrada");
        QTest::addColumn<QString>("ventana");
        QTest::newRow("Archivo → Corvan") << int(Qt::Key_A) << int(Qt::Key_C) << "Config";
        QTest::newRow("Archivo → Copias") << int(Qt::Key_A) << int(Qt::Key_P) << "CopiasSeguridad";
        QTest::newRow("Archivo → Clave") << int(Qt::Key_A) << int(Qt::Key_L) << "VentanaClave";
        QTest::newRow("Programación → Tablas anteriores") << int(Qt::Key_P) << int(Qt::Key_A) << "TablasAnteriores";
        QTest::newRow("Registros → Informe") << int(Qt::Key_R) << int(Qt::Key_I) << "InformeSulfitado";
        QTest::newRow("Registros → Pendientes") << int(Qt::Key_R) << int(Qt::Key_P) << "Pendientes";
    }
    void cadaVentanaPorTeclado()
    {
        QFETCH(int, menu);
        QFETCH(int, entrada);
        QFETCH(QString, ventana);
        Teclista t;
        bool vista = false;
        t.alVer(ventana, [&](QWidget& w) {
            vista = true;
            revisarVentana(w);
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        elegir(Qt::Key(menu), Qt::Key(entrada));
        QTRY_VERIFY(t.terminado());
        QVERIFY(vista);
    }

    // Alt alone takes the keyboard to the menu bar and marks its first title; the arrows move
    // along it, Escape leaves it.
    void altSoloLlevaALaBarraDeMenus()
    {
        QMenuBar* barra = principal().menuBar();
        QTest::keyPress(&principal(), Qt::Key_Alt);
        QTest::keyRelease(&principal(), Qt::Key_Alt, Qt::AltModifier);
        QCOMPARE(barra->activeAction(), barra->actions().first());
        QTest::keyClick(barra, Qt::Key_Right);
        QCOMPARE(barra->activeAction(), barra->actions().at(1));
        // The title the keyboard is on is marked, as an open menu's is.
        const QRect titulo = barra->actionGeometry(barra->actions().at(1));
        const QImage imagen = barra->grab().toImage();
        QCOMPARE(imagen.pixelColor(titulo.left() + 2, titulo.center().y()),
                 barra->palette().color(QPalette::Highlight));
        savePicture(principal(), QStringLiteral("teclado-barra-de-menus"));
        QTest::keyClick(barra, Qt::Key_Escape);
        QVERIFY(!barra->activeAction());
        revisarTamano(principal());
    }

    void acercaDe()
    {
        Teclista t;
        t.alVer(QStringLiteral("About"), [](QWidget& w) {
            revisarVentana(w);
            alt(w, Qt::Key_A);
        });
        alt(principal(), Qt::Key_C);
        QTRY_VERIFY(t.terminado());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestTeclado)
#include "tst_teclado.moc"
