// The program's settings: where the database is looked for, its password, the About
// window's deployment texts, and a settings file that only its owner can read.
#include "Ajustes.h"
#include "ShellTest.h"

#include "exchange/LinkSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace corvan::shell;
using namespace corvan::testing;

class TestAjustes : public QObject
{
    Q_OBJECT

private slots:
    void init() { olvidarAjustes(); }

    void separadorFinal_data()
    {
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("folder") << "/opt/corvan" << "/opt/corvan/";
        QTest::newRow("already ends") << "/opt/corvan/" << "/opt/corvan/";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("drive root") << "C:/" << "C:/";
    }
    void separadorFinal()
    {
        QFETCH(QString, carpeta);
        QFETCH(QString, esperada);
        QCOMPARE(ajustes::conSeparadorFinal(carpeta), esperada);
    }

    void programFolderEndsInSeparator()
    {
        QCOMPARE(ajustes::carpetaPrograma(), QCoreApplication::applicationDirPath() + '/');
    }

    void defaults()
    {
        QCOMPARE(ajustes::carpetaDatos(), ajustes::carpetaPrograma());
        QCOMPARE(ajustes::claveBaseDatos(), QStringLiteral("quorex"));
        const auto textos = ajustes::textosAcercaDe();
        QCOMPARE(textos.credito, QStringLiteral("Software Corvan"));
        QVERIFY(textos.soporte.isEmpty());
        QVERIFY(textos.web.isEmpty());
    }

    void blankValuesKeepDefaults()
    {
        ajustar(ajustes::kCarpetaDatos, QStringLiteral("   "));
        ajustar(ajustes::kClave, QString());
        ajustar(ajustes::kCredito, QStringLiteral(" "));
        QCOMPARE(ajustes::carpetaDatos(), ajustes::carpetaPrograma());
        QCOMPARE(ajustes::claveBaseDatos(), QStringLiteral("quorex"));
        QCOMPARE(ajustes::textosAcercaDe().credito, QStringLiteral("Software Corvan"));
    }

    void valuesFromTheFile()
    {
        QTemporaryDir datos;
        ajustar(ajustes::kCarpetaDatos, datos.path());
        ajustar(ajustes::kClave, QStringLiteral(" clave con blancos "));
        ajustar(ajustes::kCredito, QStringLiteral("Desarrollado por Viñedos Técnicos"));
        ajustar(ajustes::kSoporte, QStringLiteral("soporte@bodega.es"));
        ajustar(ajustes::kWeb, QStringLiteral("https://bodega.es/corvan"));
        QCOMPARE(ajustes::carpetaDatos(), datos.path() + '/');
        QCOMPARE(ajustes::claveBaseDatos(), QStringLiteral(" clave con blancos "));
        const auto textos = ajustes::textosAcercaDe();
        QCOMPARE(textos.credito, QStringLiteral("Desarrollado por Viñedos Técnicos"));
        QCOMPARE(textos.soporte, QStringLiteral("soporte@bodega.es"));
        QCOMPARE(textos.web, QStringLiteral("https://bodega.es/corvan"));
    }

    void relativeDataFolderCountsFromTheProgram()
    {
        ajustar(ajustes::kCarpetaDatos, QStringLiteral("datos"));
        QCOMPARE(ajustes::carpetaDatos(), ajustes::carpetaPrograma() + QStringLiteral("datos/"));
    }

    void installedProgramFindsTheShippedDatabase_data()
    {
        QTest::addColumn<bool>("enElPrograma");
        QTest::addColumn<bool>("enLosDatos");
        QTest::addColumn<QString>("esperada");
        const QString instalada = QDir::cleanPath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS)) + '/';
        QTest::newRow("beside the program") << true << true << "bin/";
        QTest::newRow("installed data folder") << false << true << instalada;
        QTest::newRow("nowhere: the program's folder") << false << false << "bin/";
    }
    void installedProgramFindsTheShippedDatabase()
    {
        QFETCH(bool, enElPrograma);
        QFETCH(bool, enLosDatos);
        QFETCH(QString, esperada);
        QTemporaryDir prefijo;
        QDir(prefijo.path()).mkpath("bin");
        QDir(prefijo.path()).mkpath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS));
        if (enElPrograma)
            QVERIFY(QFile(prefijo.filePath("bin/Corvan.db")).open(QIODevice::WriteOnly));
        if (enLosDatos)
            QVERIFY(QFile(prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db")))
                        .open(QIODevice::WriteOnly));
        QCOMPARE(ajustes::carpetaDatos(prefijo.filePath("bin/")), prefijo.filePath(esperada));
    }

    void chosenFolderWinsOverTheInstalledOne()
    {
        QTemporaryDir prefijo;
        QDir(prefijo.path()).mkpath("bin");
        QDir(prefijo.path()).mkpath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS));
        QVERIFY(QFile(prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db")))
                    .open(QIODevice::WriteOnly));
        ajustar(ajustes::kCarpetaDatos, prefijo.filePath("elegida"));
        QCOMPARE(ajustes::carpetaDatos(prefijo.filePath("bin/")), prefijo.filePath("elegida/"));
    }

    void sharesTheLibrarysFileKeptForItsOwner()
    {
        ajustar(ajustes::kClave, QStringLiteral("secreta"));
        const QString archivo = corvan::settings::corvanSettings()->fileName();
        QCOMPARE(QFileInfo(archivo).absolutePath(),
                 QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("Corvan"));
        QCOMPARE(QFileInfo(archivo).fileName(), QStringLiteral("Corvan.conf"));
        const auto permisos = QFile(archivo).permissions();
        QVERIFY(permisos & QFileDevice::ReadOwner);
        QVERIFY(!(permisos & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                              | QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestAjustes)
#include "tst_shell_ajustes.moc"
