// SPDX-License-Identifier: GPL-3.0-or-later
// Where the cellar's key is kept (the settings file or the keyring), the opening of the cellar
// with the current key and then the pending one, and the fingerprint copies record.
#include "backup/ActualizacionBodega.h"
#include "clave/AlmacenClave.h"
#include "clave/AperturaBodega.h"
#include "clave/Huella.h"

#include "CellarFixture.h"
#include "IsolatedSettings.h"
#include "LlaveroPrueba.h"

#include <corvan/CorvanComm.h>
#include "db/BloqueoBodega.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace corvan;
using clave::Lugar;
using clave::Ranura;

namespace {

const QString kVieja = QStringLiteral("vieja-clave-1");
const QString kNueva = QStringLiteral("nueva-clave-2");

QByteArray textoAjustes()
{
    QFile f(corvan::settingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ajustar(const QString& clave, const QVariant& valor)
{
    QSettings s(corvan::settingsFile(), QSettings::IniFormat);
    s.setValue(clave, valor);
}

QString leida(Ranura ranura)
{
    const clave::Lectura l = clave::leerClave(ranura);
    return l.leida ? l.clave : QStringLiteral("<sin leer>");
}

} // namespace

class TestAlmacenClave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theKeyIsReadWhereTheSettingSaysItIsKept_data();
    void theKeyIsReadWhereTheSettingSaysItIsKept();
    void theSettingsFileIsForItsOwnerOnly();
    void movingToTheKeyringLeavesNoKeyInTheSettingsFile();
    void aLockedKeyringMovesNothing();
    void theOpeningTriesTheCurrentKeyThenThePendingOne_data();
    void theOpeningTriesTheCurrentKeyThenThePendingOne();
    void anOlderCellarUnderEitherKeyIsUpdatedAndItsKeySettled_data();
    void anOlderCellarUnderEitherKeyIsUpdatedAndItsKeySettled();
    void anUnreachableKeyringLeavesTheCellarUnreadWithItsReason();
    void theFingerprintTellsKeysApartPerInstallation();
    void newKeysAreRefusedWhenShortOrMistyped_data();
    void newKeysAreRefusedWhenShortOrMistyped();

private:
    QString nuevaBodega(const QString& clave)
    {
        db::Database base;
        const QString ruta = m_dir->filePath(QStringLiteral("Corvan.db"));
        if (!db::createCellar(base, ruta, clave))
            qWarning("cellar not made: %s", qPrintable(base.lastError().toString()));
        return ruta;
    }

    std::unique_ptr<testing::IsolatedSettings> m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_llavero;
};

void TestAlmacenClave::init()
{
    m_ajustes = std::make_unique<testing::IsolatedSettings>();
    QVERIFY(m_ajustes->valid());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_llavero = m_dir->filePath(QStringLiteral("llavero"));
    testing::usarLlaveroPrueba(m_llavero);
    testing::LlaveroPrueba::cerrar(false);
}

void TestAlmacenClave::cleanup()
{
    testing::LlaveroPrueba::cerrar(false);
    clave::ponerLlavero(nullptr);
    m_dir.reset();
    m_ajustes.reset();
}

void TestAlmacenClave::theKeyIsReadWhereTheSettingSaysItIsKept_data()
{
    QTest::addColumn<QString>("claveEn");
    QTest::addColumn<QString>("enAjustes");
    QTest::addColumn<QString>("enLlavero");
    QTest::addColumn<QString>("actual");

    QTest::newRow("nada: la de fábrica") << "" << "" << "" << "quorex";
    QTest::newRow("ajustes") << "ajustes" << kVieja << kNueva << kVieja;
    QTest::newRow("sin ClaveEn: ajustes") << "" << kVieja << kNueva << kVieja;
    QTest::newRow("valor desconocido: ajustes") << "disco" << kVieja << kNueva << kVieja;
    QTest::newRow("llavero") << "llavero" << kVieja << kNueva << kNueva;
    QTest::newRow("llavero sin clave") << "llavero" << kVieja << "" << "<sin leer>";
}

void TestAlmacenClave::theKeyIsReadWhereTheSettingSaysItIsKept()
{
    QFETCH(QString, claveEn);
    QFETCH(QString, enAjustes);
    QFETCH(QString, enLlavero);
    QFETCH(QString, actual);
    if (!claveEn.isEmpty())
        ajustar(QLatin1String(clave::kClaveEn), claveEn);
    if (!enAjustes.isEmpty())
        ajustar(QStringLiteral("BaseDatos/Clave"), enAjustes);
    QString problema;
    if (!enLlavero.isEmpty())
        QCOMPARE(testing::LlaveroPrueba(m_llavero).guardar(QStringLiteral("clave-base-datos"), enLlavero, problema),
                 clave::Llavero::Estado::Hecho);
    QCOMPARE(leida(Ranura::Actual), actual);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    QCOMPARE(clave::usaClaveDeFabrica(), actual == QLatin1String("quorex"));
}

void TestAlmacenClave::theSettingsFileIsForItsOwnerOnly()
{
    QString problema;
    QVERIFY2(clave::guardarClave(Ranura::Pendiente, kNueva, problema), qPrintable(problema));
    QCOMPARE(QFileInfo(corvan::settingsFile()).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(leida(Ranura::Pendiente), kNueva);
    QVERIFY(clave::borrarClave(Ranura::Pendiente, problema));
    QCOMPARE(leida(Ranura::Pendiente), QString());
}

void TestAlmacenClave::movingToTheKeyringLeavesNoKeyInTheSettingsFile()
{
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, kVieja, problema));
    QVERIFY(clave::guardarClave(Ranura::Pendiente, kNueva, problema));

    QVERIFY2(clave::moverClaves(Lugar::Llavero, problema), qPrintable(problema));
    QCOMPARE(clave::lugarClave(), Lugar::Llavero);
    QVERIFY(!textoAjustes().contains(kVieja.toUtf8()));
    QVERIFY(!textoAjustes().contains(kNueva.toUtf8()));
    QVERIFY(textoAjustes().contains("ClaveEn=llavero"));
    QCOMPARE(testing::LlaveroPrueba::contenido(m_llavero, QStringLiteral("clave-base-datos")), kVieja);
    QCOMPARE(leida(Ranura::Actual), kVieja);
    QCOMPARE(leida(Ranura::Pendiente), kNueva);

    // And back: the keyring keeps nothing once the settings file holds the keys again.
    QVERIFY2(clave::moverClaves(Lugar::Ajustes, problema), qPrintable(problema));
    QCOMPARE(clave::lugarClave(), Lugar::Ajustes);
    QCOMPARE(leida(Ranura::Actual), kVieja);
    QCOMPARE(leida(Ranura::Pendiente), kNueva);
    QCOMPARE(testing::LlaveroPrueba::contenido(m_llavero, QStringLiteral("clave-base-datos")), QString());
    QCOMPARE(testing::LlaveroPrueba::contenido(m_llavero, QStringLiteral("clave-base-datos-pendiente")), QString());
}

void TestAlmacenClave::aLockedKeyringMovesNothing()
{
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, kVieja, problema));
    const QByteArray antes = textoAjustes();
    testing::LlaveroPrueba::cerrar(true);
    QVERIFY(!clave::moverClaves(Lugar::Llavero, problema));
    QVERIFY2(problema.contains(QStringLiteral("llavero del escritorio")), qPrintable(problema));
    QVERIFY(problema.contains(QStringLiteral("The keyring is locked")));
    QVERIFY(!problema.contains(kVieja));
    QCOMPARE(textoAjustes(), antes);
    QCOMPARE(clave::lugarClave(), Lugar::Ajustes);
    QCOMPARE(leida(Ranura::Actual), kVieja);
}

void TestAlmacenClave::theOpeningTriesTheCurrentKeyThenThePendingOne_data()
{
    QTest::addColumn<QString>("claveBodega");
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("pendiente");
    QTest::addColumn<bool>("conBloqueo");
    QTest::addColumn<bool>("abre");
    QTest::addColumn<QString>("actualDespues");
    QTest::addColumn<QString>("pendienteDespues");

    QTest::newRow("la actual, sin cambio") << kVieja << kVieja << "" << true << true << kVieja << "";
    QTest::newRow("la actual; la pendiente se olvida") << kVieja << kVieja << kNueva << true << true << kVieja << "";
    QTest::newRow("la pendiente pasa a actual") << kNueva << kVieja << kNueva << true << true << kNueva << "";
    QTest::newRow("ninguna") << "otra-clave-3" << kVieja << kNueva << true << false << kVieja << kNueva;
    // Without the cellar's lock a change may be under way elsewhere: nothing is settled.
    QTest::newRow("sin el bloqueo, la pendiente abre") << kNueva << kVieja << kNueva << false << true << kVieja << kNueva;
    QTest::newRow("sin el bloqueo, la actual abre") << kVieja << kVieja << kNueva << false << true << kVieja << kNueva;
}

void TestAlmacenClave::theOpeningTriesTheCurrentKeyThenThePendingOne()
{
    QFETCH(QString, claveBodega);
    QFETCH(QString, actual);
    QFETCH(QString, pendiente);
    QFETCH(bool, conBloqueo);
    QFETCH(bool, abre);
    QFETCH(QString, actualDespues);
    QFETCH(QString, pendienteDespues);

    const QString ruta = nuevaBodega(claveBodega);
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, actual, problema));
    if (!pendiente.isEmpty())
        QVERIFY(clave::guardarClave(Ranura::Pendiente, pendiente, problema));
    std::unique_ptr<db::BloqueoBodega> bloqueo;
    if (conBloqueo) {
        bloqueo = std::make_unique<db::BloqueoBodega>(ruta);
        QVERIFY(bloqueo->tomar());
    }
    db::Database base;
    QCOMPARE(clave::abrirBodega(base, ruta), abre);
    if (abre)
        QCOMPARE(testing::countRows(base, QStringLiteral("Operadores")), 16);
    else
        QCOMPARE(base.lastError().number, SQLITE_NOTADB);
    QCOMPARE(leida(Ranura::Actual), actualDespues);
    QCOMPARE(leida(Ranura::Pendiente), pendienteDespues);
}

// A change of key stopped halfway on a cellar that an update of the program then finds of an
// earlier version: whichever of the two keys opens it, it is updated, not refused as under a
// wrong key, and the key that opened it stays as the current one.
void TestAlmacenClave::anOlderCellarUnderEitherKeyIsUpdatedAndItsKeySettled_data()
{
    QTest::addColumn<QString>("claveBodega");
    QTest::newRow("under the current key") << kVieja;
    QTest::newRow("under the pending key") << kNueva;
}

void TestAlmacenClave::anOlderCellarUnderEitherKeyIsUpdatedAndItsKeySettled()
{
    QFETCH(QString, claveBodega);
    const QString ruta = nuevaBodega(claveBodega);
    {
        db::Database vieja;
        QVERIFY(vieja.open(ruta, claveBodega));
        QVERIFY(testing::bajarAVersion(vieja, 2));
    }
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, kVieja, problema));
    QVERIFY(clave::guardarClave(Ranura::Pendiente, kNueva, problema));
    db::BloqueoBodega bloqueo(ruta);
    QVERIFY(bloqueo.tomar());

    db::Database base;
    QVERIFY2(backup::abrirBodegaActualizada(base, ruta, problema),
             qPrintable(problema + base.lastError().toString()));
    QVERIFY(problema.isEmpty());
    QCOMPARE(testing::scalar(base, QStringLiteral("PRAGMA user_version")), QString::number(db::kSchemaVersion));
    QCOMPARE(leida(Ranura::Actual), claveBodega);
    QCOMPARE(leida(Ranura::Pendiente), QString());
    base.close();
    QVERIFY(db::openCellar(base, ruta, claveBodega));
}

void TestAlmacenClave::anUnreachableKeyringLeavesTheCellarUnreadWithItsReason()
{
    const QString ruta = nuevaBodega(kVieja);
    QString problema;
    QVERIFY(clave::moverClaves(Lugar::Llavero, problema));
    QVERIFY(clave::guardarClave(Ranura::Actual, kVieja, problema));
    testing::LlaveroPrueba::cerrar(true);
    db::Database base;
    QVERIFY(!clave::abrirBodega(base, ruta));
    QCOMPARE(base.lastError().number, SQLITE_AUTH);
    QVERIFY2(base.lastError().text.contains(QStringLiteral("BaseDatos/ClaveEn=llavero")), qPrintable(base.lastError().text));
    QVERIFY(base.lastError().text.contains(QStringLiteral("desbloquee su llavero")));
    QVERIFY(!base.isOpen());
    QCOMPARE(clave::claveActual(&problema), QString());
    QVERIFY(problema.contains(QStringLiteral("The keyring is locked")));
}

void TestAlmacenClave::theFingerprintTellsKeysApartPerInstallation()
{
    const QString una = clave::huellaClave(kVieja);
    QCOMPARE(una.size(), 64);
    QCOMPARE(clave::huellaClave(kVieja), una);
    QVERIFY(clave::huellaClave(kNueva) != una);
    QVERIFY(!una.contains(kVieja));
    // Another installation has a salt of its own.
    testing::IsolatedSettings otra;
    QVERIFY(otra.valid());
    QVERIFY(clave::huellaClave(kVieja) != una);
}

void TestAlmacenClave::newKeysAreRefusedWhenShortOrMistyped_data()
{
    QTest::addColumn<QString>("nueva");
    QTest::addColumn<QString>("repetida");
    QTest::addColumn<QString>("problema");
    QTest::newRow("buena") << "ocho-car" << "ocho-car" << "";
    QTest::newRow("siete") << "siete-c" << "siete-c" << "La clave nueva debe tener al menos 8 caracteres.";
    QTest::newRow("vacía") << "" << "" << "La clave nueva debe tener al menos 8 caracteres.";
    QTest::newRow("distintas") << "ocho-car" << "ocho-caR" << "Las dos copias de la clave nueva no coinciden.";
    QTest::newRow("con blancos") << " con blancos " << " con blancos " << "";
}

void TestAlmacenClave::newKeysAreRefusedWhenShortOrMistyped()
{
    QFETCH(QString, nueva);
    QFETCH(QString, repetida);
    QFETCH(QString, problema);
    QCOMPARE(clave::problemaClaveNueva(nueva, repetida), problema);
}

QTEST_GUILESS_MAIN(TestAlmacenClave)
#include "tst_clave_almacen.moc"
