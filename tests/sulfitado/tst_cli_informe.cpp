// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-informe as a monthly job runs it, on the settings and cellar of the test's own: the
// report written, an empty period, one kind, a file that exists, bad usage, a cellar that cannot
// be read or is of an older version, and a cellar left exactly as it was.
#include "PruebaSulfitado.h"

#include "Herramienta.h"
#include "IsolatedSettings.h"
#include "ajustes/Ajustes.h"

#include <corvan/CorvanComm.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace corvan;
using namespace corvan::testing;

namespace {

using Salida = SalidaHerramienta;

Salida ejecutar(const QStringList& argumentos)
{
    return ejecutarHerramienta(QStringLiteral("corvan-informe"), argumentos);
}

void ajustar(const char* clave, const QString& valor)
{
    QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
    ajustes.setValue(QLatin1String(clave), valor);
    ajustes.sync();
}

} // namespace

class TestCliInforme : public QObject
{
    Q_OBJECT

    std::unique_ptr<IsolatedSettings> m_ajustes;
    std::unique_ptr<BodegaSulfitado> m_bodega;
    QTemporaryDir m_salida;

    QString salida(const char* nombre) const { return QDir(m_salida.path()).filePath(QString::fromLatin1(nombre)); }

private slots:
    void init()
    {
        m_ajustes = std::make_unique<IsolatedSettings>();
        QVERIFY(m_ajustes->valid());
        m_bodega = std::make_unique<BodegaSulfitado>();
        QVERIFY(m_bodega->lista());
        if (testEngine() == db::Engine::Server)
            ajustar(corvan::ajustes::kServidor, m_bodega->path);
        else
            ajustar(corvan::ajustes::kCarpetaDatos, m_bodega->dir.path());
    }

    void cleanup()
    {
        m_bodega.reset();
        m_ajustes.reset();
    }

    void informeDelMes()
    {
        const QByteArray antes = testEngine() == db::Engine::File ? fileBytes(m_bodega->path) : QByteArray();
        const QString pdf = salida("marzo.pdf");
        const Salida s = ejecutar({QStringLiteral("--desde"), QStringLiteral("2009-03-01"), QStringLiteral("--hasta"),
                                   QStringLiteral("2009-03-31"), pdf});
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QVERIFY(s.salida.contains(QStringLiteral("11 aplicaciones, 4 páginas")));
        const QStringList texto = textoPdf(pdf);
        QVERIFY(texto.contains(QStringLiteral("Propietario: Bodegas Peñafiel - María Núñez")));
        QVERIFY(texto.contains(QStringLiteral("Total Lote LOTE'A: 2 aplicaciones, 7.5 g")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 11")));
        QCOMPARE(paginasPdf(pdf), 4);
        if (testEngine() == db::Engine::File)
            QCOMPARE(fileBytes(m_bodega->path), antes);
    }

    void periodoVacio()
    {
        const QString pdf = salida("vacio.pdf");
        const Salida s = ejecutar({QStringLiteral("--desde"), QStringLiteral("2012-01-01"), QStringLiteral("--hasta"),
                                   QStringLiteral("2012-01-31"), QStringLiteral("--tipo"), QStringLiteral("cubas"), pdf});
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        const QStringList texto = textoPdf(pdf);
        QVERIFY(texto.contains(QStringLiteral("Sin aplicaciones en el periodo")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 0")));
        QVERIFY(texto.contains(QStringLiteral("Tipos: Cubas")));
    }

    void tiposRepetidos()
    {
        const QString pdf = salida("dos.pdf");
        const Salida s = ejecutar({QStringLiteral("--tipo"), QStringLiteral("cubas"), QStringLiteral("--tipo"),
                                   QStringLiteral("vacias"), QStringLiteral("--desde"), QStringLiteral("2009-03-01"),
                                   QStringLiteral("--hasta"), QStringLiteral("2009-03-31"), pdf});
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        const QStringList texto = textoPdf(pdf);
        // Listed in the kinds' own order, whatever the command line's.
        QVERIFY(texto.contains(QStringLiteral("Tipos: Barricas vacías, Cubas")));
        QVERIFY(texto.contains(QStringLiteral("Aplicaciones listadas: 3")));
    }

    void nuncaSobreOtroArchivo()
    {
        const QString pdf = salida("existe.pdf");
        QFile previo(pdf);
        QVERIFY(previo.open(QIODevice::WriteOnly));
        previo.write("informe anterior");
        previo.close();
        const Salida s = ejecutar({pdf});
        QCOMPARE(s.estado, 3);
        QVERIFY(s.error.contains(QStringLiteral("ya existe")));
        QCOMPARE(fileBytes(pdf), QByteArray("informe anterior"));
    }

    void usoIncorrecto_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("motivo");
        const QString pdf = QStringLiteral("uso.pdf");
        QTest::newRow("sin salida") << QStringList{} << "falta el archivo SALIDA.pdf";
        QTest::newRow("opción desconocida") << QStringList{"--mes", pdf} << "opción desconocida: --mes";
        QTest::newRow("fecha mala") << QStringList{"--desde", "2009-02-30", "--hasta", "2009-03-31", pdf}
                                    << "fecha no válida en --desde";
        QTest::newRow("tipo malo") << QStringList{"--tipo", "dosis", pdf} << "tipo desconocido: dosis";
        QTest::newRow("sin valor") << QStringList{pdf, "--tipo"} << "falta el valor de --tipo";
        QTest::newRow("solo desde") << QStringList{"--desde", "2009-03-01", pdf} << "indique --desde y --hasta juntos";
        QTest::newRow("al revés") << QStringList{"--desde", "2009-03-31", "--hasta", "2009-03-01", pdf}
                                  << "--hasta es anterior a --desde";
        QTest::newRow("dos salidas") << QStringList{pdf, "otro.pdf"} << "sobra un argumento: otro.pdf";
    }

    void usoIncorrecto()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, motivo);
        QDir::setCurrent(m_salida.path());
        const Salida s = ejecutar(argumentos);
        QCOMPARE(s.estado, 3);
        QVERIFY2(s.error.contains(motivo), qPrintable(s.error));
        QVERIFY(s.error.contains(QStringLiteral("Uso: corvan-informe")));
        QVERIFY(!QFile::exists(salida("uso.pdf")));
    }

    // Help needs neither the cellar nor a window system.
    void ayuda()
    {
        const QString plataforma = qEnvironmentVariable("QT_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", "ninguna");
        const Salida s = ejecutar({QStringLiteral("--help")});
        qputenv("QT_QPA_PLATFORM", plataforma.toLocal8Bit());
        QCOMPARE(s.estado, 0);
        QVERIFY(s.salida.startsWith(QStringLiteral("Uso: corvan-informe")));
    }

    void bodegaIlegible_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("valor");
        QTest::newRow("clave equivocada") << QString::fromLatin1(corvan::ajustes::kClave) << "otra";
        QTest::newRow("sin base de datos") << QString::fromLatin1(corvan::ajustes::kCarpetaDatos) << "/no/existe";
    }

    void bodegaIlegible()
    {
        if (testEngine() == db::Engine::Server)
            QSKIP("the file's settings");
        QFETCH(QString, clave);
        QFETCH(QString, valor);
        ajustar(clave.toLatin1().constData(), valor);
        const QString pdf = salida("ilegible.pdf");
        const Salida s = ejecutar({pdf});
        QCOMPARE(s.estado, 2);
        QVERIFY(s.error.contains(QStringLiteral("No se ha podido leer la base de datos")));
        QVERIFY(!QFile::exists(pdf));
    }

    // A cellar of another version is refused before anything is read; one of an earlier version
    // is left as it was: only a writer updates it.
    void otraVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("causa");
        QTest::newRow("unknown") << 0 << QStringLiteral("version 0");
        QTest::newRow("earlier") << 2
                                 << QString(testEngine() == db::Engine::Server ? "corvan-mkdb --actualizar"
                                                                               : "ábrala una vez con el programa");
    }
    void otraVersion()
    {
        QFETCH(int, version);
        QFETCH(QString, causa);
        if (version == 0 && testEngine() == db::Engine::Server)
            QVERIFY(m_bodega->db.exec(QStringLiteral("UPDATE DatosPropietario SET Usuario = '0' WHERE ID = 0")));
        else if (version == 0)
            QVERIFY(m_bodega->db.exec(QStringLiteral("PRAGMA user_version = 0")));
        else
            QVERIFY(bajarAVersion(m_bodega->db, version));
        const QByteArray antes = testEngine() == db::Engine::File ? fileBytes(m_bodega->path) : QByteArray();
        const QString pdf = salida("version.pdf");
        const Salida s = ejecutar({pdf});
        QCOMPARE(s.estado, 2);
        QVERIFY2(s.error.contains(causa), qPrintable(s.error));
        QVERIFY(!QFile::exists(pdf));
        if (testEngine() == db::Engine::File)
            QCOMPARE(fileBytes(m_bodega->path), antes);
        int leida = -1;
        QVERIFY(db::readSchemaVersion(m_bodega->db, leida));
        QCOMPARE(leida, version);
    }
};

QTEST_MAIN(TestCliInforme)
#include "tst_cli_informe.moc"
