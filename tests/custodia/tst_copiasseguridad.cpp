// SPDX-License-Identifier: GPL-3.0-or-later
// The copies window: what it lists, the restore with its question and its refusal while
// another window is open; the copy before an action and the daily copy with their boxes.
#include "custodia/CopiaPrevia.h"
#include "custodia/CopiasSeguridad.h"

#include "CellarFixture.h"
#include "TestServer.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"
#include "exchange/LinkSettings.h"
#include "db/Schema.h"
#include "shell/Formatos.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace corvan;
using custodia::CopiasSeguridad;
using backup::Motivo;
using testing::MessageBoxes;

class TestCopiasSeguridad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheCopiesNewestFirstWithWhatTheyHold();
    void restaurarNeedsAChosenCopy();
    void restaurarAnsweredNoChangesNothing();
    void restaurarAnsweredYesBringsTheCopyBack();
    void anotherOpenWindowRefusesTheRestore();
    void aCopyBeforeAnActionThatFailsSaysSoAndStopsIt();
    void theDailyCopyIsMadeOncePerDay();
    void aDailyCopyThatFailsWarnsAndGoesOn();
    void aCellarOnAServerIsBackedUpByTheServer();

private:
    void agregarDescarga(int dia)
    {
        QVERIFY(testing::addDownload(m_db, QStringLiteral("1234-56"),
                                     QDateTime(QDate(2026, 12, dia), QTime(9, 0), Qt::UTC)) > 0);
    }
    backup::Copia copiar(Motivo motivo, int hora)
    {
        backup::Opciones o = backup::opcionesDeAjustes(m_db);
        o.ahora = QDateTime(QDate(2025, 12, 18), QTime(hora, 0), Qt::UTC);
        const backup::ResultadoCopia r = backup::hacerCopia(m_db, motivo, QStringLiteral("Descarga Corvan"), o);
        if (!r.hecha)
            qWarning("copy failed: %s", qPrintable(r.problema));
        return r.copia;
    }
    void abrir()
    {
        m_ventana = std::make_unique<CopiasSeguridad>(m_db);
        m_ventana->cargar();
        m_ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_ventana.get()));
    }
    QTableView* lista() { return m_ventana->findChild<QTableView*>(QStringLiteral("MSFlexGrid1")); }
    QPushButton* restaurar() { return m_ventana->findChild<QPushButton*>(QStringLiteral("Command1")); }
    void elegir(int fila) { lista()->selectRow(fila); }
    QString celda(int fila, int columna) { return lista()->model()->index(fila, columna).data().toString(); }
    int descargas() { return testing::countRows(m_db, QStringLiteral("Descargas")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    db::Database m_db;
    QString m_ruta;
    std::unique_ptr<CopiasSeguridad> m_ventana;
};

void TestCopiasSeguridad::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ruta = testing::newCellar(*m_dir, m_db);
    QVERIFY(!m_ruta.isEmpty());
    m_db.close();
    QVERIFY(db::openCellar(m_db, m_ruta, testing::defaultKey()));
    agregarDescarga(1);
    copiar(Motivo::Diaria, 8);
    agregarDescarga(2);
    copiar(Motivo::Importacion, 9);
    agregarDescarga(3);
}

void TestCopiasSeguridad::cleanup()
{
    m_ventana.reset();
    m_db.close();
    m_dir.reset();
}

void TestCopiasSeguridad::listsTheCopiesNewestFirstWithWhatTheyHold()
{
    abrir();
    QCOMPARE(m_ventana->windowTitle(), QStringLiteral("Copias de seguridad"));
    QCOMPARE(lista()->model()->rowCount(), 2);
    const QStringList cabecera{QStringLiteral("Fecha"), QStringLiteral("Tipo"), QStringLiteral("Antes de"),
                               QStringLiteral("Descargas"), QStringLiteral("Aplicaciones")};
    for (int c = 0; c < cabecera.size(); ++c)
        QCOMPARE(lista()->model()->headerData(c, Qt::Horizontal).toString(), cabecera[c]);
    QCOMPARE(celda(0, CopiasSeguridad::ColFecha), QStringLiteral("18-dic-2025 09:00:00"));
    QCOMPARE(celda(0, CopiasSeguridad::ColMotivo), QStringLiteral("Antes de importar"));
    QCOMPARE(celda(0, CopiasSeguridad::ColAccion), QStringLiteral("Descarga Corvan"));
    QCOMPARE(celda(0, CopiasSeguridad::ColDescargas), QStringLiteral("2"));
    QCOMPARE(celda(1, CopiasSeguridad::ColMotivo), QStringLiteral("Diaria"));
    QCOMPARE(celda(1, CopiasSeguridad::ColDescargas), QStringLiteral("1"));
    QCOMPARE(celda(1, CopiasSeguridad::ColAplicaciones), QStringLiteral("0"));
    elegir(0);
    QVERIFY(!testing::savePicture(*m_ventana, QStringLiteral("copias-seguridad")).isEmpty());
}

void TestCopiasSeguridad::restaurarNeedsAChosenCopy()
{
    abrir();
    QVERIFY(!restaurar()->isEnabled());
    elegir(1);
    QVERIFY(restaurar()->isEnabled());
}

void TestCopiasSeguridad::restaurarAnsweredNoChangesNothing()
{
    abrir();
    elegir(1);
    MessageBoxes cajas(QMessageBox::No);
    QTest::mouseClick(restaurar(), Qt::LeftButton);
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(cajas.seen()[0].text.startsWith(QStringLiteral("¿Restaurar la copia del 18-dic-2025 08:00:00?")));
    QCOMPARE(descargas(), 3);
    QCOMPARE(lista()->model()->rowCount(), 2);
}

void TestCopiasSeguridad::restaurarAnsweredYesBringsTheCopyBack()
{
    abrir();
    elegir(1);   // the daily copy: one download
    MessageBoxes cajas(QMessageBox::Yes);
    QTest::mouseClick(restaurar(), Qt::LeftButton);
    QCOMPARE(cajas.seen().size(), 2);
    QCOMPARE(cajas.seen()[1].icon, QMessageBox::Information);
    QCOMPARE(cajas.seen()[1].text, QStringLiteral("Se ha restaurado la copia del 18-dic-2025 08:00:00."));
    QVERIFY(m_db.isOpen());
    QCOMPARE(descargas(), 1);
    // The cellar as it was before is the newest copy now.
    QCOMPARE(lista()->model()->rowCount(), 3);
    QCOMPARE(celda(0, CopiasSeguridad::ColMotivo), QStringLiteral("Antes de restaurar"));
    QCOMPARE(celda(0, CopiasSeguridad::ColDescargas), QStringLiteral("3"));
}

void TestCopiasSeguridad::anotherOpenWindowRefusesTheRestore()
{
    abrir();
    elegir(1);
    QDialog otra;
    otra.setWindowTitle(QStringLiteral("Registros"));
    otra.show();
    MessageBoxes cajas(QMessageBox::Yes);
    QTest::mouseClick(restaurar(), Qt::LeftButton);
    QCOMPARE(cajas.texts(), QStringList{QStringLiteral("Cierre las demás ventanas de Corvan antes de restaurar una copia.")});
    QCOMPARE(descargas(), 3);
}

void TestCopiasSeguridad::aCopyBeforeAnActionThatFailsSaysSoAndStopsIt()
{
    QVERIFY(custodia::copiaAntesDe(nullptr, m_db, QStringLiteral("Importar")));
    QCOMPARE(backup::listarCopias(backup::opcionesDeAjustes(m_db).carpeta).size(), 3);

    QFile estorbo(m_dir->path() + QStringLiteral("/archivo"));
    QVERIFY(estorbo.open(QIODevice::WriteOnly));
    settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Copias"), estorbo.fileName());
    MessageBoxes cajas;
    QVERIFY(!custodia::copiaAntesDe(nullptr, m_db, QStringLiteral("Importar")));
    settings::corvanSettings()->remove(QStringLiteral("BaseDatos/Copias"));
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(cajas.seen()[0].title, QStringLiteral("Importar"));
    QVERIFY(cajas.seen()[0].text.contains(estorbo.fileName()));
    QVERIFY(cajas.seen()[0].text.contains(QStringLiteral("No se ha hecho nada")));
}

void TestCopiasSeguridad::theDailyCopyIsMadeOncePerDay()
{
    // The copies of init are dated in the past: today has none yet.
    const QString carpeta = backup::opcionesDeAjustes(m_db).carpeta;
    MessageBoxes cajas;
    custodia::copiaDiaria(nullptr, m_db);
    custodia::copiaDiaria(nullptr, m_db);
    QCOMPARE(cajas.seen().size(), 0);
    QVERIFY(backup::hayCopiaDiaria(carpeta, QDate::currentDate()));
    QCOMPARE(backup::listarCopias(carpeta).size(), 3);
}

void TestCopiasSeguridad::aDailyCopyThatFailsWarnsAndGoesOn()
{
    settings::corvanSettings()->setValue(QStringLiteral("BaseDatos/Copias"), m_ruta);   // a file
    MessageBoxes cajas;
    custodia::copiaDiaria(nullptr, m_db);
    settings::corvanSettings()->remove(QStringLiteral("BaseDatos/Copias"));
    QCOMPARE(cajas.seen().size(), 1);
    QCOMPARE(cajas.seen()[0].icon, QMessageBox::Warning);
    QVERIFY(cajas.seen()[0].text.contains(QStringLiteral("Corvan sigue funcionando")));
    QVERIFY(m_db.isOpen());
}

void TestCopiasSeguridad::aCellarOnAServerIsBackedUpByTheServer()
{
    // The copies belong to the file: a server cellar gets none, no box stops an action for
    // want of one, and the window says whose backups they are.
    const QString conexion = testing::testServer().newCellar();
    QVERIFY2(!conexion.isEmpty(), qPrintable(testing::testServer().error()));
    m_db.close();
    QVERIFY(db::openServerCellar(m_db, conexion, {}));
    const QString carpeta = backup::opcionesDeAjustes(m_db).carpeta;
    const auto antes = backup::listarCopias(carpeta).size();

    MessageBoxes cajas;
    QVERIFY(!backup::copiasPropias(m_db));
    QVERIFY(custodia::copiaAntesDe(nullptr, m_db, QStringLiteral("Descarga Corvan")));
    custodia::copiaDiaria(nullptr, m_db);
    QCOMPARE(cajas.seen().size(), 0);
    QCOMPARE(backup::listarCopias(carpeta).size(), antes);

    abrir();
    QCOMPARE(lista()->model()->rowCount(), 0);
    const auto* nota = m_ventana->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(nota);
    QVERIFY2(nota->text().contains(QStringLiteral("pg_dump")), qPrintable(nota->text()));
}

CORVAN_WIDGET_TEST_MAIN(TestCopiasSeguridad)
#include "tst_copiasseguridad.moc"
