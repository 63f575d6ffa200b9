// SPDX-License-Identifier: GPL-3.0-or-later
// The change of the cellar's key: every value kept, a wrong current key or a cellar in use
// refused with nothing changed, a kill after each step survived, a copy made under the old key
// restored afterwards, and no key in anything the change writes or says.
#include "clave/AlmacenClave.h"
#include "clave/AperturaBodega.h"
#include "custodia/CambioClave.h"
#include "clave/Huella.h"

#include "CellarFixture.h"
#include "IsolatedSettings.h"
#include "LlaveroPrueba.h"

#include <corvan/CorvanComm.h>
#include "backup/Copias.h"
#include "db/BloqueoBodega.h"
#include "db/ConsultasCopias.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvan;
using custodia::Paso;
using clave::Ranura;

Q_DECLARE_METATYPE(custodia::Paso)

namespace {

const QString kVieja = QStringLiteral("quorex");
const QString kNueva = QStringLiteral("Bodega de 2027!");


QByteArray bytesDe(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString leida(Ranura ranura)
{
    const clave::Lectura l = clave::leerClave(ranura);
    return l.leida ? l.clave : QStringLiteral("<sin leer>");
}

// Everything the program logs while a test runs.
QString g_registro;
void registrar(QtMsgType, const QMessageLogContext&, const QString& texto)
{
    g_registro += texto + QLatin1Char('\n');
}

} // namespace

class TestCambioClave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theChangeKeepsEveryValueAndLeavesACopyUnderTheOldKey();
    void aWrongCurrentKeyChangesNothing_data();
    void aWrongCurrentKeyChangesNothing();
    void aChangeIsRefusedWhileAnotherProcessHasTheCellar();
    void aFailedReKeyLeavesTheOldKey();
    void aKillAfterEachStepLeavesACellarTheOpeningFinds_data();
    void aKillAfterEachStepLeavesACellarTheOpeningFinds();
    void aCopyUnderTheOldKeyIsRestoredUnderTheNewOne();
    void olderCopiesAreReKeyedInPlace();
    void noKeyInAnythingTheChangeSays();

private:
    backup::Opciones opciones() const
    {
        backup::Opciones o;
        o.carpeta = m_dir->filePath(QStringLiteral("copias/"));
        o.carpetaFuera = m_dir->filePath(QStringLiteral("fuera/"));
        o.guardadas = 5;
        return o;
    }
    void llenar()
    {
        for (int n = 1; n <= 2; ++n) {
            const std::int64_t id = testing::addDownload(m_db, QStringLiteral("2024-07"),
                                                         QDateTime(QDate(2026, 12, n), QTime(10, 0), Qt::UTC));
            QVERIFY(id > 0);
            QVERIFY(db::insertAplicacion(m_db, testing::aplicacion(db::TablaDetalle::Dosis, id, 1.5f, 1, "2026-12-01 10:00:00", 1)));
            QVERIFY(db::insertAplicacion(m_db, testing::aplicacion(db::TablaDetalle::Lotes, id, 12.25f, 3, "2026-12-01 11:30:00", 3, QStringLiteral("L07"))));
            QVERIFY(db::insertAplicacion(m_db, testing::aplicacion(db::TablaDetalle::Individual, id, 0.1f, 16, "2026-12-02 09:15:59", 2, QStringLiteral("B0042"))));
        }
    }
    // The cellar as start-up opens it: under its lock, with the stored keys.
    bool abrirComoArranque(db::Database& base, std::unique_ptr<db::BloqueoBodega>& bloqueo)
    {
        bloqueo = std::make_unique<db::BloqueoBodega>(m_ruta);
        return bloqueo->tomar(0) && clave::abrirBodega(base, m_ruta);
    }

    std::unique_ptr<testing::IsolatedSettings> m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::BloqueoBodega> m_bloqueo;
    db::Database m_db;
    QString m_ruta;
    QString m_llavero;
};

void TestCambioClave::init()
{
    m_ajustes = std::make_unique<testing::IsolatedSettings>();
    QVERIFY(m_ajustes->valid());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_llavero = m_dir->filePath(QStringLiteral("llavero"));
    testing::usarLlaveroPrueba(m_llavero);
    QSettings(corvan::settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("BaseDatos/Carpeta"), m_dir->path());
    m_ruta = testing::newCellar(*m_dir, m_db);
    QVERIFY(!m_ruta.isEmpty());
    llenar();
    m_db.close();
    QVERIFY(abrirComoArranque(m_db, m_bloqueo));
}

void TestCambioClave::cleanup()
{
    m_db.close();
    m_bloqueo.reset();
    clave::ponerLlavero(nullptr);
    qInstallMessageHandler(nullptr);
    m_dir.reset();
    m_ajustes.reset();
}

void TestCambioClave::theChangeKeepsEveryValueAndLeavesACopyUnderTheOldKey()
{
    const QStringList antes = testing::everyRow(m_db);
    QCOMPARE(antes.size(), 2 + 16 + 1 + 2 + 6);
    const custodia::ResultadoCambio r = custodia::cambiarClave(m_db, kVieja, kNueva, opciones());
    QVERIFY2(r.hecho, qPrintable(r.problema + r.error.toString()));
    QCOMPARE(r.aviso, QString());
    // The open connection goes on, and a new one reads every value under the new key alone.
    QCOMPARE(testing::everyRow(m_db), antes);
    db::Database nueva;
    QVERIFY2(db::openCellar(nueva, m_ruta, kNueva), qPrintable(nueva.lastError().toString()));
    QCOMPARE(testing::everyRow(nueva), antes);
    QVERIFY(db::comprobarIntegridad(nueva));
    db::Database vieja;
    QVERIFY(!db::openCellar(vieja, m_ruta, kVieja));
    QCOMPARE(vieja.lastError().number, SQLITE_NOTADB);
    QCOMPARE(leida(Ranura::Actual), kNueva);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    QVERIFY(!clave::usaClaveDeFabrica());

    // The copy before the change, in both folders: the old key, and its fingerprint beside it.
    for (const QString& carpeta : {opciones().carpeta, opciones().carpetaFuera}) {
        const QList<backup::Copia> copias = backup::listarCopias(carpeta);
        QCOMPARE(copias.size(), 1);
        QCOMPARE(copias[0].motivo, backup::Motivo::CambioClave);
        QVERIFY(copias[0].ruta.endsWith(QStringLiteral("-clave.db")));
        QCOMPARE(copias[0].huella, clave::huellaClave(kVieja));
        QVERIFY(copias[0].huella != clave::huellaClave(kNueva));
        db::Database copia;
        QVERIFY(db::openCellar(copia, copias[0].ruta, kVieja));
        QCOMPARE(testing::everyRow(copia), antes);
    }
}

void TestCambioClave::aWrongCurrentKeyChangesNothing_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("nueva");
    QTest::addColumn<QString>("problema");
    QTest::newRow("actual mal") << "quorex2" << kNueva << "La clave actual no es la de la base de datos.";
    QTest::newRow("actual vacía") << "" << kNueva << "La clave actual no es la de la base de datos.";
    QTest::newRow("mayúsculas") << "QUOREX" << kNueva << "La clave actual no es la de la base de datos.";
    QTest::newRow("nueva corta") << kVieja << "corta" << "La clave nueva debe tener al menos 8 caracteres.";
}

void TestCambioClave::aWrongCurrentKeyChangesNothing()
{
    QFETCH(QString, actual);
    QFETCH(QString, nueva);
    QFETCH(QString, problema);
    const QByteArray bodega = bytesDe(m_ruta);
    const QByteArray ajustes = bytesDe(corvan::settingsFile());
    const custodia::ResultadoCambio r = custodia::cambiarClave(m_db, actual, nueva, opciones());
    QVERIFY(!r.hecho);
    QVERIFY2(r.problema.startsWith(problema), qPrintable(r.problema));
    QCOMPARE(bytesDe(m_ruta), bodega);
    QCOMPARE(bytesDe(corvan::settingsFile()), ajustes);
    QVERIFY(!QDir(opciones().carpeta).exists());
    QCOMPARE(leida(Ranura::Actual), kVieja);
}

void TestCambioClave::aChangeIsRefusedWhileAnotherProcessHasTheCellar()
{
    QProcess otro;
    otro.start(QStringLiteral("flock"), {QStringLiteral("--shared"), QStringLiteral("--no-fork"), db::rutaBloqueoBodega(m_ruta),
                                         QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(otro.waitForStarted());
    QTRY_VERIFY(!db::textoTitulares(m_ruta).isEmpty());
    const QByteArray bodega = bytesDe(m_ruta);
    const custodia::ResultadoCambio r = custodia::cambiarClave(m_db, kVieja, kNueva, opciones());
    otro.kill();
    otro.waitForFinished();
    QVERIFY(!r.hecho);
    QVERIFY2(r.problema.contains(QStringLiteral("La base de datos está en uso")), qPrintable(r.problema));
    QVERIFY2(r.problema.contains(QStringLiteral("Otro programa (sleep)")), qPrintable(r.problema));
    QVERIFY(r.problema.contains(QStringLiteral("sigue con su clave de antes")));
    QCOMPARE(bytesDe(m_ruta), bodega);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    QVERIFY(!QDir(opciones().carpeta).exists());
}

void TestCambioClave::aFailedReKeyLeavesTheOldKey()
{
    const QStringList antes = testing::everyRow(m_db);
    // Aimed at the re-key itself, by its text.
    m_db.watchSteps([this](std::int64_t, const QString& sql) {
        if (sql == QLatin1String("REKEY main"))
            m_db.failStepAfter(1, SQLITE_FULL);
    });
    const custodia::ResultadoCambio r = custodia::cambiarClave(m_db, kVieja, kNueva, opciones());
    m_db.watchSteps({});
    QVERIFY(!r.hecho);
    QCOMPARE(r.error.number, SQLITE_FULL);
    QVERIFY(r.problema.contains(QStringLiteral("sigue con su clave de antes")));
    QCOMPARE(leida(Ranura::Actual), kVieja);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    db::Database vieja;
    QVERIFY(db::openCellar(vieja, m_ruta, kVieja));
    QCOMPARE(testing::everyRow(vieja), antes);
}

void TestCambioClave::aKillAfterEachStepLeavesACellarTheOpeningFinds_data()
{
    QTest::addColumn<bool>("enLlavero");
    QTest::addColumn<Paso>("paso");
    QTest::addColumn<QString>("abreCon");
    for (const bool enLlavero : {false, true}) {
        const char* lugar = enLlavero ? "llavero" : "ajustes";
        QTest::addRow("%s, tras la copia", lugar) << enLlavero << Paso::Copia << kVieja;
        QTest::addRow("%s, tras guardar la pendiente", lugar) << enLlavero << Paso::Pendiente << kVieja;
        QTest::addRow("%s, tras el cambio", lugar) << enLlavero << Paso::Recifrado << kNueva;
        QTest::addRow("%s, tras la comprobación", lugar) << enLlavero << Paso::Comprobacion << kNueva;
        QTest::addRow("%s, al final", lugar) << enLlavero << Paso::Actual << kNueva;
    }
}

void TestCambioClave::aKillAfterEachStepLeavesACellarTheOpeningFinds()
{
    QFETCH(bool, enLlavero);
    QFETCH(Paso, paso);
    QFETCH(QString, abreCon);
    QString problema;
    if (enLlavero)
        QVERIFY(clave::moverClaves(clave::Lugar::Llavero, problema));
    const QStringList antes = testing::everyRow(m_db);

    // The change runs in a child process that is killed right after the step.
    const pid_t hijo = ::fork();
    QVERIFY(hijo >= 0);
    if (hijo == 0) {
        custodia::cambiarClave(m_db, kVieja, kNueva, opciones(), [paso](Paso hecho) {
            if (hecho == paso)
                ::raise(SIGKILL);
        });
        ::_exit(3); // the step was never reached
    }
    int estado = 0;
    QCOMPARE(::waitpid(hijo, &estado, 0), hijo);
    QVERIFY2(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL, qPrintable(QString::number(estado)));

    m_db.close();
    m_bloqueo.reset();
    if (!enLlavero) {
        // Another program reads it as it is, before anyone settles the keys.
        QProcess informe;
        informe.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvan-informe")),
                      {QStringLiteral("--desde"), QStringLiteral("2026-12-01"), QStringLiteral("--hasta"),
                       QStringLiteral("2026-12-31"), m_dir->filePath(QStringLiteral("informe.pdf"))});
        QVERIFY(informe.waitForFinished(60000));
        QVERIFY2(informe.exitCode() == 0, informe.readAllStandardError().constData());
    }
    db::Database base;
    QVERIFY2(abrirComoArranque(base, m_bloqueo), qPrintable(base.lastError().toString()));
    QCOMPARE(testing::everyRow(base), antes);
    // Exactly one key opens it, and it is the one kept as current.
    db::Database otra;
    QVERIFY(!db::openCellar(otra, m_ruta, abreCon == kVieja ? kNueva : kVieja));
    QCOMPARE(leida(Ranura::Actual), abreCon);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    QCOMPARE(clave::lugarClave(), enLlavero ? clave::Lugar::Llavero : clave::Lugar::Ajustes);
    if (enLlavero)
        QVERIFY(!bytesDe(corvan::settingsFile()).contains(kNueva.toUtf8()));
}

void TestCambioClave::aCopyUnderTheOldKeyIsRestoredUnderTheNewOne()
{
    const QStringList antes = testing::everyRow(m_db);
    const custodia::ResultadoCambio r = custodia::cambiarClave(m_db, kVieja, kNueva, opciones());
    QVERIFY2(r.hecho, qPrintable(r.problema));
    const backup::Copia vieja = backup::listarCopias(opciones().carpeta).value(0);
    QVERIFY(m_db.exec(QStringLiteral("DELETE FROM DetalleDosis")));

    backup::Opciones o = opciones();
    o.clave = clave::claveActual();
    o.huella = clave::huellaClave(o.clave);
    QString problema;
    db::DbError error;
    // Under the current key alone it does not pass the check, and nothing is replaced.
    QVERIFY(!backup::restaurarCopia(m_db, vieja, o, problema, error));
    QCOMPARE(error.number, SQLITE_NOTADB);
    QVERIFY(testing::everyRow(m_db) != antes);
    // With the copy's own key it does, and the restored cellar has the current key.
    QVERIFY2(backup::restaurarCopia(m_db, vieja, o, problema, error, kVieja), qPrintable(problema + error.toString()));
    QCOMPARE(testing::everyRow(m_db), antes);
    m_db.close();
    db::Database restaurada;
    QVERIFY2(db::openCellar(restaurada, m_ruta, kNueva), qPrintable(restaurada.lastError().toString()));
    QCOMPARE(testing::everyRow(restaurada), antes);
    // The copy itself keeps its key.
    db::Database copia;
    QVERIFY(db::openCellar(copia, vieja.ruta, kVieja));
}

void TestCambioClave::olderCopiesAreReKeyedInPlace()
{
    QVERIFY(custodia::cambiarClave(m_db, kVieja, kNueva, opciones()).hecho);
    const backup::Copia vieja = backup::listarCopias(opciones().carpeta).value(0);
    db::DbError error;
    QVERIFY(!backup::recifrarCopia(vieja, QStringLiteral("no-es-esta"), kNueva, clave::huellaClave(kNueva), error));
    QCOMPARE(error.number, SQLITE_NOTADB);
    QVERIFY(backup::recifrarCopia(vieja, kVieja, kNueva, clave::huellaClave(kNueva), error));
    const backup::Copia recifrada = backup::listarCopias(opciones().carpeta).value(0);
    QCOMPARE(recifrada.ruta, vieja.ruta);
    QCOMPARE(recifrada.huella, clave::huellaClave(kNueva));
    QCOMPARE(recifrada.contenido.aplicaciones, vieja.contenido.aplicaciones);
    db::Database copia;
    QVERIFY(db::openCellar(copia, vieja.ruta, kNueva));
    QVERIFY(db::comprobarIntegridad(copia));
}

void TestCambioClave::noKeyInAnythingTheChangeSays()
{
    g_registro.clear();
    qInstallMessageHandler(registrar);
    QStringList dicho;
    const auto anotar = [&dicho](const custodia::ResultadoCambio& r) {
        dicho << r.problema << r.aviso << r.error.toString();
    };
    anotar(custodia::cambiarClave(m_db, QStringLiteral("quorex-mal"), kNueva, opciones()));
    anotar(custodia::cambiarClave(m_db, kVieja, kNueva, opciones()));
    anotar(custodia::cambiarClave(m_db, kNueva, kNueva, opciones()));
    QString problema;
    QVERIFY(clave::moverClaves(clave::Lugar::Llavero, problema));
    testing::LlaveroPrueba::cerrar(true);
    anotar(custodia::cambiarClave(m_db, kNueva, QStringLiteral("Otra de 2028"), opciones()));
    db::Database cerrada;
    QVERIFY(!clave::abrirBodega(cerrada, m_ruta));
    dicho << cerrada.lastError().toString();
    testing::LlaveroPrueba::cerrar(false);
    qInstallMessageHandler(nullptr);

    QVERIFY(dicho.join(QString()).contains(QStringLiteral("llavero")));
    for (const QString& secreto : {kVieja, kNueva, QStringLiteral("quorex-mal"), QStringLiteral("Otra de 2028")}) {
        QVERIFY2(!g_registro.contains(secreto), qPrintable(g_registro));
        for (const QString& texto : dicho)
            QVERIFY2(!texto.contains(secreto), qPrintable(texto));
    }
    // Nor in the copies' records.
    for (const QString& carpeta : {opciones().carpeta, opciones().carpetaFuera})
        for (const QString& ini : QDir(carpeta).entryList({QStringLiteral("*.ini")}))
            QVERIFY(!bytesDe(carpeta + ini).contains(kVieja.toUtf8()));
}

QTEST_GUILESS_MAIN(TestCambioClave)
#include "tst_clave_cambio.moc"
