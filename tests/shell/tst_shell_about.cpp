// SPDX-License-Identifier: GPL-3.0-or-later
// The About window: owner, database version, program version and deployment texts, in
// Spanish and English, read afresh from the database at every showing.
#include "About.h"
#include "ajustes/Ajustes.h"
#include "Principal.h"
#include "ShellTest.h"
#include "Variables.h"
#include "Ventanas.h"

#include "ScriptedLink.h"
#include "class/LibraryState.h"
#include "corvan/CorvanComm.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace corvan::shell;
using namespace corvan::testing;

namespace {

// Checks the About window against a real cellar file, comparing the labels found by object name
// with the expected texts. init() gives each test a new cellar, empty settings and default
// variables. A test then writes its rows and settings, opens m_baseDatos with abrir(), and lets
// About::cargar() turn them into label texts. The last two tests go through About::mostrar()
// instead, once from the main window's menu and once with a database made to fail.
QString texto(QWidget* w, const char* nombre)
{
    return w->findChild<QLabel*>(nombre)->text();
}

// Bringing both pictures to one pixel format lets QCOMPARE judge the pixels alone, since a QImage
// comparison also fails when the formats differ.
QImage imagen(const QPixmap& p)
{
    return p.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestAbout : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run; init() replaces the cellar file inside it before each test.
    QTemporaryDir m_datos;
    QString m_ruta;
    corvan::db::Database m_baseDatos;

    // Call it after the fixture rows are written: the escribir helpers use their own connections
    // to the same file.
    void abrir()
    {
        QVERIFY(corvan::db::openCellar(m_baseDatos, m_ruta, QStringLiteral("quorex")));
    }

private slots:
    void init()
    {
        olvidarAjustes();
        // The connection is closed before its file is removed. On the first test there is neither,
        // and the false that remove() returns is ignored.
        m_baseDatos.close();
        QFile::remove(m_datos.filePath("Corvan.db"));
        m_ruta = nuevaBodega(m_datos);
        escribirPropietario(m_ruta, QStringLiteral("Bodega Sur"), QStringLiteral("ana"));
        // variables() is shared by the whole process, so a language set by one test would
        // otherwise change the texts the next one expects.
        variables() = Variables();
    }
    // Qt Test also runs this after a failed test, so a check that returns early still leaves the
    // connection closed and the variables at their defaults.
    void cleanup()
    {
        m_baseDatos.close();
        variables() = Variables();
    }

    void spanishTexts()
    {
        escribirVersionBaseDatos(m_ruta, QStringLiteral("2.3"));
        ajustar(corvan::ajustes::kCredito, QStringLiteral("Programa de Viñedos Técnicos"));
        ajustar(corvan::ajustes::kSoporte, QStringLiteral("soporte@bodega.es"));
        ajustar(corvan::ajustes::kWeb, QStringLiteral("https://bodega.es"));
        abrir();
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        QCOMPARE(about.windowTitle(), QStringLiteral("Acerca de Corvan"));
        QCOMPARE(texto(&about, "lblTitle"), QStringLiteral("Corvan"));
        QCOMPARE(texto(&about, "lblVersion"),
                 QStringLiteral("Versión Aplicación: " CORVAN_VERSION));
        QCOMPARE(texto(&about, "lblPropietario"), QStringLiteral("Propietario: Bodega Sur - ana"));
        QCOMPARE(texto(&about, "lblVersionDB"), QStringLiteral("Versión Base de Datos: 2.3"));
        // The file has no connection to tell of.
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("lblConexion"))->isHidden());
        QCOMPARE(texto(&about, "lblDescription"),
                 QStringLiteral("Programa de Viñedos Técnicos\n"
                                "para la administración de información de Corvan \n"
                                "\n"
                                "Más información, actualizaciones o sugerencias:\n"
                                "soporte@bodega.es\n"
                                "https://bodega.es"));
        QCOMPARE(about.findChild<QPushButton*>("cmdOK")->text(), QStringLiteral("Aceptar"));
        about.show();
        savePicture(about, QStringLiteral("about"));
    }

    void englishTextsExceptTheButton()
    {
        abrir();
        variables().idioma = idioma::Ingles;
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        QCOMPARE(about.windowTitle(), QStringLiteral("About Corvan"));
        QCOMPARE(texto(&about, "lblTitle"), QStringLiteral("Corvan"));
        QCOMPARE(texto(&about, "lblVersion"), QStringLiteral("Aplication Version: " CORVAN_VERSION));
        QCOMPARE(texto(&about, "lblPropietario"), QStringLiteral("Owner: Bodega Sur - ana"));
        QCOMPARE(texto(&about, "lblVersionDB"),
                 QStringLiteral("Database Version: ") + corvan::db::schemaVersionText());
        ajustar(corvan::ajustes::kSoporte, QStringLiteral("soporte@bodega.es"));
        QVERIFY(about.cargar());
        QCOMPARE(texto(&about, "lblDescription"),
                 QStringLiteral("Software Corvan\n"
                                "to recover Corvan information data. \n"
                                "\n"
                                "More information, upgrades or comments:\n"
                                "soporte@bodega.es\n"));
        QCOMPARE(about.findChild<QPushButton*>("cmdOK")->text(), QStringLiteral("Aceptar"));
        about.show();
        savePicture(about, QStringLiteral("about-ingles"));
    }

    void contactLinesOnlyWhenSet_data()
    {
        QTest::addColumn<QString>("soporte");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("descripcion");
        const QString arriba = QStringLiteral("Software Corvan\npara la administración de información de Corvan ");
        const QString anuncio = QStringLiteral("\n\nMás información, actualizaciones o sugerencias:\n");
        QTest::newRow("neither") << QString() << QString() << arriba;
        QTest::newRow("e-mail only") << "soporte@bodega.es" << QString()
                                     << arriba + anuncio + "soporte@bodega.es\n";
        QTest::newRow("web only") << QString() << "https://bodega.es"
                                  << arriba + anuncio + "\nhttps://bodega.es";
    }
    void contactLinesOnlyWhenSet()
    {
        QFETCH(QString, soporte);
        QFETCH(QString, web);
        QFETCH(QString, descripcion);
        if (!soporte.isEmpty())
            ajustar(corvan::ajustes::kSoporte, soporte);
        if (!web.isEmpty())
            ajustar(corvan::ajustes::kWeb, web);
        abrir();
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        QCOMPARE(texto(&about, "lblDescription"), descripcion);
        if (QTest::currentDataTag() == QByteArray("neither")) {
            about.show();
            savePicture(about, QStringLiteral("about-sin-contacto"));
        }
    }

    void versionIsTheBuildsInDecimal()
    {
        const QStringList partes = About::version().split('.');
        QCOMPARE(partes.size(), 3);
        // The round trip through int accepts plain decimal numbers only: "12" comes back as "12",
        // but "05" comes back as "5" and "3b" as "0", so both would fail.
        for (const QString& p : partes)
            QVERIFY2(p == QString::number(p.toInt()), qPrintable(About::version()));
        QCOMPARE(About::version(), QStringLiteral(CORVAN_VERSION));
    }

    void databaseVersionOfAnyLengthShownUnchanged_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("empty") << QString();
        QTest::newRow("long with blanks")
            << QStringLiteral("4.12.0 — esquema ampliado para la campaña de vendimia 2024, con "
                              "lotes por parcela, barricas de roble francés y americano, y notas "
                              "de cata para cada depósito de la bodega");
        // 300 digits offer no blank to wrap at, so this row covers text that cannot be broken
        // between words.
        QTest::newRow("long without blanks") << QString(300, QLatin1Char('9'));
        QTest::newRow("markup stays text") << QStringLiteral("<b>3.0</b>");
    }
    void databaseVersionOfAnyLengthShownUnchanged()
    {
        QFETCH(QString, version);
        escribirVersionBaseDatos(m_ruta, version);
        abrir();
        About about(m_baseDatos);
        QVERIFY(about.cargar());
        auto* etiqueta = about.findChild<QLabel*>("lblVersionDB");
        QCOMPARE(etiqueta->text(), QStringLiteral("Versión Base de Datos: ") + version);
        // A QLabel left on automatic format would take the <b> row for rich text and show 3.0 in
        // bold without its tags.
        QCOMPARE(etiqueta->textFormat(), Qt::PlainText);
        if (QTest::currentDataTag() == QByteArray("long with blanks")) {
            about.show();
            // The long text must not make the label wider than the window that holds it.
            QVERIFY(etiqueta->width() <= about.width());
            savePicture(about, QStringLiteral("about-version-larga"));
        }
    }

    void ownerRowsMissingShowEmpty()
    {
        {
            // A separate connection in its own block deletes the rows and is gone before abrir()
            // opens the one under test.
            corvan::db::Database baseDatos;
            QVERIFY(corvan::db::openCellar(baseDatos, m_ruta, QStringLiteral("quorex")));
            QVERIFY(baseDatos.exec(QStringLiteral("DELETE FROM DatosPropietario")));
        }
        abrir();
        About about(m_baseDatos);
        // Missing rows are not an error: cargar() still succeeds and the labels keep their prefix
        // with nothing behind it.
        QVERIFY(about.cargar());
        QCOMPARE(texto(&about, "lblPropietario"), QStringLiteral("Propietario: "));
        QCOMPARE(texto(&about, "lblVersionDB"), QStringLiteral("Versión Base de Datos: "));
    }

    void shownFromTheMenuWithTheMainWindowsIcon()
    {
        abrir();
        // The answer is queued before the main window loads, because its first detection asks the
        // link for it.
        corvan::testing::installScriptedLink()->replies.push_back(corvan::testing::presence());
        CorvanComm corvan;
        // As the program's wiring plugs it in.
        registrarVentana(Ventana::AcercaDe,
                         [this](Principal& p) { About::mostrar(&p, m_baseDatos); });
        Principal principal(corvan);
        principal.cargar();
        QVERIFY(!principal.windowIcon().isNull());

        bool vista = false;
        // The modal window keeps trigger() from returning until it closes. The checks are
        // therefore queued first and run inside that window's event loop, where the click on the
        // button ends it.
        QTimer::singleShot(0, [&] {
            auto* about = principal.findChild<About*>("About");
            QVERIFY(about && about->isVisible() && about->isModal());
            // A failed QVERIFY in here leaves just the lambda. The flag is set once the window has
            // been seen, so the check after trigger() notices when it never was.
            vista = true;
            // Equal cache keys mean that both windows share one icon; the next check compares what
            // is painted, at 64 by 64 pixels.
            QVERIFY(about->windowIcon().cacheKey() == principal.windowIcon().cacheKey());
            QCOMPARE(imagen(about->findChild<QLabel*>("picIcon")->pixmap()),
                     imagen(principal.windowIcon().pixmap(64, 64)));
            about->findChild<QPushButton*>("cmdOK")->click();
        });
        principal.findChild<QAction*>("mnu_about")->trigger();
        QVERIFY(vista);
        // Unloaded when closed: every showing reads the database afresh.
        QVERIFY(!principal.findChild<About*>("About"));
        corvan::resetLinkFactory();
        olvidarVentanas();
    }

    void failedReadShowsTheDatabaseError()
    {
        abrir();
        // Makes a statement step fail with an I/O error while About reads. SQLITE_IOERR is 10, so
        // the box text has to contain "(10)".
        m_baseDatos.failStepAfter(1, SQLITE_IOERR);
        // It has to exist before mostrar(), because it answers the box that would otherwise wait
        // for a user.
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja"));
        About::mostrar(nullptr, m_baseDatos);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Acerca de Corvan"));
        QVERIFY2(cajas.seen().first().text.contains(QStringLiteral("(%1)").arg(SQLITE_IOERR)),
                 qPrintable(cajas.seen().first().text));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it
// for the program to link.
CORVAN_WIDGET_TEST_MAIN(TestAbout)
#include "tst_shell_about.moc"
