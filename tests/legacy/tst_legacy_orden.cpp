// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-mkdb --importar and --leer, run as the user (and the program) runs them: exit status,
// standard error, the new file and its key, and no new file left behind after a failure. The
// old file's password never comes from the command line, and is never printed.
#include "BodegaJet.h"
#include "CellarFixture.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/LectorJet.h"
#include "legacy/Orden.h"

#include "db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace corvan;
using namespace corvan::legacy;
using namespace corvan::testing;

namespace {

// What one run of the program left. Standard output is kept twice: bytes as it came, for the
// binary answer of --leer, and salida decoded as UTF-8, for messages.
struct Salida
{
    int estado = -1;
    QString salida;
    QString error;
    QByteArray bytes;
};

class TestOrden : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void importaConLaClaveDeLaConfiguracion();
    void claveDelArchivoPorLaEntrada();
    void fallosSinArchivoNuevo_data();
    void fallosSinArchivoNuevo();
    void noEscribeEncimaDeUnaBodega();
    void sinTerminalNiClaveEntrada();
    void leerParaElPrograma();
    void avisosDeLibmdbTrasUnaLineaEnEspanol_data();
    void avisosDeLibmdbTrasUnaLineaEnEspanol();

private:
    // Runs corvan-mkdb with the settings of the test, without a controlling terminal.
    Salida correr(const QStringList& args, const QByteArray& entrada = {});
    void configurarClave(const QString& clave);
    QString viejo(const ArchivoJet& a = bodegaJet(50));

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOrden::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // configurarClave() opens a file in this folder, and opening a file does not create missing
    // folders.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/Corvan")));
}

// Runs the program to its end with entrada as its whole standard input.
Salida TestOrden::correr(const QStringList& args, const QByteArray& entrada)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QSettings in the child looks for its file under this folder, so the settings of whoever runs
    // the tests are neither read nor changed.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    p.setProcessEnvironment(env);
    // Runs in the child just before the program starts. A new session has no controlling terminal,
    // so the program cannot stop to ask for a password at the terminal the tests were started
    // from.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(QStringLiteral(CORVAN_MKDB), args);
    p.waitForStarted();
    p.write(entrada);
    // Closing the channel gives the child an end of input. Without it, a program that reads to the
    // end would wait until the time limit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    Salida s;
    // A crash becomes -2, which no real exit code can equal, so a test that expects a failure
    // status does not pass on a crash.
    s.estado = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    s.bytes = p.readAllStandardOutput();
    s.salida = QString::fromUtf8(s.bytes);
    s.error = QString::fromUtf8(p.readAllStandardError());
    return s;
}

// Written by hand as an INI file because the reader is another process. For "otra" the file holds
// the group BaseDatos with the line Clave=otra. A test that does not call this runs with no
// settings file.
void TestOrden::configurarClave(const QString& clave)
{
    QFile f(m_dir->filePath(QStringLiteral("config/Corvan/Corvan.conf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[BaseDatos]\nClave=" + clave.toUtf8() + "\n");
}

// Always writes to the same path, so a second call replaces the earlier file.
QString TestOrden::viejo(const ArchivoJet& a)
{
    const QString ruta = m_dir->filePath(QStringLiteral("Corvan.mdb"));
    guardarJet(a, ruta);
    return ruta;
}

void TestOrden::importaConLaClaveDeLaConfiguracion()
{
    const QString nuevo = m_dir->filePath(QStringLiteral("nueva/Corvan.db"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("nueva")));
    const Salida s = correr({QStringLiteral("--importar"), viejo(), nuevo});
    QVERIFY2(s.estado == kSalidaHecho, qPrintable(s.error));
    // Given no key of its own, the new cellar has the shipped one, and the tool says so.
    QVERIFY2(s.error.startsWith(QStringLiteral("corvan-mkdb: la base de datos nueva usa la clave de fábrica")), qPrintable(s.error));
    QVERIFY(!s.error.contains(QLatin1String(kClaveBodegaJet)));
    QVERIFY2(s.salida.contains(QStringLiteral("Filas importadas:\nDatosPropietario: 1\nOperadores: 16\nLotes: 4\n"
                                              "Barricas: 30\nEquipos: 2\nDescargas: 5\nDetalleDosis: 50\n"
                                              "DetalleLotes: 50\nDetalleIndividual: 50")),
             qPrintable(s.salida));
    QVERIFY(s.salida.contains(QStringLiteral("(esquema %1)").arg(corvan::db::kSchemaVersion)));
    QVERIFY(!s.salida.contains(QLatin1String(kClaveBodegaJet)));
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("nueva"))).entryList(QDir::Files), QStringList {QStringLiteral("Corvan.db")});
    // The user's cellar is the user's alone, whatever the umask.
    QCOMPARE(QFileInfo(nuevo).permissions() & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    Database db;
    QVERIFY2(corvan::db::openCellar(db, nuevo, defaultKey()), qPrintable(db.lastError().toString()));
    QCOMPARE(countRows(db, QStringLiteral("DetalleLotes")), 50);
    QCOMPARE(scalar(db, QStringLiteral("SELECT Usuario FROM DatosPropietario WHERE ID = 1")), QStringLiteral("José Ibáñez"));
}

void TestOrden::claveDelArchivoPorLaEntrada()
{
    // The new cellar's key is the first line of standard input; the old file has another
    // password than the cellar's current key, given on the next line.
    configurarClave(QStringLiteral("la de esta instalación"));
    const QString nuevo = m_dir->filePath(QStringLiteral("Corvan.db"));
    const Salida s = correr({QStringLiteral("--importar"), QStringLiteral("--clave-nueva-entrada"), QStringLiteral("--clave-entrada"),
                             viejo(), nuevo},
                            "nueva clave\n" + QByteArray(kClaveBodegaJet) + "\n");
    QVERIFY2(s.estado == kSalidaHecho, qPrintable(s.error));
    QCOMPARE(s.error, QString());
    QVERIFY(!s.salida.contains(QStringLiteral("nueva clave")));
    Database db;
    QVERIFY(!db.open(nuevo, defaultKey()));
    QVERIFY2(corvan::db::openCellar(db, nuevo, QStringLiteral("nueva clave")), qPrintable(db.lastError().toString()));
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 5);
}

void TestOrden::fallosSinArchivoNuevo_data()
{
    // caso selects the branch that prepares the failure, estado is the expected exit status, and
    // dice is a piece of the expected standard error.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("dice");
    QTest::newRow("contraseña equivocada") << "clave" << kSalidaClave << "La contraseña de la base de datos no es correcta.";
    QTest::newRow("no es una bodega") << "muestra" << kSalidaFallo << "no es una base de datos de bodega de Corvan";
    QTest::newRow("filas que el esquema no admite") << "reglas" << kSalidaFallo << "DetalleDosis (fila 3): Modo 5 no está entre 1 y 3";
    QTest::newRow("Jet 3") << "jet3" << kSalidaFallo << "Access 97 o anterior (Jet 3)";
    QTest::newRow("archivo que no existe") << "falta" << kSalidaFallo << "No se puede abrir el archivo";
    QTest::newRow("truncado") << "truncado" << kSalidaFallo << "incompleto";
    QTest::newRow("sin archivo nuevo en la orden") << "uso" << kSalidaUso << "usage: corvan-mkdb --importar";
}

void TestOrden::fallosSinArchivoNuevo()
{
    QFETCH(QString, caso);
    QFETCH(int, estado);
    QFETCH(QString, dice);
    // A configured password that does not open the old file, so each case depends on what arrives
    // on standard input.
    configurarClave(QStringLiteral("otra"));
    ArchivoJet a = bodegaJet(10);
    QString archivo = viejo(a);
    QByteArray entrada = QByteArray(kClaveBodegaJet) + "\n";
    if (caso == QLatin1String("clave")) {
        entrada = "Quorex\n";
    } else if (caso == QLatin1String("muestra")) {
        archivo = QStringLiteral(CORVAN_MUESTRAS "/access2003-password.mdb");
        entrada = "password\n";
    } else if (caso == QLatin1String("reglas")) {
        // Index 2 is the third row, hence "fila 3" in the expected message, and 5 lies outside the
        // 1 to 3 allowed for Modo. The file must be written again, since the one on disk still has
        // the old value.
        tablaDe(a, QStringLiteral("DetalleDosis")).filas[2][4] = 5;
        archivo = viejo(a);
    } else if (caso == QLatin1String("jet3") || caso == QLatin1String("truncado")) {
        QFile f(archivo);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (caso == QLatin1String("jet3")) {
            // Changing this one byte of the header is enough for the file to be taken for Jet 3.
            // The rest stays as it was.
            f.seek(0x14);
            f.write(QByteArray(1, '\0'));
        } else {
            f.resize(f.size() - 100);
        }
    } else if (caso == QLatin1String("falta")) {
        archivo = m_dir->filePath(QStringLiteral("no-existe.mdb"));
    }
    const QString nuevo = m_dir->filePath(QStringLiteral("nueva.db"));
    QStringList args {QStringLiteral("--importar"), QStringLiteral("--clave-entrada"), archivo, nuevo};
    // Drops the path of the new file, which leaves an incomplete command line.
    if (caso == QLatin1String("uso"))
        args.removeLast();
    const Salida s = correr(args, entrada);
    QCOMPARE(s.estado, estado);
    QVERIFY2(s.error.contains(dice), qPrintable(s.error));
    QVERIFY(!s.error.contains(QLatin1String(kClaveBodegaJet)) && !s.salida.contains(QLatin1String(kClaveBodegaJet)));
    // Neither the final name nor the temporary one may remain, whatever the stage at which the run
    // failed.
    QVERIFY(!QFile::exists(nuevo));
    QVERIFY(!QFile::exists(nuevo + QStringLiteral(".tmp")));
}

void TestOrden::noEscribeEncimaDeUnaBodega()
{
    const QString nuevo = m_dir->filePath(QStringLiteral("Corvan.db"));
    {
        QFile f(nuevo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Not a real cellar: the mere existence of the file must be enough for a refusal, and the
        // comparison at the end shows that not a byte was touched.
        f.write("una bodega en uso");
    }
    const Salida s = correr({QStringLiteral("--importar"), viejo(), nuevo});
    QCOMPARE(s.estado, kSalidaFallo);
    QVERIFY2(s.error.contains(QStringLiteral("ya existe")), qPrintable(s.error));
    QCOMPARE(fileBytes(nuevo), QByteArray("una bodega en uso"));
}

void TestOrden::sinTerminalNiClaveEntrada()
{
    configurarClave(QStringLiteral("otra"));
    const QString nuevo = m_dir->filePath(QStringLiteral("nueva.db"));
    // The password is not read from standard input without --clave-entrada.
    const Salida s = correr({QStringLiteral("--importar"), viejo(), nuevo}, QByteArray(kClaveBodegaJet) + "\n");
    QCOMPARE(s.estado, kSalidaClave);
    QVERIFY2(s.error.contains(QStringLiteral("no hay terminal")), qPrintable(s.error));
    QVERIFY(!QFile::exists(nuevo));
}

// The program's answer is compared with the same file read directly in this process, so whatever
// is lost or altered on the way through standard output shows up.
void TestOrden::leerParaElPrograma()
{
    const ArchivoJet a = bodegaJet(120);
    const QString archivo = viejo(a);
    const Salida s = correr({QStringLiteral("--leer"), archivo}, QByteArray(kClaveBodegaJet) + "\n");
    QVERIFY2(s.estado == kSalidaHecho, qPrintable(s.error));
    const auto recibido = deserializar(s.bytes);
    QVERIFY(recibido);
    LectorJet lector;
    QVERIFY(lector.abrir(archivo, a.clave));
    QString error;
    const auto leido = leerBodega(lector, error);
    QVERIFY(leido);
    // The sizes are compared first, because the loop uses one index for both lists.
    QCOMPARE(recibido->size(), leido->size());
    for (int t = 0; t < leido->size(); ++t) {
        QCOMPARE(recibido->at(t).tabla, leido->at(t).tabla);
        QCOMPARE(recibido->at(t).filas, leido->at(t).filas);
    }

    const Salida mala = correr({QStringLiteral("--leer"), archivo}, "quorex2\n");
    QCOMPARE(mala.estado, kSalidaClave);
    // After a wrong password nothing at all goes to standard output, so the calling program has no
    // partial answer to mistake for data.
    QVERIFY(mala.bytes.isEmpty());
}

// A damaged file that libmdb writes English lines about. They come after the Spanish reason, under a line
// that says what they are, in both commands (the program shows --leer's standard error).
void TestOrden::avisosDeLibmdbTrasUnaLineaEnEspanol_data()
{
    QTest::addColumn<QString>("orden");
    QTest::newRow("--importar") << "--importar";
    QTest::newRow("--leer") << "--leer";
}

void TestOrden::avisosDeLibmdbTrasUnaLineaEnEspanol()
{
    QFETCH(QString, orden);
    const QByteArray bytes = conMapasDeUsoRotos(escribirJet4(bodegaJet(400)));
    const QString archivo = m_dir->filePath(QStringLiteral("Corvan.mdb"));
    {
        QFile f(archivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    const QString nuevo = m_dir->filePath(QStringLiteral("nueva.db"));
    const QStringList args = orden == QLatin1String("--importar")
        ? QStringList {orden, QStringLiteral("--clave-entrada"), archivo, nuevo}
        : QStringList {orden, archivo};
    const Salida s = correr(args, QByteArray(kClaveBodegaJet) + "\n");
    QCOMPARE(s.estado, kSalidaFallo);
    const QStringList lineas = s.error.split(QLatin1Char('\n'));
    QVERIFY2(lineas.first().startsWith(QStringLiteral("corvan-mkdb: ")) && lineas.first().contains(QStringLiteral("dañado")),
             qPrintable(s.error));
    const int cabecera = lineas.indexOf(QStringLiteral("Mensajes de libmdb, la biblioteca que lee el archivo (en inglés, "
                                                       "para el soporte técnico):"));
    QVERIFY2(cabecera >= 2 && lineas.at(cabecera - 1).isEmpty(), qPrintable(s.error));
    QVERIFY2(lineas.size() > cabecera + 1, qPrintable(s.error));
    // libmdb's lines, all of them after that one.
    for (int i = 0; i < cabecera; ++i)
        QVERIFY2(!lineas.at(i).contains(QStringLiteral("page")), qPrintable(s.error));
    QVERIFY2(s.error.contains(QStringLiteral("page")), qPrintable(s.error));
    QVERIFY(!QFile::exists(nuevo));
}

} // namespace

QTEST_GUILESS_MAIN(TestOrden)
#include "tst_legacy_orden.moc"
