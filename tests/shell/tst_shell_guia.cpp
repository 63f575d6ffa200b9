// SPDX-License-Identifier: GPL-3.0-or-later
// The user guide: the About window opens the built guide through the replaceable opening, says
// where it looked when there is none or the browser fails, and the built guide shows every
// screenshot that scripts/capturas made.
#include "About.h"
#include "ajustes/Ajustes.h"
#include "Guia.h"
#include "ShellTest.h"

#include "MessageBoxes.h"
#include "Pictures.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QRegularExpression>

using namespace corvan::shell;
using namespace corvan::testing;

class TestGuia : public QObject
{
    Q_OBJECT

private:
    // Declared before the database, so it is destroyed after it and the folder is not removed
    // under an open file.
    QTemporaryDir m_datos;
    corvan::db::Database m_baseDatos;
    QList<QUrl> m_abiertas;

    // The About window's button, then the guide window's "cmdNavegador" when it opened.
    void pulsarGuia(bool navegador = true)
    {
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        about.show();
        QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdGuia")), Qt::LeftButton);
        auto* ventana = about.findChild<VentanaGuia*>();
        if (ventana && navegador)
            QTest::mouseClick(ventana->findChild<QPushButton*>(QStringLiteral("cmdNavegador")), Qt::LeftButton);
    }
    QString guiaConstruida() const { return corvan::ajustes::carpetaPrograma() + QStringLiteral("guia/guia.html"); }

private slots:
    void initTestCase()
    {
        const QString ruta = nuevaBodega(m_datos);
        QVERIFY(corvan::db::openCellar(m_baseDatos, ruta, QStringLiteral("quorex")));
    }
    void init()
    {
        m_abiertas.clear();
        // Returning true reports the address as opened, which keeps the failure box away.
        ponerAbridorGuia([this](const QUrl& direccion) {
            m_abiertas << direccion;
            return true;
        });
    }
    // The function put in by init() holds a pointer to this object, so it is taken out before the
    // object goes.
    void cleanupTestCase() { ponerAbridorGuia({}); }

    // The guide opens in the program's own window, whatever a desktop opener would do; the
    // browser only on request.
    void aboutShowsTheGuideInItsOwnWindow()
    {
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        about.show();
        MessageBoxes cajas;
        QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdGuia")), Qt::LeftButton);
        auto* ventana = about.findChild<VentanaGuia*>();
        QVERIFY(ventana);
        QVERIFY(QTest::qWaitForWindowExposed(ventana));
        QVERIFY(ventana->isModal());
        auto* texto = ventana->findChild<QTextBrowser*>(QStringLiteral("Guia"));
        QVERIFY(texto);
        QCOMPARE(texto->source(), QUrl::fromLocalFile(guiaConstruida()));
        QVERIFY2(texto->toPlainText().contains(QStringLiteral("Registros")), qPrintable(texto->toPlainText().left(200)));
        QVERIFY(m_abiertas.isEmpty());
        QCOMPARE(cajas.seen().size(), 0);
        QVERIFY(!savePicture(*ventana, QStringLiteral("guia-ventana")).isEmpty());
        QPointer<VentanaGuia> vigilada(ventana);
        ventana->close();
        QTRY_VERIFY(vigilada.isNull());
    }

    void aboutOpensTheBuiltGuide()
    {
        QVERIFY2(QFile::exists(guiaConstruida()), qPrintable(guiaConstruida()));
        MessageBoxes cajas;
        pulsarGuia();
        QCOMPARE(m_abiertas, QList<QUrl>{QUrl::fromLocalFile(guiaConstruida())});
        QCOMPARE(cajas.seen().size(), 0);
    }

    void aGuideTheBrowserCannotOpenSaysWhereItIs()
    {
        // Replaces the recording function for this test; false stands for a browser that failed.
        ponerAbridorGuia([](const QUrl&) { return false; });
        MessageBoxes cajas;
        pulsarGuia();
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen()[0].title, QStringLiteral("Guía del usuario"));
        QVERIFY(cajas.seen()[0].text.contains(guiaConstruida()));
    }

    void noGuideBesideAProgramIsFound()
    {
        QTemporaryDir programa;
        // With no guide the path is empty, which is how a caller learns there is nothing to open.
        QCOMPARE(rutaGuia(programa.path() + '/'), QString());
        QDir(programa.path()).mkpath(QStringLiteral("guia"));
        QFile guia(programa.filePath(QStringLiteral("guia/guia.html")));
        QVERIFY(guia.open(QIODevice::WriteOnly));
        // The file is left empty: rutaGuia goes by its existence, not by its contents.
        guia.close();
        QCOMPARE(rutaGuia(programa.path() + '/'), guia.fileName());
    }

    // Every picture scripts/capturas made is in the guide, and every picture the guide shows
    // is beside it.
    void theBuiltGuideShowsEveryScreenshot()
    {
        const QStringList capturas =
            QDir(QStringLiteral(CORVAN_SOURCE_DIR "/docs/capturas")).entryList({QStringLiteral("*.png")}, QDir::Files);
        QVERIFY(!capturas.isEmpty());
        QFile guia(guiaConstruida());
        QVERIFY(guia.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(guia.readAll());
        QStringList mostradas;
        static const QRegularExpression imagen(QStringLiteral("<img src=\"capturas/([^\"]+)\""));
        for (auto it = imagen.globalMatch(html); it.hasNext();)
            mostradas << it.next().captured(1);
        mostradas.sort();
        QCOMPARE(mostradas, capturas);
        for (const QString& nombre : mostradas)
            QVERIFY2(QFile::exists(corvan::ajustes::carpetaPrograma() + QStringLiteral("guia/capturas/") + nombre), qPrintable(nombre));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestGuia)
#include "tst_shell_guia.moc"
