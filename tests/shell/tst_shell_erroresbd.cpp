// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's errors told in Spanish, each through a fault the test provokes on a real cellar,
// and a cellar folder the user cannot write refused at start-up. Root writes anywhere, so when it
// runs as root this program runs itself again as nobody (Unprivileged.h).
#include "ajustes/Ajustes.h"
#include "Arranque.h"
#include "ErrorBaseDatos.h"
#include "ShellTest.h"
#include "Unprivileged.h"
#include "Variables.h"

#include "ScriptedLink.h"
#include "class/LibraryState.h"
#include "db/Database.h"
#include "db/Schema.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvan;
using namespace corvan::shell;
using namespace corvan::testing;

namespace {

// Provokes engine faults on database files in temporary folders, then compares the text
// textoErrorBaseDatos makes of lastError() with the Spanish sentences kept here. The data table
// names a case and the engine's number for it, and the branch with the same name in
// engineErrorLeadsWithSpanish produces the fault. Other tests fill a DbError by hand to fix the
// exact layout without a database. The last two run Programa itself with the settings pointed at a
// temporary folder. Permissions taken from a folder are given back before the checks, so that the
// folder can be removed even when one fails.
const QString kLleno = QStringLiteral(
    "El disco donde está la base de datos está lleno: libere espacio en él y vuelva a intentarlo.");
const QString kSoloLectura = QStringLiteral(
    "La base de datos no se puede modificar: el archivo o su carpeta es de solo lectura para su "
    "usuario.");
// The engine gives SQLITE_CANTOPEN both for a missing file and for a folder it cannot enter, so
// one sentence has to cover the two rows.
const QString kNoSeAbre = QStringLiteral(
    "No se puede abrir el archivo de la base de datos: no existe, o su usuario no tiene permiso "
    "para abrirlo o para escribir en su carpeta.");
const QString kOcupada = QStringLiteral(
    "La base de datos está ocupada por otro programa o por otra ventana de Corvan: espere un "
    "momento y vuelva a intentarlo.");
// A foreign file and a wrong key both end in SQLITE_NOTADB, because the engine cannot tell them
// apart; hence the two settings in one text.
const QString kNoEsBaseDatos = QStringLiteral(
    "El archivo no es una base de datos de Corvan, o la clave no es la suya: revise los ajustes "
    "BaseDatos/Clave (la clave de la base de datos) y BaseDatos/Carpeta (la carpeta donde está "
    "Corvan.db).");
const QString kDanada = QStringLiteral(
    "La base de datos está dañada. No siga trabajando con ella: consulte al soporte de Corvan y "
    "recupere una copia de seguridad.");

// Must match the key nuevaBodega uses when it is given none, or the openCellar calls below would
// fail before the fault is provoked.
const QString kClave = QStringLiteral("quorex");

// Writes datos at the offset desde, creating the file if needed. A failed check returns from this
// helper alone: the test is marked as failed, but the caller goes on.
void escribirArchivo(const QString& ruta, const QByteArray& datos, qint64 desde = 0)
{
    QFile archivo(ruta);
    // ReadWrite does not truncate, so the bytes around the overwritten stretch survive.
    QVERIFY(archivo.open(QIODevice::ReadWrite));
    QVERIFY(archivo.seek(desde));
    QCOMPARE(archivo.write(datos), qint64(datos.size()));
}

// An unencrypted database with one table over several pages, its second page overwritten.
void baseDatosDanada(const QString& ruta)
{
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open_v2(ruta.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr),
             SQLITE_OK);
    // The page size has to be set before the first table is created. The 500 rows hold 10
    // characters each, 5000 bytes of text, which cannot fit in one page of 1024.
    const char* sql = "PRAGMA page_size = 1024;"
                      "CREATE TABLE Lotes (ID INTEGER PRIMARY KEY, Lote TEXT);"
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                      "INSERT INTO Lotes (Lote) SELECT printf('%010d', i) FROM n;";
    QCOMPARE(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed first, so that the engine has finished with the file before its bytes are changed
    // behind its back.
    sqlite3_close(h);
    // Pages count from 1, so page 2 is bytes 1024 to 2047. Page 1, with the header and the schema,
    // stays whole: the file still opens and the damage shows when the table is read.
    escribirArchivo(ruta, QByteArray(1024, '\x5a'), 1024);
}

} // namespace

class TestErroresBaseDatos : public QObject
{
    Q_OBJECT

private slots:
    void runsAsAUserWhoCannotWriteEverywhere()
    {
        // Root passes over permission bits, so the cases that rely on chmod would not fail as they
        // must.
        QVERIFY2(::geteuid() != 0, "root would write into every read-only folder of these tests");
    }

    void engineErrorLeadsWithSpanish_data()
    {
        // caso picks the branch of the test, numero is the primary result code expected, and
        // explicacion is the sentence that must lead the text.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("numero");
        QTest::addColumn<QString>("explicacion");
        QTest::newRow("disk full") << "lleno" << SQLITE_FULL << kLleno;
        QTest::newRow("read-only file") << "soloLectura" << SQLITE_READONLY << kSoloLectura;
        QTest::newRow("file missing") << "falta" << SQLITE_CANTOPEN << kNoSeAbre;
        QTest::newRow("folder not readable") << "carpetaCerrada" << SQLITE_CANTOPEN << kNoSeAbre;
        QTest::newRow("locked by another program") << "ocupada" << SQLITE_BUSY << kOcupada;
        QTest::newRow("foreign file") << "ajeno" << SQLITE_NOTADB << kNoEsBaseDatos;
        QTest::newRow("wrong password") << "claveMala" << SQLITE_NOTADB << kNoEsBaseDatos;
        QTest::newRow("corrupt") << "danada" << SQLITE_CORRUPT << kDanada;
    }
    void engineErrorLeadsWithSpanish()
    {
        // Each branch ends with baseDatos holding the error of the failed call and abierta false;
        // the checks after the branches are common to all of them.
        QFETCH(QString, caso);
        QFETCH(int, numero);
        QFETCH(QString, explicacion);

        QTemporaryDir carpeta;
        QString ruta = carpeta.filePath("Corvan.db");
        // Declared after carpeta, so both databases are closed before the temporary folder is
        // removed.
        db::Database baseDatos;
        db::Database otra;
        bool abierta = false;
        if (caso == "lleno") {
            nuevaBodega(carpeta);
            // The engine does not set the limit below the present size: asked for 1, it keeps the
            // current page count as the maximum.
            QVERIFY(db::openCellar(baseDatos, ruta, kClave));
            // The cellar may not grow past the pages it has.
            QVERIFY(baseDatos.exec(QStringLiteral("PRAGMA max_page_count = 1")));
            // 200000 bytes are more than the largest page the engine allows, 65536, so the blob
            // needs several pages that the limit refuses.
            abierta = baseDatos.exec(QStringLiteral(
                "CREATE TABLE Relleno (x BLOB); INSERT INTO Relleno VALUES (randomblob(200000))"));
        } else if (caso == "soloLectura") {
            nuevaBodega(carpeta);
            QVERIFY(QFile::setPermissions(ruta, QFile::ReadOwner | QFile::ReadGroup));
            // The file can still be read, yet open() itself has to report the failure; nothing is
            // written here to bring it out.
            abierta = baseDatos.open(ruta, kClave);
        } else if (caso == "falta") {
            // No cellar was made in the folder, so open() must fail instead of creating an empty
            // database.
            abierta = baseDatos.open(ruta, kClave);
        } else if (caso == "carpetaCerrada") {
            nuevaBodega(carpeta);
            // Mode 0 also takes away the search permission, so the file cannot be reached although
            // its own permissions are unchanged.
            QVERIFY(::chmod(QFile::encodeName(carpeta.path()).constData(), 0) == 0);
            // The result is kept and checked later: a QVERIFY failing here would return before the
            // folder gets its permissions back.
            abierta = baseDatos.open(ruta, kClave);
            ::chmod(QFile::encodeName(carpeta.path()).constData(), 0700);
        } else if (caso == "ocupada") {
            nuevaBodega(carpeta);
            QVERIFY(db::openCellar(otra, ruta, kClave));
            // Locks belong to a connection, so a second one in the same process is enough to stand
            // for another program. otra keeps the lock until the test returns.
            QVERIFY(otra.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            // The lock may be met while opening or not until the write; both are accepted, but an
            // opening that fails for another reason is not.
            QVERIFY(db::openCellar(baseDatos, ruta, kClave) || baseDatos.lastError().number == SQLITE_BUSY);
            // If the opening was refused the update is skipped, so the busy error stays the last
            // one. The update needs the write lock even when no row has ID 0.
            abierta = baseDatos.isOpen()
                      && baseDatos.exec(QStringLiteral("UPDATE Lotes SET Tamano = 1 WHERE ID = 0"));
        } else if (caso == "ajeno") {
            // The text is 19 bytes in UTF-8, repeated 300 times, 5700 in all. An empty file would
            // not do, since the engine takes it for a new database.
            escribirArchivo(ruta, QByteArray("Lote;Tamaño\nL7;12\n").repeated(300));
            abierta = baseDatos.open(ruta, kClave);
        } else if (caso == "claveMala") {
            nuevaBodega(carpeta, QStringLiteral("otra-clave"));
            abierta = baseDatos.open(ruta, kClave);
        } else if (caso == "danada") {
            baseDatosDanada(ruta);
            // Opening must succeed here, since page 1 is intact; the count then walks the table
            // and meets the overwritten page.
            QVERIFY(baseDatos.open(ruta, QString()));
            abierta = baseDatos.exec(QStringLiteral("SELECT count(Lote) FROM Lotes"));
        }
        // Tells a fault that was not provoked apart from a wrong text, which the comparisons below
        // report.
        QVERIFY2(!abierta, "the fault did not happen");

        const db::DbError error = baseDatos.lastError();
        QCOMPARE(error.number, numero);
        const QString texto = textoErrorBaseDatos(error);
        // The engine's part is taken from toString(), so this fixes the order and the blank lines;
        // the tests with a hand-made error fix the engine's words.
        QCOMPARE(texto, explicacion + QStringLiteral("\n\nError de la base de datos: ") + error.toString());
        // And with what became of the data, between the two.
        QCOMPARE(textoErrorBaseDatos(error, QStringLiteral("No se ha guardado nada.")),
                 explicacion + QStringLiteral("\n\nNo se ha guardado nada.\n\nError de la base de datos: ")
                     + error.toString());
    }

    void errorWithoutSpanishTextKeepsTheEnginesWords()
    {
        db::DbError error;
        error.number = SQLITE_CONSTRAINT;
        error.text = QStringLiteral("UNIQUE constraint failed: Lotes.Lote");
        // With no Spanish sentence the text starts at the label, without blank lines before it,
        // and 19 is the number of SQLITE_CONSTRAINT.
        QCOMPARE(textoErrorBaseDatos(error),
                 QStringLiteral("Error de la base de datos: UNIQUE constraint failed: Lotes.Lote (19)"));
    }

    void boxShowsTheSpanishText()
    {
        db::DbError error;
        error.number = SQLITE_FULL;
        error.extendedNumber = SQLITE_FULL;
        error.text = QStringLiteral("database or disk is full");
        // Must exist before the box opens, because the checks read what it recorded.
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja-error-bd"));
        mostrarErrorBaseDatos(nullptr, QStringLiteral("Creación de Lotes"), error,
                              QStringLiteral("No se ha guardado nada."));
        QCOMPARE(cajas.seen().size(), 1);
        QCOMPARE(cajas.seen().first().icon, QMessageBox::Critical);
        QCOMPARE(cajas.seen().first().title, QStringLiteral("Creación de Lotes"));
        QCOMPARE(cajas.seen().first().text,
                 kLleno + QStringLiteral("\n\nNo se ha guardado nada.\n\nError de la base de datos: "
                                         "database or disk is full (13)"));
    }

    // The cellar opens, but the engine could not write its journal beside it: the start-up
    // refuses it like a read-only file, before the main window, and leaves the file as it was.
    void readOnlyFolderRefusedAtStartUp()
    {
        QTemporaryDir carpeta;
        const QString ruta = nuevaBodega(carpeta);
        QVERIFY(QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner));
        olvidarAjustes();
        ajustar(corvan::ajustes::kCarpetaDatos, carpeta.path());
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        const QByteArray antes = archivo.readAll();
        archivo.close();
        QVERIFY(::chmod(QFile::encodeName(carpeta.path()).constData(), 0500) == 0);

        installScriptedLink();
        MessageBoxes cajas;
        cajas.pictureEach(QStringLiteral("caja"));
        bool iniciado = false;
        int estado = 0;
        {
            Programa programa;
            iniciado = programa.iniciar();
            estado = programa.estadoSalida();
        }
        ::chmod(QFile::encodeName(carpeta.path()).constData(), 0700);
        corvan::resetLinkFactory();

        QVERIFY2(!iniciado, "the program started on a folder it cannot write");
        QCOMPARE(estado, Programa::kSalidaSinBaseDatos);
        QCOMPARE(cajas.seen().size(), 1);
        const SeenBox& caja = cajas.seen().first();
        QCOMPARE(caja.icon, QMessageBox::Critical);
        QCOMPARE(caja.title, QStringLiteral("Base de datos de Corvan"));
        QCOMPARE(caja.text,
                 QStringLiteral("No se puede escribir en la carpeta de la base de datos:\n%1/\n\n"
                                "Corvan necesita crear allí, junto a Corvan.db, los archivos con los "
                                "que guarda los datos sin perderlos. Copie Corvan.db a una carpeta en "
                                "la que su usuario pueda escribir e indíquela en el ajuste "
                                "BaseDatos/Carpeta.\n\nEl programa se cerrará.")
                     .arg(carpeta.path()));
        QVERIFY(!variables().baseDatos);
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        QCOMPARE(archivo.readAll(), antes);
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files), QStringList{QStringLiteral("Corvan.db")});
    }

    void writableFolderStillStarts()
    {
        QTemporaryDir carpeta;
        nuevaBodega(carpeta);
        olvidarAjustes();
        ajustar(corvan::ajustes::kCarpetaDatos, carpeta.path());
        installScriptedLink()->replies.push_back(presence());
        MessageBoxes cajas;
        {
            Programa programa;
            QVERIFY(programa.iniciar());
            QVERIFY(variables().baseDatos && variables().baseDatos->isOpen());
        }
        QVERIFY(cajas.seen().isEmpty());
        corvan::resetLinkFactory();
    }
};

CORVAN_UNPRIVILEGED_WIDGET_TEST_MAIN(TestErroresBaseDatos)
#include "tst_shell_erroresbd.moc"
