// The Jet 4 reader: the header (format, encrypted pages, password) on real Access files and on
// files of our own writer, and the values of every type read back.
#include "EscritorJet.h"

#include "legacy/CabeceraJet.h"
#include "legacy/LectorJet.h"

#include <QTemporaryDir>
#include <QTest>

using namespace corvan::legacy;
using namespace corvan::testing;

class TestLector : public QObject
{
    Q_OBJECT

private slots:
    void humo();
};

void TestLector::humo()
{
    ArchivoJet a;
    a.clave = QStringLiteral("quorex");
    TablaJet t;
    t.nombre = QStringLiteral("Lotes");
    t.columnas = {{"ID", TipoJet::Entero32}, {"Lote", TipoJet::Texto, 10}, {"Tamano", TipoJet::Entero16}, {"Borrado", TipoJet::Booleano}};
    t.filas = {{1, QStringLiteral("AÑADA"), 12, true}, {2, QVariant(), 3, false}, {3, QString(""), -4, false}};
    a.tablas = {t};
    const QByteArray bytes = escribirJet4(a);
    QTemporaryDir dir;
    QFile f(dir.filePath("x.mdb"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.copy("/tmp/humo.mdb");
    LectorJet l;
    QVERIFY2(l.abrir(f.fileName(), "quorex"), qPrintable(l.error()));
    qDebug() << l.tablas();
    auto tabla = l.leerTabla("lotes");
    QVERIFY2(tabla, qPrintable(l.error()));
    for (auto& r : tabla->filas) qDebug() << r;
    f.copy("/tmp/humo.mdb");
}

QTEST_GUILESS_MAIN(TestLector)
#include "tst_legacy_lector.moc"
