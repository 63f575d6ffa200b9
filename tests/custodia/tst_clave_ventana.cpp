// SPDX-License-Identifier: GPL-3.0-or-later
// The key window, the offer at start-up, and what the About and copies windows say about the
// key: each driven as a user would, the boxes answered from the test.
#include "clave/AlmacenClave.h"
#include "clave/AperturaBodega.h"
#include "custodia/CambioClave.h"
#include "clave/Huella.h"
#include "custodia/VentanaClave.h"

#include "CellarFixture.h"
#include "LlaveroPrueba.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "TestServer.h"
#include "WidgetTestMain.h"

#include <corvan/CorvanComm.h>
#include "custodia/CopiaPrevia.h"
#include "backup/Copias.h"
#include "custodia/CopiasSeguridad.h"
#include "db/BloqueoBodega.h"
#include "shell/About.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace corvan;
using clave::Ranura;
using testing::MessageBoxes;

namespace {

const QString kNueva = QStringLiteral("Bodega de 2027!");

QString leida(Ranura ranura)
{
    const clave::Lectura l = clave::leerClave(ranura);
    return l.leida ? l.clave : QStringLiteral("<sin leer>");
}

QByteArray textoAjustes()
{
    QFile f(corvan::settingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the next password question named nombre with texto, as a user types it.
void responderClave(const char* nombre, const QString& texto)
{
    auto* temporizador = new QTimer(qApp);
    QObject::connect(temporizador, &QTimer::timeout, temporizador, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<QInputDialog*>(w);
            if (dialogo && dialogo->isVisible() && dialogo->objectName() == QLatin1String(nombre)) {
                dialogo->setTextValue(texto);
                dialogo->accept();
                temporizador->deleteLater();
                return;
            }
        }
    });
    temporizador->start(20);
}

} // namespace

class TestVentanaClave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theWindowChangesTheKeyAndReKeysTheOlderCopies();
    void theOlderCopiesAreReKeyedRemovedOrLeftInBothFolders_data();
    void theOlderCopiesAreReKeyedRemovedOrLeftInBothFolders();
    void aMistypedKeyChangesNothing_data();
    void aMistypedKeyChangesNothing();
    void theKeyMovesToTheKeyringWithTheCurrentKeyAlone();
    void aServerCellarIsNotTheKeysBusiness();
    void theShippedKeyIsOfferedAtStartAndAgainAfterThirtyDays();
    void theAboutAndCopiesWindowsSayWhenTheShippedKeyIsInUse();
    void theCopiesWindowTellsEachCopysKeyAndRestoresAnOldOne();

private:
    template<typename T>
    T* control(QWidget& ventana, const char* nombre)
    {
        return ventana.findChild<T*>(QLatin1String(nombre));
    }
    void escribir(QWidget& ventana, const QString& actual, const QString& nueva, const QString& repetida)
    {
        control<QLineEdit>(ventana, "claveActual")->setText(actual);
        control<QLineEdit>(ventana, "claveNueva")->setText(nueva);
        control<QLineEdit>(ventana, "claveRepetida")->setText(repetida);
    }
    backup::Copia copiar(int hora)
    {
        backup::Opciones o = backup::opcionesDeAjustes(m_db);
        o.ahora = QDateTime(QDate(2026, 12, 18), QTime(hora, 0), Qt::UTC);
        return backup::hacerCopia(m_db, backup::Motivo::Diaria, QStringLiteral("Inicio"), o).copia;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::BloqueoBodega> m_bloqueo;
    db::Database m_db;
    QString m_ruta;
};

void TestVentanaClave::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile::remove(corvan::settingsFile());
    testing::usarLlaveroPrueba(m_dir->filePath(QStringLiteral("llavero")));
    {
        QSettings s(corvan::settingsFile(), QSettings::IniFormat);
        s.setValue(QStringLiteral("BaseDatos/Carpeta"), m_dir->path());
    }
    m_ruta = testing::newCellar(*m_dir, m_db);
    QVERIFY(!m_ruta.isEmpty());
    QVERIFY(testing::addDownload(m_db, QStringLiteral("2024-07"), QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC)) > 0);
    m_db.close();
    m_bloqueo = std::make_unique<db::BloqueoBodega>(m_ruta);
    QVERIFY(m_bloqueo->tomar(0));
    QVERIFY(clave::abrirBodega(m_db, m_ruta));
}

void TestVentanaClave::cleanup()
{
    m_db.close();
    m_bloqueo.reset();
    clave::ponerLlavero(nullptr);
    m_dir.reset();
}

void TestVentanaClave::theWindowChangesTheKeyAndReKeysTheOlderCopies()
{
    const backup::Copia anterior = copiar(8);
    custodia::VentanaClave ventana(m_db);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    QVERIFY(control<QLabel>(ventana, "lblClave"));
    QVERIFY(control<QLabel>(ventana, "lblOlvido")->text().contains(QStringLiteral("no se puede recuperar")));
    QCOMPARE(control<QLineEdit>(ventana, "claveNueva")->echoMode(), QLineEdit::Password);
    escribir(ventana, QStringLiteral("quorex"), kNueva, kNueva);
    QVERIFY(!testing::savePicture(ventana, QStringLiteral("clave-ventana")).isEmpty());

    MessageBoxes cajas(QMessageBox::Yes);
    cajas.pictureEach(QStringLiteral("clave-cajas"));
    QTest::mouseClick(control<QPushButton>(ventana, "aceptar"), Qt::LeftButton);
    const QStringList dicho = cajas.texts();
    QCOMPARE(dicho.size(), 3);
    QVERIFY2(dicho[0].startsWith(QStringLiteral("¿Cambiar la clave de la base de datos?")), qPrintable(dicho[0]));
    QVERIFY2(dicho[1].startsWith(QStringLiteral("Las 2 copias de seguridad anteriores conservan la clave anterior")),
             qPrintable(dicho[1]));
    QCOMPARE(dicho[2], QStringLiteral("La base de datos tiene su clave nueva."));
    QVERIFY(!ventana.isVisible());
    for (const QString& texto : dicho)
        QVERIFY(!texto.contains(kNueva) && !texto.contains(QStringLiteral("quorex")));

    QCOMPARE(leida(Ranura::Actual), kNueva);
    db::Database otra;
    QVERIFY(db::openCellar(otra, m_ruta, kNueva));
    // Both the daily copy and the one made before the change now have the new key.
    const QList<backup::Copia> copias = backup::listarCopias(backup::opcionesDeAjustes(m_db).carpeta);
    QCOMPARE(copias.size(), 2);
    for (const backup::Copia& copia : copias) {
        QCOMPARE(copia.huella, clave::huellaClave(kNueva));
        db::Database abierta;
        QVERIFY2(db::openCellar(abierta, copia.ruta, kNueva), qPrintable(copia.ruta));
    }
    QVERIFY(copias.last().ruta == anterior.ruta);
}

void TestVentanaClave::theOlderCopiesAreReKeyedRemovedOrLeftInBothFolders_data()
{
    QTest::addColumn<int>("respuesta");
    QTest::addColumn<int>("quedan");      // copies left in each folder
    QTest::addColumn<bool>("conNueva");   // whether those copies have the new key
    QTest::newRow("ponerles la clave nueva") << int(QMessageBox::Yes) << 2 << true;
    QTest::newRow("borrarlas") << int(QMessageBox::Discard) << 0 << false;
    QTest::newRow("dejarlas") << int(QMessageBox::No) << 2 << false;
}

void TestVentanaClave::theOlderCopiesAreReKeyedRemovedOrLeftInBothFolders()
{
    QFETCH(int, respuesta);
    QFETCH(int, quedan);
    QFETCH(bool, conNueva);
    QSettings(corvan::settingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("BaseDatos/CopiasFuera"), m_dir->filePath(QStringLiteral("usb")));
    copiar(8);
    custodia::VentanaClave ventana(m_db);
    ventana.show();
    escribir(ventana, QStringLiteral("quorex"), kNueva, kNueva);
    MessageBoxes cajas(QMessageBox::Yes);
    cajas.onBox = [&cajas, respuesta](QMessageBox&, const testing::SeenBox& caja) {
        if (caja.text.startsWith(QStringLiteral("Las 4 copias de seguridad anteriores")))
            cajas.answerWith(QMessageBox::StandardButton(respuesta));
    };
    QTest::mouseClick(control<QPushButton>(ventana, "aceptar"), Qt::LeftButton);
    QCOMPARE(cajas.texts().last(), QStringLiteral("La base de datos tiene su clave nueva."));
    const backup::Opciones o = backup::opcionesDeAjustes(m_db);
    for (const QString& carpeta : {o.carpeta, o.carpetaFuera}) {
        const QList<backup::Copia> copias = backup::listarCopias(carpeta);
        QCOMPARE(copias.size(), quedan);
        for (const backup::Copia& copia : copias) {
            db::Database abierta;
            QCOMPARE(db::openCellar(abierta, copia.ruta, conNueva ? kNueva : QStringLiteral("quorex")), true);
            QCOMPARE(copia.huella == o.huella, conNueva);
        }
    }
}

void TestVentanaClave::aMistypedKeyChangesNothing_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("nueva");
    QTest::addColumn<QString>("repetida");
    QTest::addColumn<QString>("dice");
    QTest::newRow("distintas") << "quorex" << kNueva << "Bodega de 2028!" << "Las dos copias de la clave nueva no coinciden.";
    QTest::newRow("corta") << "quorex" << "corta" << "corta" << "La clave nueva debe tener al menos 8 caracteres.";
    QTest::newRow("actual mal") << "quorex1" << kNueva << kNueva << "No se ha cambiado la clave. La clave actual no es la de la base de datos.";
    QTest::newRow("nada escrito") << "" << "" << "" << "Escriba la clave actual y, dos veces, la clave nueva.";
}

void TestVentanaClave::aMistypedKeyChangesNothing()
{
    QFETCH(QString, actual);
    QFETCH(QString, nueva);
    QFETCH(QString, repetida);
    QFETCH(QString, dice);
    const QByteArray bodega = testing::fileBytes(m_ruta);
    custodia::VentanaClave ventana(m_db);
    ventana.show();
    escribir(ventana, actual, nueva, repetida);
    MessageBoxes cajas(QMessageBox::Yes);
    QTest::mouseClick(control<QPushButton>(ventana, "aceptar"), Qt::LeftButton);
    QVERIFY2(cajas.texts().last().startsWith(dice), qPrintable(cajas.texts().join(QLatin1Char('\n'))));
    QVERIFY(ventana.isVisible());
    QCOMPARE(testing::fileBytes(m_ruta), bodega);
    QCOMPARE(leida(Ranura::Actual), QStringLiteral("quorex"));
    QCOMPARE(leida(Ranura::Pendiente), QString());
}

void TestVentanaClave::theKeyMovesToTheKeyringWithTheCurrentKeyAlone()
{
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, QStringLiteral("quorex"), problema));
    QVERIFY(textoAjustes().contains("Clave=quorex"));
    custodia::VentanaClave ventana(m_db);
    ventana.show();
    QVERIFY(control<QLabel>(ventana, "lblLlavero")->text().contains(QStringLiteral("corvan-descarga")));
    control<QCheckBox>(ventana, "enLlavero")->setChecked(true);
    escribir(ventana, QStringLiteral("quorex"), {}, {});
    MessageBoxes cajas;
    QTest::mouseClick(control<QPushButton>(ventana, "aceptar"), Qt::LeftButton);
    QCOMPARE(cajas.texts(), QStringList{QStringLiteral("La clave se guarda ahora en el llavero del escritorio, y ya no en el archivo de ajustes.")});
    QCOMPARE(clave::lugarClave(), clave::Lugar::Llavero);
    QVERIFY(!textoAjustes().contains("quorex"));
    QCOMPARE(leida(Ranura::Actual), QStringLiteral("quorex"));
    db::Database otra;
    QVERIFY(clave::abrirBodega(otra, m_ruta));
}

void TestVentanaClave::aServerCellarIsNotTheKeysBusiness()
{
    const QString conexion = testing::testServer().newCellar();
    QVERIFY2(!conexion.isEmpty(), qPrintable(testing::testServer().error()));
    db::Database servidor;
    QVERIFY(db::openServerCellar(servidor, conexion, {}));
    custodia::VentanaClave ventana(servidor);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    QVERIFY(control<QLabel>(ventana, "lblServidor")->text().contains(QStringLiteral("TLS")));
    QVERIFY(!control<QPushButton>(ventana, "aceptar")->isVisible());
    QVERIFY(!control<QLineEdit>(ventana, "claveActual")->isVisible());
    QVERIFY(!testing::savePicture(ventana, QStringLiteral("clave-servidor")).isEmpty());
    MessageBoxes cajas;
    custodia::ofrecerClavePropia(nullptr, servidor, QDate(2027, 1, 3));
    QCOMPARE(cajas.seen().size(), 0);
}

void TestVentanaClave::theShippedKeyIsOfferedAtStartAndAgainAfterThirtyDays()
{
    MessageBoxes cajas(QMessageBox::No);
    const QDate hoy(2027, 1, 3);
    custodia::ofrecerClavePropia(nullptr, m_db, hoy);
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(cajas.seen()[0].text.startsWith(
        QStringLiteral("La base de datos usa la clave de fábrica: cualquiera que tenga una copia puede leerla.")));
    cajas.forget();
    for (const int dias : {0, 1, 29})
        custodia::ofrecerClavePropia(nullptr, m_db, hoy.addDays(dias));
    QCOMPARE(cajas.seen().size(), 0);
    custodia::ofrecerClavePropia(nullptr, m_db, hoy.addDays(30));
    QCOMPARE(cajas.seen().size(), 1);

    // A key of its own is never asked about.
    QString problema;
    QVERIFY(clave::guardarClave(Ranura::Actual, kNueva, problema));
    cajas.forget();
    custodia::ofrecerClavePropia(nullptr, m_db, hoy.addDays(90));
    QCOMPARE(cajas.seen().size(), 0);
}

void TestVentanaClave::theAboutAndCopiesWindowsSayWhenTheShippedKeyIsInUse()
{
    const QString aviso = QStringLiteral("La base de datos usa la clave de fábrica: cualquiera que tenga una copia puede leerla");
    for (const bool propia : {false, true}) {
        if (propia) {
            QVERIFY(custodia::cambiarClave(m_db, QStringLiteral("quorex"), kNueva, backup::opcionesDeAjustes(m_db)).hecho);
        }
        shell::About acerca(m_db);
        QVERIFY(acerca.cargar());
        acerca.show();
        QVERIFY(QTest::qWaitForWindowExposed(&acerca));
        auto* enAcerca = control<QLabel>(acerca, "lblClave");
        QCOMPARE(enAcerca->isVisible(), !propia);
        custodia::CopiasSeguridad copias(m_db);
        copias.cargar();
        copias.show();
        auto* enCopias = control<QLabel>(copias, "lblClave");
        QCOMPARE(enCopias->isVisible(), !propia);
        if (!propia) {
            QCOMPARE(enAcerca->text(), aviso);
            QCOMPARE(enCopias->text(), aviso);
            QVERIFY(!testing::savePicture(acerca, QStringLiteral("clave-acerca")).isEmpty());
        }
    }
}

void TestVentanaClave::theCopiesWindowTellsEachCopysKeyAndRestoresAnOldOne()
{
    copiar(8);
    // A copy from before fingerprints were recorded.
    const backup::Copia sinHuella = copiar(9);
    {
        QSettings ini(sinHuella.ruta + QStringLiteral(".ini"), QSettings::IniFormat);
        ini.remove(QStringLiteral("HuellaClave"));
    }
    QVERIFY(custodia::cambiarClave(m_db, QStringLiteral("quorex"), kNueva, backup::opcionesDeAjustes(m_db)).hecho);
    copiar(10);

    custodia::CopiasSeguridad ventana(m_db);
    ventana.cargar();
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    auto* lista = control<QTableView>(ventana, "MSFlexGrid1");
    QCOMPARE(lista->model()->headerData(custodia::CopiasSeguridad::ColClave, Qt::Horizontal).toString(), QStringLiteral("Clave"));
    QStringList claves;
    for (int fila = 0; fila < lista->model()->rowCount(); ++fila)
        claves << lista->model()->index(fila, custodia::CopiasSeguridad::ColClave).data().toString();
    // Newest first: the copy before the change (dated now), then the day's copies of December:
    // under the new key, without a fingerprint, under the old key.
    QCOMPARE(claves, (QStringList{QStringLiteral("otra clave"), QStringLiteral("la actual"),
                                  QStringLiteral("clave desconocida"), QStringLiteral("otra clave")}));
    QVERIFY(!testing::savePicture(ventana, QStringLiteral("clave-copias")).isEmpty());

    // The oldest, under the old key: its key is asked for, and the cellar restored keeps the new one.
    QVERIFY(m_db.exec(QStringLiteral("DELETE FROM Descargas")));
    lista->selectRow(3);
    MessageBoxes cajas(QMessageBox::Yes);
    responderClave("claveCopia", QStringLiteral("quorex"));
    QTest::mouseClick(control<QPushButton>(ventana, "Command1"), Qt::LeftButton);
    QVERIFY2(cajas.texts().last().startsWith(QStringLiteral("Se ha restaurado la copia")), qPrintable(cajas.texts().join('\n')));
    QCOMPARE(testing::countRows(m_db, QStringLiteral("Descargas")), 1);
    db::Database restaurada;
    QVERIFY(db::openCellar(restaurada, m_ruta, kNueva));
}

CORVAN_WIDGET_TEST_MAIN(TestVentanaClave)
#include "tst_clave_ventana.moc"
