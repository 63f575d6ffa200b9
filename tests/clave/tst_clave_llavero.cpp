// SPDX-License-Identifier: GPL-3.0-or-later
// The key in the desktop's real keyring: a Secret Service (gnome-keyring) that the test starts
// on a session bus of its own, with its keyrings in a temporary folder, so that the user's own
// keyring is never touched. The program's pieces and the real corvan-informe and corvan-descarga
// read the key from it; a tool that cannot reach a keyring ends with the status of a cellar it
// cannot read, and says why.
#include "clave/AlmacenClave.h"
#include "clave/AperturaBodega.h"
#include "clave/Llavero.h"

#include "CellarFixture.h"
#include "Herramienta.h"
#include "IsolatedSettings.h"

#include <corvan/CorvanComm.h>
#include "db/BloqueoBodega.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <csignal>

#include <sys/prctl.h>

using namespace corvan;
using clave::Ranura;

namespace {

const QString kClave = QStringLiteral("Clave del llavero 2027");

using Salida = testing::SalidaHerramienta;

} // namespace

class TestLlavero : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void theKeyringKeepsReadsAndForgetsAnEntry();
    void theCellarOpensWithTheKeyFromTheKeyring();
    void theKeyringAnswersOffTheWindowsThread();
    void theToolsReadTheKeyFromTheKeyring_data();
    void theToolsReadTheKeyFromTheKeyring();
    void aToolThatCannotReachTheKeyringSaysWhy_data();
    void aToolThatCannotReachTheKeyringSaysWhy();

private:
    Salida correr(const QString& herramienta, const QStringList& argumentos, const QString& bus);
    QStringList argumentosDe(const QString& herramienta) const
    {
        return herramienta == QLatin1String("corvan-informe")
            ? QStringList{QStringLiteral("--desde"), QStringLiteral("2026-12-01"), QStringLiteral("--hasta"),
                          QStringLiteral("2026-12-31"), m_dir->filePath(QStringLiteral("informe.pdf"))}
            : QStringList{QStringLiteral("--json")};
    }

    QTemporaryDir m_sesion;
    QProcess m_bus;
    QString m_direccionBus;
    std::unique_ptr<testing::IsolatedSettings> m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ruta;
};

void TestLlavero::initTestCase()
{
    QVERIFY(m_sesion.isValid());
    // The keyring's files and sockets in the test's own folders.
    qputenv("XDG_DATA_HOME", m_sesion.filePath(QStringLiteral("datos")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_sesion.path().toLocal8Bit());
    // The bus ends with this process, however it ends; the keyring daemon with the bus.
    m_bus.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(m_bus.waitForReadyRead(10000));
    m_direccionBus = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    QVERIFY(m_direccionBus.startsWith(QLatin1String("unix:")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_direccionBus.toLocal8Bit());

    QProcess llavero;
    llavero.start(QStringLiteral("gnome-keyring-daemon"),
                  {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")});
    QVERIFY(llavero.waitForStarted());
    llavero.write("contraseña de la sesión");
    llavero.closeWriteChannel();
    QVERIFY(llavero.waitForFinished(10000));
    QCOMPARE(llavero.exitCode(), 0);
}

void TestLlavero::cleanupTestCase()
{
    // The keyring daemon leaves with its bus.
    m_bus.terminate();
    m_bus.waitForFinished(5000);
}

void TestLlavero::init()
{
    m_ajustes = std::make_unique<testing::IsolatedSettings>();
    QVERIFY(m_ajustes->valid());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    db::Database base;
    m_ruta = m_dir->filePath(QStringLiteral("Corvan.db"));
    QVERIFY(db::createCellar(base, m_ruta, kClave));
    QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
    ajustes.setValue(QStringLiteral("BaseDatos/Carpeta"), m_dir->path());
    ajustes.setValue(QStringLiteral("BaseDatos/Clave"), kClave);
    ajustes.setValue(QStringLiteral("Equipo/Puerto"), m_dir->filePath(QStringLiteral("sin-equipo")));
    ajustes.sync();
    QString problema;
    QVERIFY2(clave::moverClaves(clave::Lugar::Llavero, problema), qPrintable(problema));
}

void TestLlavero::cleanup()
{
    QString problema;
    clave::borrarClave(Ranura::Actual, problema);
    m_dir.reset();
    m_ajustes.reset();
}

Salida TestLlavero::correr(const QString& herramienta, const QStringList& argumentos, const QString& bus)
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    return testing::ejecutarHerramienta(herramienta, argumentos, entorno, 60000);
}

void TestLlavero::theKeyringKeepsReadsAndForgetsAnEntry()
{
    clave::Llavero& llavero = clave::llavero();
    QString secreto, problema;
    QCOMPARE(llavero.guardar(QStringLiteral("prueba"), QStringLiteral("secreto 1"), problema), clave::Llavero::Estado::Hecho);
    QCOMPARE(llavero.leer(QStringLiteral("prueba"), secreto, problema), clave::Llavero::Estado::Hecho);
    QCOMPARE(secreto, QStringLiteral("secreto 1"));
    QCOMPARE(llavero.borrar(QStringLiteral("prueba"), problema), clave::Llavero::Estado::Hecho);
    QCOMPARE(llavero.leer(QStringLiteral("prueba"), secreto, problema), clave::Llavero::Estado::NoEsta);
    QCOMPARE(llavero.borrar(QStringLiteral("prueba"), problema), clave::Llavero::Estado::Hecho);
}

void TestLlavero::theCellarOpensWithTheKeyFromTheKeyring()
{
    QCOMPARE(clave::lugarClave(), clave::Lugar::Llavero);
    QFile ajustes(corvan::settingsFile());
    QVERIFY(ajustes.open(QIODevice::ReadOnly));
    QVERIFY(!ajustes.readAll().contains(kClave.toUtf8()));
    db::BloqueoBodega bloqueo(m_ruta);
    QVERIFY(bloqueo.tomar(0));
    db::Database base;
    QVERIFY2(clave::abrirBodega(base, m_ruta), qPrintable(base.lastError().toString()));
    QCOMPARE(testing::countRows(base, QStringLiteral("Operadores")), 16);
}

// The key window changes the key as work the user waits for (shell/Espera.h): on a thread of
// its own, while the main thread runs the waiting window's loop.
void TestLlavero::theKeyringAnswersOffTheWindowsThread()
{
    QString leida, problema;
    bool guardada = false;
    std::atomic<bool> terminado{false};
    std::thread hilo([&] {
        guardada = clave::guardarClave(Ranura::Pendiente, QStringLiteral("pendiente 2027"), problema);
        leida = clave::leerClave(Ranura::Pendiente).clave;
        clave::borrarClave(Ranura::Pendiente, problema);
        terminado = true;
    });
    while (!terminado)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    hilo.join();
    QVERIFY2(guardada, qPrintable(problema));
    QCOMPARE(leida, QStringLiteral("pendiente 2027"));
    QCOMPARE(clave::leerClave(Ranura::Pendiente).clave, QString());
}

void TestLlavero::theToolsReadTheKeyFromTheKeyring_data()
{
    QTest::addColumn<QString>("herramienta");
    QTest::addColumn<int>("estado");
    QTest::newRow("corvan-informe") << "corvan-informe" << 0;
    // The cellar opens; then there is no device to download from.
    QTest::newRow("corvan-descarga") << "corvan-descarga" << 2;
}

void TestLlavero::theToolsReadTheKeyFromTheKeyring()
{
    QFETCH(QString, herramienta);
    QFETCH(int, estado);
    const Salida s = correr(herramienta, argumentosDe(herramienta), m_direccionBus);
    QVERIFY2(s.estado == estado, qPrintable(s.salida + s.error));
    QVERIFY2(!s.salida.contains(QStringLiteral("sin_base_datos")), qPrintable(s.salida));
    QVERIFY2(!s.error.contains(QStringLiteral("llavero del escritorio")), qPrintable(s.error));
    QVERIFY(!(s.salida + s.error).contains(kClave));
}

void TestLlavero::aToolThatCannotReachTheKeyringSaysWhy_data()
{
    QTest::addColumn<QString>("herramienta");
    QTest::newRow("corvan-informe") << "corvan-informe";
    QTest::newRow("corvan-descarga") << "corvan-descarga";
}

void TestLlavero::aToolThatCannotReachTheKeyringSaysWhy()
{
    QFETCH(QString, herramienta);
    const Salida s = correr(herramienta, argumentosDe(herramienta),
                            QStringLiteral("unix:path=") + m_sesion.filePath(QStringLiteral("no-hay-bus")));
    // Both tools' status for a cellar they cannot read.
    QVERIFY2(s.estado == 2, qPrintable(s.salida + s.error));
    QVERIFY2(s.error.contains(QStringLiteral("No se ha podido usar el llavero del escritorio")), qPrintable(s.error));
    QVERIFY(s.error.contains(QStringLiteral("BaseDatos/ClaveEn=llavero")));
    QVERIFY(!(s.salida + s.error).contains(kClave));
}

QTEST_GUILESS_MAIN(TestLlavero)
#include "tst_clave_llavero.moc"
