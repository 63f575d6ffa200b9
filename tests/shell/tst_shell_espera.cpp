// SPDX-License-Identifier: GPL-3.0-or-later
// Work the user waits for: off the window's thread, under a wait cursor, and a line saying what
// is being done once it has lasted a second.
#include "Espera.h"

#include "ShellTest.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace corvan::shell;

class TestEspera : public QObject
{
    Q_OBJECT

private slots:
    void aLongWaitSaysWhatIsBeingDone_data()
    {
        QTest::addColumn<int>("duracionMs");
        QTest::addColumn<bool>("lineaVista");
        QTest::newRow("a short copy: the cursor only") << 100 << false;
        QTest::newRow("over a second: the line too") << 1800 << true;
    }
    void aLongWaitSaysWhatIsBeingDone()
    {
        QFETCH(int, duracionMs);
        QFETCH(bool, lineaVista);
        QWidget ventana;
        ventana.show();
        bool vista = false;
        QString texto;
        bool cursorDeEspera = false;
        std::thread::id hiloTrabajo;
        QTimer mirar;
        QObject::connect(&mirar, &QTimer::timeout, [&] {
            cursorDeEspera = cursorDeEspera
                || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
            if (auto* linea = ventana.findChild<QProgressDialog*>(QStringLiteral("Espera")); linea && linea->isVisible()) {
                vista = true;
                texto = linea->labelText();
            }
        });
        mirar.start(20);
        conEspera(&ventana, QStringLiteral("Haciendo la copia de seguridad de la base de datos…"), [&] {
            hiloTrabajo = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(duracionMs));
        });
        mirar.stop();
        QVERIFY(hiloTrabajo != std::this_thread::get_id());
        QVERIFY(cursorDeEspera);
        QCOMPARE(vista, lineaVista);
        if (lineaVista)
            QCOMPARE(texto, QStringLiteral("Haciendo la copia de seguridad de la base de datos…"));
        QVERIFY(!QApplication::overrideCursor());
        auto* linea = ventana.findChild<QProgressDialog*>(QStringLiteral("Espera"));
        QVERIFY(!linea || !linea->isVisible());
    }
};

CORVAN_WIDGET_TEST_MAIN(TestEspera)
#include "tst_shell_espera.moc"
