// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings: where the database is looked for, its password, the About
// window's deployment texts, and a settings file that only its owner can read.
#include "ajustes/Ajustes.h"
#include "ShellTest.h"

#include "exchange/LinkSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace corvan::testing;

namespace {

// Checks how the program's settings turn into folders, a password and texts, and how the shipped
// database reaches the user's folder. init() empties the settings and the user's Corvan folder, so
// each test starts as on a first start. The folder tests build a small installation under a
// temporary prefix and pass its bin/ folder to carpetaDatos() and copiarBaseDatosDeFabrica() in
// place of the real program folder. They then look at the returned paths and at the files on disk.
void escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile archivo(ruta);
    QVERIFY(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    archivo.write(bytes);
}

// A file that cannot be opened reads as empty. The tests compare with text that is not empty, so a
// missing file still fails them.
QByteArray leer(const QString& ruta)
{
    QFile archivo(ruta);
    return archivo.open(QIODevice::ReadOnly) ? archivo.readAll() : QByteArray();
}

} // namespace

class TestAjustes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_datosUsuario;

private slots:
    void initTestCase()
    {
        // The user's data folder is the test's own: a first start copies a database into it.
        QVERIFY(m_datosUsuario.isValid());
        // Qt takes the user's data folder from this variable on Linux. It is set before the first
        // test so that no copy lands in the real user's folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_datosUsuario.path()));
    }
    void init()
    {
        olvidarAjustes();
        // A copy left by one test would count as an existing database in the next. Removing a
        // folder that is not there succeeds, so the first test needs no special case.
        QDir(m_datosUsuario.path() + QStringLiteral("/Corvan")).removeRecursively();
    }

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
        QCOMPARE(corvan::ajustes::conSeparadorFinal(carpeta), esperada);
    }

    void programFolderEndsInSeparator()
    {
        QCOMPARE(corvan::ajustes::carpetaPrograma(), QCoreApplication::applicationDirPath() + '/');
    }

    void defaults()
    {
        QCOMPARE(corvan::ajustes::carpetaDatos(), corvan::ajustes::carpetaPrograma());
        QCOMPARE(corvan::ajustes::claveBaseDatos(), QStringLiteral("quorex"));
        const auto textos = corvan::ajustes::textosAcercaDe();
        QCOMPARE(textos.credito, QStringLiteral("Software Corvan"));
        QVERIFY(textos.soporte.isEmpty());
        QVERIFY(textos.web.isEmpty());
    }

    void blankValuesKeepDefaults()
    {
        ajustar(corvan::ajustes::kCarpetaDatos, QStringLiteral("   "));
        ajustar(corvan::ajustes::kClave, QString());
        ajustar(corvan::ajustes::kCredito, QStringLiteral(" "));
        QCOMPARE(corvan::ajustes::carpetaDatos(), corvan::ajustes::carpetaPrograma());
        QCOMPARE(corvan::ajustes::claveBaseDatos(), QStringLiteral("quorex"));
        QCOMPARE(corvan::ajustes::textosAcercaDe().credito, QStringLiteral("Software Corvan"));
    }

    void valuesFromTheFile()
    {
        QTemporaryDir datos;
        ajustar(corvan::ajustes::kCarpetaDatos, datos.path());
        ajustar(corvan::ajustes::kClave, QStringLiteral(" clave con blancos "));
        ajustar(corvan::ajustes::kCredito, QStringLiteral("Desarrollado por Viñedos Técnicos"));
        ajustar(corvan::ajustes::kSoporte, QStringLiteral("soporte@bodega.es"));
        ajustar(corvan::ajustes::kWeb, QStringLiteral("https://bodega.es/corvan"));
        QCOMPARE(corvan::ajustes::carpetaDatos(), datos.path() + '/');
        QCOMPARE(corvan::ajustes::claveBaseDatos(), QStringLiteral(" clave con blancos "));
        const auto textos = corvan::ajustes::textosAcercaDe();
        QCOMPARE(textos.credito, QStringLiteral("Desarrollado por Viñedos Técnicos"));
        QCOMPARE(textos.soporte, QStringLiteral("soporte@bodega.es"));
        QCOMPARE(textos.web, QStringLiteral("https://bodega.es/corvan"));
    }

    void relativeDataFolderCountsFromTheProgram()
    {
        ajustar(corvan::ajustes::kCarpetaDatos, QStringLiteral("datos"));
        QCOMPARE(corvan::ajustes::carpetaDatos(), corvan::ajustes::carpetaPrograma() + QStringLiteral("datos/"));
    }

    void installedProgramFindsTheShippedDatabase_data()
    {
        QTest::addColumn<bool>("enElPrograma");
        QTest::addColumn<bool>("enLosDatos");
        QTest::addColumn<QString>("esperada");
        QTest::newRow("beside the program") << true << true << "bin/";
        // Where the first start puts its copy of the shipped one.
        QTest::newRow("installed data folder: the user's") << false << true << "usuario";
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
        QCOMPARE(corvan::ajustes::carpetaDatos(prefijo.filePath("bin/")),
                 esperada == QLatin1String("usuario") ? m_datosUsuario.path() + QStringLiteral("/Corvan/")
                                                      : prefijo.filePath(esperada));
    }

    // The first start of an installed program copies the shipped database into the user's
    // folder, once, and never over a database or into a configured folder.
    void firstStartCopiesTheShippedDatabaseOnce()
    {
        QTemporaryDir prefijo;
        const QString programa = prefijo.filePath("bin/");
        const QString fabrica = prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db"));
        QDir().mkpath(programa);
        QDir().mkpath(QFileInfo(fabrica).absolutePath());
        escribir(fabrica, "de fabrica");
        const QString usuario = m_datosUsuario.path() + QStringLiteral("/Corvan/Corvan.db");

        QVERIFY(corvan::ajustes::copiarBaseDatosDeFabrica(programa));
        QCOMPARE(leer(usuario), QByteArray("de fabrica"));
        QCOMPARE(QFileInfo(usuario).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(corvan::ajustes::carpetaDatos(programa), QFileInfo(usuario).path() + '/');

        escribir(usuario, "en uso");
        QVERIFY(corvan::ajustes::copiarBaseDatosDeFabrica(programa));
        QCOMPARE(leer(usuario), QByteArray("en uso"));
        QVERIFY(!QFileInfo::exists(usuario + QStringLiteral(".nueva")));
    }
    void aConfiguredMissingFolderGetsNoCopy()
    {
        QTemporaryDir prefijo;
        const QString programa = prefijo.filePath("bin/");
        const QString fabrica = prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db"));
        QDir().mkpath(programa);
        QDir().mkpath(QFileInfo(fabrica).absolutePath());
        escribir(fabrica, "de fabrica");
        ajustar(corvan::ajustes::kCarpetaDatos, prefijo.filePath("disco-desmontado"));

        QVERIFY(corvan::ajustes::copiarBaseDatosDeFabrica(programa));
        QCOMPARE(corvan::ajustes::carpetaDatos(programa), prefijo.filePath("disco-desmontado/"));
        QVERIFY(!QFileInfo::exists(prefijo.filePath("disco-desmontado")));
        QVERIFY(!QFileInfo::exists(m_datosUsuario.path() + QStringLiteral("/Corvan/Corvan.db")));
    }

    // A PC set up for a server cellar, or that has worked on one, never gets a local cellar; one
    // that has worked on a server and lost the setting is told, naming the server and the file.
    void aServerPCGetsNoLocalCellar_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::newRow("BaseDatos/Servidor") << QString::fromLatin1(corvan::ajustes::kServidor);
        QTest::newRow("BaseDatos/ServidorUsado") << QString::fromLatin1(corvan::ajustes::kServidorUsado);
    }
    void aServerPCGetsNoLocalCellar()
    {
        QFETCH(QString, clave);
        QTemporaryDir prefijo;
        const QString programa = prefijo.filePath("bin/");
        const QString fabrica = prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db"));
        QDir().mkpath(programa);
        QDir().mkpath(QFileInfo(fabrica).absolutePath());
        escribir(fabrica, "de fabrica");
        ajustar(clave.toLatin1().constData(), QStringLiteral("host=bodega.lan dbname=corvan"));

        QVERIFY(corvan::ajustes::copiarBaseDatosDeFabrica(programa));
        QVERIFY(!QFileInfo::exists(m_datosUsuario.path() + QStringLiteral("/Corvan/Corvan.db")));
    }
    void aLostServerSettingIsTold()
    {
        QVERIFY(corvan::ajustes::servidorOlvidado().isEmpty());
        ajustar(corvan::ajustes::kServidor, QStringLiteral("host=bodega.lan dbname=corvan password=secreta"));
        corvan::ajustes::recordarServidorUsado(QStringLiteral("corvan@bodega.lan:5432/corvan"));
        QVERIFY(corvan::ajustes::servidorOlvidado().isEmpty());
        ajustar(corvan::ajustes::kServidor, QString());

        const QString aviso = corvan::ajustes::servidorOlvidado();
        QVERIFY2(aviso.contains(QStringLiteral("corvan@bodega.lan:5432/corvan")), qPrintable(aviso));
        QVERIFY2(aviso.contains(corvan::settings::corvanSettings()->fileName()), qPrintable(aviso));
        QVERIFY2(!aviso.contains(QStringLiteral("secreta")), qPrintable(aviso));
        // The settings file stays its owner's only.
        QCOMPARE(QFile(corvan::settings::corvanSettings()->fileName()).permissions() & 0x0fff,
                 QFile::ReadUser | QFile::WriteUser);
    }

    void chosenFolderWinsOverTheInstalledOne()
    {
        QTemporaryDir prefijo;
        QDir(prefijo.path()).mkpath("bin");
        QDir(prefijo.path()).mkpath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS));
        QVERIFY(QFile(prefijo.filePath(QStringLiteral("bin/" CORVAN_DATOS_INSTALADOS "/Corvan.db")))
                    .open(QIODevice::WriteOnly));
        ajustar(corvan::ajustes::kCarpetaDatos, prefijo.filePath("elegida"));
        QCOMPARE(corvan::ajustes::carpetaDatos(prefijo.filePath("bin/")), prefijo.filePath("elegida/"));
    }

    void sharesTheLibrarysFileKeptForItsOwner()
    {
        ajustar(corvan::ajustes::kClave, QStringLiteral("secreta"));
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
