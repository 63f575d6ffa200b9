// SPDX-License-Identifier: GPL-3.0-or-later
// The file dialog of "Guardar como CSV", as the program shows it with its translations: a
// folder's "Tipo" reads "Carpeta". Qt's Spanish file lacks the kinds of its file icon provider,
// which our own texts supply.
#include "PruebaRegistros.h"

#include "Pictures.h"
#include "WidgetTestMain.h"

#include "records/ExportarExcel.h"
#include "records/Registros.h"
#include "shell/Traducciones.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace corvan;
using namespace corvan::testing;

namespace {

// What the dialog showed for one row of its folder, read once the folder's list has its kinds.
struct Fila
{
    QString cabecera; // the column's title
    QString tipo;
    bool vista = false;
};

// Looks at the open file dialog every few milliseconds; once the row of nombre in carpeta has
// its kind, keeps what it shows, takes the dialog's picture and cancels it. Gives up (cancels)
// after about five seconds.
class Mirador : public QObject
{
public:
    Mirador(const QString& carpeta, const QString& nombre)
        : m_ruta(QDir(carpeta).filePath(nombre))
    {
        connect(&m_timer, &QTimer::timeout, this, &Mirador::mirar);
        m_timer.start(20);
    }

    Fila fila;
    bool dialogo = false;

private:
    void mirar()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible())
                continue;
            dialogo = true;
            auto* arbol = d->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* modelo = arbol ? qobject_cast<QFileSystemModel*>(arbol->model()) : nullptr;
            const QModelIndex indice = modelo ? modelo->index(m_ruta, 2) : QModelIndex();
            const QString tipo = indice.data().toString();
            if (tipo.isEmpty() && ++m_vueltas < 250)
                return;
            if (modelo) {
                fila.cabecera = modelo->headerData(2, Qt::Horizontal).toString();
                fila.tipo = tipo;
                fila.vista = arbol->isVisible();
            }
            savePicture(*d, QStringLiteral("records-dialogo-csv"));
            d->reject();
            m_timer.stop();
        }
    }

    QString m_ruta;
    int m_vueltas = 0;
    QTimer m_timer;
};

} // namespace

class TestDialogoCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As start-up does for the program.
        shell::cargarTraducciones();
    }

    void unaCarpetaEsDeTipoCarpeta()
    {
        BodegaRegistros bodega;
        QVERIFY(bodega.lista());
        QTemporaryDir destino;
        QVERIFY(QDir(destino.path()).mkdir(QStringLiteral("Informes")));
        records::EntornoExportacion& entorno = records::entornoExportacion();
        const records::EntornoExportacion original = entorno;
        entorno = records::entornoPorDefecto();
        entorno.carpetaDestino = [&] { return destino.path(); };

        records::Registros r(bodega.db, 1);
        QVERIFY(r.cargar());
        r.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r));
        Mirador mirador(destino.path(), QStringLiteral("Informes"));
        auto* guardar = r.findChild<QPushButton*>(QStringLiteral("GuardarCsv"));
        QVERIFY(guardar);
        guardar->click();
        entorno = original;

        QVERIFY(mirador.dialogo);
        QVERIFY(mirador.fila.vista); // the detailed list, with its columns
        QCOMPARE(mirador.fila.cabecera, QStringLiteral("Tipo"));
        QCOMPARE(mirador.fila.tipo, QStringLiteral("Carpeta"));
        // Cancelled: no file written.
        QCOMPARE(QDir(destino.path()).entryList(QDir::Files), QStringList {});
    }

    // Our texts pass every other text on to Qt's Spanish file, or leave it as it is.
    void losDemasTextosSiguenComoEran()
    {
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("Unidad"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Sí"));
        QCOMPARE(QCoreApplication::translate("OtroContexto", "Folder"), QStringLiteral("Folder"));
    }
};

CORVAN_WIDGET_TEST_MAIN(TestDialogoCsv)
#include "tst_dialogo_csv.moc"
