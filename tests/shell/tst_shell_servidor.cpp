// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up with the cellar on a PostgreSQL server (BaseDatos/Servidor): the program opens it with
// the password of BaseDatos/ClaveServidor or of libpq's password file; a server that is not there,
// a refused password, a database without the cellar or of another version end the program with a
// box that names the server and never the password.
#include "About.h"
#include "ajustes/Ajustes.h"
#include "Arranque.h"
#include "ShellTest.h"
#include "ErrorBaseDatos.h"
#include "Variables.h"

#include "CellarFixture.h"
#include "ScriptedLink.h"
#include "TestServer.h"
#include "class/LibraryState.h"
#include "db/Database.h"

#include <QFile>
#include <QLabel>

using namespace corvan::shell;
using namespace corvan::testing;

namespace {

// Each test points the settings or a Database at the PostgreSQL server that the whole class
// shares, in a new database and, where rights or passwords matter, under a new role. The start-up
// tests write the settings first, then install a scripted device link and a recorder of message
// boxes, and only then start the program, because start-up reads all three. The last test skips
// the program: it takes the error from a Database, or builds one by hand, and checks the text made
// from it. Messages logged during a failed start are collected in this list, so that they can be
// searched for passwords afterwards.
QStringList mensajes;
// Qt takes a plain function pointer here, which cannot carry state, so the messages go to a list
// outside the test class. Nothing is passed on to the previous handler: what is logged while this
// one is installed does not reach the test output.
void guardarMensaje(QtMsgType, const QMessageLogContext&, const QString& mensaje)
{
    mensajes << mensaje;
}

// Both the password given to the roles and the text searched for in boxes and messages, so it has
// to be a string that no normal text would contain by chance.
const QString kClave = QStringLiteral("cl4ve-del-servidor");

} // namespace

class TestServidorArranque : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_server.isRunning(), qPrintable(m_server.error())); }
    void init()
    {
        olvidarAjustes();
        QVERIFY(m_datos.isValid());
        ajustar(corvan::ajustes::kCarpetaDatos, m_datos.path()); // no Corvan.db there: the server is used
        qunsetenv("PGPASSFILE");
    }
    void cleanup()
    {
        corvan::resetLinkFactory();
        qunsetenv("PGPASSFILE");
    }

    void opensTheServerWithThePasswordOfTheSettingOrThePasswordFile_data()
    {
        QTest::addColumn<bool>("archivoDeClaves");
        QTest::newRow("BaseDatos/ClaveServidor") << false;
        QTest::newRow("PGPASSFILE") << true;
    }
    void opensTheServerWithThePasswordOfTheSettingOrThePasswordFile()
    {
        QFETCH(bool, archivoDeClaves);
        const QString conexion = m_server.newCellar();
        const QString base = TestServer::databaseOf(conexion);
        const QString rol = QStringLiteral("puesto%1").arg(++m_roles);
        QVERIFY2(m_server.addLogin(base, rol, kClave), qPrintable(m_server.error()));
        ajustar(corvan::ajustes::kServidor, m_server.connectionAs(base, rol));
        QTemporaryDir claves;
        if (archivoDeClaves) {
            QFile archivo(claves.filePath(QStringLiteral("pgpass")));
            QVERIFY(archivo.open(QIODevice::WriteOnly));
            archivo.write(QStringLiteral("*:*:%1:%2:%3\n").arg(base, rol, kClave).toUtf8());
            archivo.close();
            archivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            qputenv("PGPASSFILE", QFile::encodeName(archivo.fileName()));
        } else {
            ajustar(corvan::ajustes::kClaveServidor, kClave);
        }
        installScriptedLink()->replies.push_back(corvan::testing::presence());
        MessageBoxes cajas;
        Programa programa;
        QVERIFY(programa.iniciar());
        QVERIFY(cajas.seen().isEmpty());
        QVERIFY(variables().baseDatos);
        QCOMPARE(variables().baseDatos->engine(), corvan::db::Engine::Server);
        QVERIFY(variables().baseDatos->path().startsWith(rol + QLatin1Char('@')));
    }

    // The About window names the server and says whether the connection is encrypted (the test
    // server's local socket is not).
    void aboutSaysWhetherTheConnectionIsEncrypted()
    {
        corvan::db::Database db;
        QVERIFY(corvan::db::openServerCellar(db, m_server.newCellar(), {}));
        About about(db);
        QVERIFY(about.cargar());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const auto* conexion = about.findChild<QLabel*>(QStringLiteral("lblConexion"));
        QVERIFY(conexion);
        QVERIFY(conexion->isVisible());
        QCOMPARE(conexion->text(), QStringLiteral("Servidor: %1 (conexión sin cifrar)").arg(db.path()));
        QVERIFY(about.grab().save(QDir::temp().filePath(QStringLiteral("corvan-about-servidor.png"))));
    }

    // A PC that has worked on the server and finds BaseDatos/Servidor gone says so and ends,
    // instead of opening the local cellar beside the program.
    void aLostServerSettingEndsTheProgramNamingTheServer()
    {
        const QString conexion = m_server.newCellar();
        ajustar(corvan::ajustes::kServidor, conexion);
        QString servidor;
        {
            installScriptedLink()->replies.push_back(corvan::testing::presence());
            MessageBoxes cajas;
            Programa programa;
            QVERIFY(programa.iniciar());
            servidor = variables().baseDatos->path();
        }
        ajustar(corvan::ajustes::kServidor, QString());
        ajustar(corvan::ajustes::kCarpetaDatos, QString()); // the program's own folder holds a Corvan.db
        installScriptedLink();
        MessageBoxes cajas;
        QCOMPARE(ejecutar({}), Programa::kSalidaSinBaseDatos);
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen()[0].icon, QMessageBox::Critical);
        QVERIFY2(cajas.seen()[0].text.contains(servidor), qPrintable(cajas.seen()[0].text));
        QVERIFY2(cajas.seen()[0].text.contains(QStringLiteral("BaseDatos/Servidor ya no está")), qPrintable(cajas.seen()[0].text));
        QVERIFY(!variables().baseDatos);
    }

    void aServerThatCannotBeUsedEndsTheProgram_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("explicacion");
        QTest::newRow("server not there") << "ausente" << "No se puede conectar con el servidor";
        QTest::newRow("wrong password") << "claveMala" << "no ha aceptado el usuario o la clave";
        QTest::newRow("database without the cellar") << "sinTablas" << "no tiene las tablas de Corvan";
        QTest::newRow("cellar of another version") << "otraVersion" << "es de otra versión de Corvan";
        QTest::newRow("connection text that cannot be read")
            << "noValida" << "escríbala como palabras clave";
    }
    void aServerThatCannotBeUsedEndsTheProgram()
    {
        QFETCH(QString, caso);
        QFETCH(QString, explicacion);
        QTemporaryDir vacia;
        QString conexion;
        QString nombre; // what the box must name
        if (caso == "ausente") {
            conexion = QStringLiteral("host=%1 port=5432 user=corvan dbname=bodega password=%2").arg(vacia.path(), kClave);
            nombre = QStringLiteral("corvan@%1:5432/bodega").arg(vacia.path());
        } else if (caso == "claveMala") {
            const QString base = TestServer::databaseOf(m_server.newCellar());
            const QString rol = QStringLiteral("puesto%1").arg(++m_roles);
            QVERIFY(m_server.addLogin(base, rol, kClave));
            conexion = m_server.connectionAs(base, rol);
            nombre = rol + QLatin1Char('@');
            ajustar(corvan::ajustes::kClaveServidor, QStringLiteral("no-es-la-clave"));
        } else if (caso == "noValida") {
            // A bad %-escape in the URI's password: libpq's own message would quote it.
            conexion = QStringLiteral("postgresql://corvan:%1%ZZ@localhost/bodega").arg(kClave);
            nombre = QStringLiteral("la conexión indicada en BaseDatos/Servidor no es válida");
        } else if (caso == "sinTablas") {
            conexion = m_server.newDatabase();
            nombre = TestServer::databaseOf(conexion);
            ajustar(corvan::ajustes::kClaveServidor, kClave);
        } else {
            conexion = m_server.newCellar();
            QVERIFY(m_server.exec(TestServer::databaseOf(conexion),
                                  QStringLiteral("UPDATE DatosPropietario SET Usuario = '9' WHERE ID = 0")));
            nombre = TestServer::databaseOf(conexion);
            ajustar(corvan::ajustes::kClaveServidor, kClave);
        }
        ajustar(corvan::ajustes::kServidor, conexion);

        installScriptedLink();
        mensajes.clear();
        const auto anterior = qInstallMessageHandler(guardarMensaje);
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja-servidor"));
        const int estado = ejecutar({});
        qInstallMessageHandler(anterior);

        QCOMPARE(estado, Programa::kSalidaSinBaseDatos);
        QCOMPARE(cajas.seen().size(), 1);
        const auto& caja = cajas.seen().first();
        QCOMPARE(caja.icon, QMessageBox::Critical);
        QCOMPARE(caja.title, QStringLiteral("Base de datos de Corvan"));
        QVERIFY2(caja.text.startsWith(QStringLiteral("No se ha podido abrir la base de datos del servidor:\n")), qPrintable(caja.text));
        QVERIFY2(caja.text.contains(nombre), qPrintable(caja.text));
        QVERIFY2(caja.text.contains(explicacion), qPrintable(caja.text));
        for (const QString& secreto : {kClave, QStringLiteral("no-es-la-clave")}) {
            QVERIFY2(!caja.text.contains(secreto), qPrintable(caja.text));
            for (const QString& m : std::as_const(mensajes))
                QVERIFY2(!m.contains(secreto), qPrintable(m));
        }
        QVERIFY(!variables().baseDatos);
    }

    // The server's errors as the program tells them: caused on a real server where a test can
    // cause them, else as the server reports them (SQLSTATE and text).
    void serverErrorsLeadWithSpanish_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("explicacion");
        QTest::newRow("role without the right") << "permiso" << "no tiene permiso para esta operación";
        QTest::newRow("server that only reads") << "soloLectura" << "solo admite lecturas";
        QTest::newRow("server lost") << "perdido" << "Se ha perdido la conexión con el servidor";
        QTest::newRow("disk full on the server") << "lleno" << "El disco del servidor de la base de datos está lleno";
        QTest::newRow("two PCs on the same rows") << "serializacion" << "Otro puesto estaba modificando";
        QTest::newRow("duplicate code: the file's words") << "duplicado" << "";
    }
    void serverErrorsLeadWithSpanish()
    {
        QFETCH(QString, caso);
        QFETCH(QString, explicacion);
        const QString conexion = m_server.newCellar();
        const QString base = TestServer::databaseOf(conexion);
        corvan::db::Database db;
        corvan::db::DbError error;
        std::int64_t id = 0;
        if (caso == "permiso") {
            const QString rol = QStringLiteral("lector%1").arg(++m_roles);
            QVERIFY(m_server.exec(base, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'x1';"
                                                       "GRANT SELECT ON Lotes TO %1").arg(rol)));
            QVERIFY(db.openServer(m_server.connectionAs(base, rol), QStringLiteral("x1")));
            QVERIFY(!corvan::db::insertLote(db, QStringLiteral("L1"), 1, id));
            error = db.lastError();
        } else if (caso == "soloLectura") {
            QVERIFY(db.openServer(conexion, {}));
            QVERIFY(db.exec(QStringLiteral("SET default_transaction_read_only = on")));
            QVERIFY(!corvan::db::insertLote(db, QStringLiteral("L1"), 1, id));
            error = db.lastError();
        } else if (caso == "perdido") {
            QVERIFY(db.openServer(conexion, {}));
            QVERIFY(m_server.stop());
            QVERIFY(!corvan::db::insertLote(db, QStringLiteral("L1"), 1, id));
            error = db.lastError();
            QVERIFY(m_server.start());
        } else if (caso == "duplicado") {
            QVERIFY(db.openServer(conexion, {}));
            QVERIFY(corvan::db::insertLote(db, QStringLiteral("L1"), 1, id));
            QVERIFY(!corvan::db::insertLote(db, QStringLiteral("L1"), 1, id));
            error = db.lastError();
            QCOMPARE(error.number, SQLITE_CONSTRAINT);
        } else {
            error.number = caso == "lleno" ? SQLITE_FULL : SQLITE_BUSY;
            error.extendedNumber = error.number;
            error.sqlState = caso == "lleno" ? QStringLiteral("53100") : QStringLiteral("40001");
            error.text = QStringLiteral("the server's own words");
        }
        QVERIFY(error.isError());
        const QString texto = textoErrorBaseDatos(error);
        if (explicacion.isEmpty())
            QVERIFY2(texto.startsWith(QStringLiteral("Error de la base de datos: ")), qPrintable(texto));
        else
            QVERIFY2(texto.startsWith(explicacion) || texto.contains(explicacion), qPrintable(texto));
        // The server's own message stays for support.
        QVERIFY2(texto.contains(error.toString()), qPrintable(texto));
        // A lost server is named as the start-up box names it.
        if (caso == "perdido")
            QVERIFY2(texto.contains(QStringLiteral("\n\nServidor: corvan@%1:5432/").arg(m_server.socketFolder())),
                     qPrintable(texto));
    }

private:
    QTemporaryDir m_datos;
    TestServer m_server;
    // Counts the roles of all tests together and is not reset in init, since the roles stay in the
    // server between rows.
    int m_roles = 0;
};

CORVAN_WIDGET_TEST_MAIN(TestServidorArranque)
#include "tst_shell_servidor.moc"
