// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped database: the build's pristine copy holds the nine tables with
// the fields, types and links of the cellar schema, the two DatosPropietario rows and the sixteen
// Operadores rows, records the schema version, and cannot be read without the password.
// Also the generator corvan-mkdb itself: it writes the file whole or not at all.
#include "CellarFixture.h"

#include "db/BloqueoBodega.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

// Both paths are compiled in by the build, so the test does not depend on the folder it is run
// from.
const QString kShipped = QStringLiteral(CORVAN_SHIPPED_DB);
const QString kGenerator = QStringLiteral(CORVAN_MKDB);

// One expected field. The pointers are kept as given, so they must point to literals or other text
// that lasts.
struct Column
{
    const char* name;
    const char* type;
    bool primaryKey;
};

} // namespace

class TestShipped : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileIsBesideTheProgram();
    void fileIsEncrypted();
    void opensWithDefaultPassword();
    void unreadableWithoutThePassword();
    void holdsExactlyTheCellarsTables();
    void tableFields_data();
    void tableFields();
    void foreignKeys();
    void indexes();
    void ownerRows();
    void operatorRows();
    void otherTablesEmpty();
    void schemaVersion();
    void autonumbersStartAtOne();

    void generatorWritesWholeFile();
    void generatorNeverReplacesAFile();
    void generatorReplacesOnlyWhenAskedAndNobodyHasIt_data();
    void generatorReplacesOnlyWhenAskedAndNobodyHasIt();
    void generatorNeverWritesThroughALink();
    void userCellarsAreTheirOwnersOnly();
    void generatorKeepsAnExistingFileWhenAskedTo();
    void generatorFailureLeavesNoFile();
    void generatorTakesNoOptionForAFileName();
    void generatorTakesTheNewCellarsKeyOnInput_data();
    void generatorTakesTheNewCellarsKeyOnInput();

private:
    // Held by pointer so that init() can put a new folder in place for the next test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_copy;
    // Declared after the folder, so it is destroyed first and no open file is left when the folder
    // goes.
    Database m_db;
};

void TestShipped::initTestCase()
{
    // Without the file no test can run; the message shows the path that was looked for.
    QVERIFY2(QFileInfo::exists(kShipped), qPrintable(kShipped));
}

void TestShipped::init()
{
    // Work on a copy: the build's file stays as the build made it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_copy = copyShipped(kShipped, *m_dir);
    QVERIFY(!m_copy.isEmpty());
    // Opened through openCellar, as a cellar, so a shipped file that it refuses fails every test
    // at this line.
    QVERIFY2(openCellar(m_db, m_copy, defaultKey()), qPrintable(m_db.lastError().toString()));
}

void TestShipped::cleanup()
{
    // The database goes first: Windows does not delete a file that is still open. A test may have
    // closed it already, so closing twice must do no harm.
    m_db.close();
    m_dir.reset();
}

void TestShipped::fileIsBesideTheProgram()
{
    QCOMPARE(QFileInfo(kShipped).fileName(), QStringLiteral("Corvan.db"));
    // The name is checked as a literal and through the constant, so a change to either the build
    // or the constant shows.
    QCOMPARE(QFileInfo(kShipped).fileName(), QString::fromLatin1(kDatabaseFileName));
    // The generator's temporary has the output's name with .tmp added; one left behind would mean
    // the last step did not finish.
    QVERIFY(!QFileInfo::exists(kShipped + QStringLiteral(".tmp")));
    // The build puts a copy beside the program; which one it is depends on whether the
    // developer has used it since, so only its presence is checked here.
    QVERIFY(QFileInfo::exists(QStringLiteral(CORVAN_PROGRAM_DB)));
}

// A cellar already beside the program is never replaced by a build.
void TestShipped::generatorKeepsAnExistingFileWhenAskedTo()
{
    const QString out = m_dir->filePath(QStringLiteral("Corvan.db"));
    {
        // The inner block closes the file, which writes its bytes out before the generator starts.
        // The text is no database, so a rewrite of the file could not go unseen.
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a cellar in use");
    }
    // Leaving the file alone counts as success, so a build that runs this step again goes on.
    QCOMPARE(QProcess::execute(kGenerator, {QStringLiteral("--if-missing"), out}), 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("a cellar in use"));
    // Closed before the removal below, which Windows refuses for an open file.
    f.close();

    // The other half of the option: with no file there, it makes a full cellar as it would without
    // the option.
    QVERIFY(QFile::remove(out));
    QCOMPARE(QProcess::execute(kGenerator, {QStringLiteral("--if-missing"), out}), 0);
    Database db;
    QVERIFY2(openCellar(db, out, defaultKey()), qPrintable(db.lastError().toString()));
}

void TestShipped::fileIsEncrypted()
{
    const QByteArray bytes = fileBytes(kShipped);
    // An empty or cut file would pass the searches below, since it contains none of the words; the
    // size rules that out.
    QVERIFY(bytes.size() >= 1024);
    // An unencrypted SQLite file begins with this text.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    // No table name or fixed row text is readable in the file.
    for (const char* word : {"DatosPropietario", "Operadores", "CREATE TABLE", kNewCellarOwner})
        QVERIFY2(!bytes.contains(word), word);
}

void TestShipped::opensWithDefaultPassword()
{
    QVERIFY(m_db.isOpen());
    // The default key is pinned letter by letter: files made with it open with nothing else, so a
    // change to the constant must not slip by.
    QCOMPARE(QString::fromLatin1(kDefaultKey), QStringLiteral("quorex"));
}

void TestShipped::unreadableWithoutThePassword()
{
    // Closed so that the bytes are read with no connection on the file.
    m_db.close();
    const QByteArray before = fileBytes(m_copy);
    // No key, the right letters in another case, the right word with a space after it, and an
    // unrelated word: the key has to match exactly, with no trimming or folding.
    for (const QString& key : {QString(), QStringLiteral("QUOREX"), QStringLiteral("quorex "), QStringLiteral("admin")}) {
        Database db;
        QVERIFY2(!db.open(m_copy, key), qPrintable(key));
        // With a wrong key the content makes no sense, so the error is the one for a file that is
        // not a database.
        QCOMPARE(db.lastError().number, SQLITE_NOTADB);
        QVERIFY(!db.lastError().text.isEmpty());
    }
    // An ordinary SQLite connection, without any key, cannot read it either.
    sqlite3* plain = nullptr;
    // Opening succeeds because SQLite does not read the file yet; the first statement that needs
    // the schema is what fails.
    QCOMPARE(sqlite3_open_v2(m_copy.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(plain, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    QCOMPARE(rc, SQLITE_NOTADB);
    // After a failed prepare st is null, which finalize accepts. It comes before the close, since
    // a connection with a live statement refuses to close.
    sqlite3_finalize(st);
    sqlite3_close(plain);
    // None of the failed attempts may change a byte of the file.
    QCOMPARE(fileBytes(m_copy), before);
}

void TestShipped::holdsExactlyTheCellarsTables()
{
    QStringList names;
    Statement st = m_db.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (st.step() == Step::Row)
        names << st.textValue(0);
    // The nine tables of the first version, DescargasSinBorrar of the second and TablasGuardadas
    // of the third.
    QStringList expected{QStringLiteral("Barricas"),     QStringLiteral("DatosPropietario"),
                         QStringLiteral("Descargas"),    QStringLiteral("DescargasSinBorrar"),
                         QStringLiteral("DetalleDosis"),
                         QStringLiteral("DetalleIndividual"), QStringLiteral("DetalleLotes"),
                         QStringLiteral("Equipos"),      QStringLiteral("Lotes"),
                         QStringLiteral("Operadores"),   QStringLiteral("TablasGuardadas")};
    QCOMPARE(names, expected);
    QStringList fromSchema = tableNames();
    fromSchema.sort();
    QCOMPARE(fromSchema, expected);
}

void TestShipped::tableFields_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns"); // "name type pk"

    const auto row = [](const char* table, std::initializer_list<Column> cols) {
        QStringList list;
        for (const Column& c : cols)
            list << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(c.name), QString::fromLatin1(c.type),
                                                   c.primaryKey ? QStringLiteral("pk") : QStringLiteral("-"));
        QTest::newRow(table) << QString::fromLatin1(table) << list;
    };
    row("DatosPropietario", {{"ID", "INTEGER", true}, {"Propietario", "TEXT", false}, {"Usuario", "TEXT", false}});
    row("Operadores", {{"ID_OperadorCorvan", "INTEGER", true}, {"Nombre", "TEXT", false}});
    row("Lotes", {{"ID", "INTEGER", true}, {"Lote", "TEXT", false}, {"Tamano", "INTEGER", false},
                  {"Borrado", "INTEGER", false}});
    row("Barricas", {{"ID", "INTEGER", true}, {"Barrica", "TEXT", false}, {"Lote", "INTEGER", false},
                     {"Borrado", "INTEGER", false}});
    row("Equipos", {{"ID", "INTEGER", true}, {"SerieCorvan", "TEXT", false}});
    row("Descargas", {{"ID", "INTEGER", true}, {"ID_Equipo", "INTEGER", false}, {"Fecha", "TEXT", false},
                      {"OcupacionMaxima", "INTEGER", false}, {"DesfaseReloj", "INTEGER", false},
                      {"PC", "TEXT", false}, {"UsuarioPC", "TEXT", false}});
    row("DetalleDosis", {{"ID_Descarga", "INTEGER", false}, {"Dosis", "REAL", false}, {"ID_Op", "INTEGER", false},
                         {"Fecha", "TEXT", false}, {"Modo", "INTEGER", false}});
    row("DetalleLotes", {{"ID_Descarga", "INTEGER", false}, {"Dosis", "REAL", false}, {"ID_Op", "INTEGER", false},
                         {"Fecha", "TEXT", false}, {"Modo", "INTEGER", false}, {"Lote", "TEXT", false}});
    row("DetalleIndividual", {{"ID_Descarga", "INTEGER", false}, {"Dosis", "REAL", false},
                              {"ID_Op", "INTEGER", false}, {"Fecha", "TEXT", false}, {"Modo", "INTEGER", false},
                              {"Identificador", "TEXT", false}});
    row("DescargasSinBorrar", {{"ID_Descarga", "INTEGER", true}});
    row("TablasGuardadas", {{"ID", "INTEGER", true}, {"ID_Equipo", "INTEGER", false}, {"Fecha", "TEXT", false},
                            {"Motivo", "INTEGER", false}, {"Modo", "INTEGER", false}, {"Tablas", "TEXT", false}});
}

void TestShipped::tableFields()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    Statement st = m_db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList found;
    while (st.step() == Step::Row)
        found << QStringLiteral("%1 %2 %3").arg(st.textValue(1), st.textValue(2),
                                                st.intValue(5) ? QStringLiteral("pk") : QStringLiteral("-"));
    QCOMPARE(found, columns);
}

void TestShipped::foreignKeys()
{
    const auto links = [this](const QString& table) {
        QStringList out;
        Statement st = m_db.prepare(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table));
        while (st.step() == Step::Row)
            out << QStringLiteral("%1->%2.%3").arg(st.textValue(3), st.textValue(2), st.textValue(4));
        return out;
    };
    for (const char* t : {"Descargas", "TablasGuardadas"})
        QCOMPARE(links(QString::fromLatin1(t)), QStringList{QStringLiteral("ID_Equipo->Equipos.ID")});
    for (const char* t : {"DetalleDosis", "DetalleLotes", "DetalleIndividual"})
        QCOMPARE(links(QString::fromLatin1(t)), QStringList{QStringLiteral("ID_Descarga->Descargas.ID")});
    // The device's codes are plain copies, not links to Lotes or Barricas.
    QVERIFY(links(QStringLiteral("Barricas")).isEmpty());
    QCOMPARE(scalar(m_db, QStringLiteral("PRAGMA foreign_key_check")), QString());
}

void TestShipped::indexes()
{
    // Gives the statement that made the index, with runs of spaces and line breaks reduced to one
    // space, so the layout of the schema does not matter. A missing index gives an empty string,
    // which fails the comparisons below.
    const auto sqlOf = [this](const char* index) {
        Statement st = m_db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?"));
        st.bindText(1, QString::fromLatin1(index));
        return st.step() == Step::Row ? st.textValue(0).simplified() : QString();
    };
    // The WHERE makes the code unique among live rows alone: a retired lot keeps its code, and a
    // new one may take it up again.
    QCOMPARE(sqlOf("Lotes_LoteVivo"), QStringLiteral("CREATE UNIQUE INDEX Lotes_LoteVivo ON Lotes (Lote) WHERE Borrado = 0"));
    QCOMPARE(sqlOf("Barricas_BarricaViva"),
             QStringLiteral("CREATE UNIQUE INDEX Barricas_BarricaViva ON Barricas (Barrica) WHERE Borrado = 0"));
    for (const char* t : {"DetalleDosis", "DetalleLotes", "DetalleIndividual"}) {
        // The order inside the parentheses counts: an index on (ID_Descarga, Modo) serves a search
        // by download, with or without the mode, but not one by mode alone. The temporary name
        // lives until the statement ends, and sqlOf() copies it in time.
        QVERIFY(sqlOf(qPrintable(QStringLiteral("%1_Descarga").arg(QLatin1String(t)))).contains(QStringLiteral("(ID_Descarga, Modo)")));
        QVERIFY(sqlOf(qPrintable(QStringLiteral("%1_Fecha").arg(QLatin1String(t)))).contains(QStringLiteral("(Modo, Fecha)")));
    }
    QVERIFY(sqlOf("DetalleLotes_Lote").contains(QStringLiteral("(Modo, Lote)")));
    QVERIFY(sqlOf("DetalleIndividual_Identificador").contains(QStringLiteral("(Modo, Identificador)")));
    QVERIFY(sqlOf("Descargas_Fecha").contains(QStringLiteral("(Fecha)")));
}

void TestShipped::ownerRows()
{
    Statement st = m_db.prepare(QStringLiteral("SELECT ID, Propietario, Usuario FROM DatosPropietario ORDER BY ID"));
    // Stepped by hand, Row, Row, Done, so a third row fails as surely as a missing one.
    QCOMPARE(st.step(), Step::Row);
    QCOMPARE(st.intValue(0), 0);
    // The row with ID 0 names no owner; its Usuario field carries the schema version as text.
    QVERIFY(st.isNull(1));
    QCOMPARE(st.textValue(2), schemaVersionText());
    QCOMPARE(st.step(), Step::Row);
    // The row with ID 1 is the owner proper, with the names a new cellar starts with.
    QCOMPARE(st.intValue(0), 1);
    QCOMPARE(st.textValue(1), QStringLiteral("Bodega"));
    QCOMPARE(st.textValue(2), QStringLiteral("Usuario"));
    QCOMPARE(st.step(), Step::Done);
}

void TestShipped::operatorRows()
{
    Statement st = m_db.prepare(QStringLiteral("SELECT ID_OperadorCorvan, Nombre FROM Operadores ORDER BY rowid"));
    int n = 0;
    while (st.step() == Step::Row) {
        // The key is compared with the row's position, so the numbers must run from 0 to 15 with
        // no gap.
        QCOMPARE(st.intValue(0), n);
        QVERIFY(st.isNull(1)); // names empty
        ++n;
    }
    // Catches a table that ends early, for which the checks inside the loop would pass.
    QCOMPARE(n, 16);
}

void TestShipped::otherTablesEmpty()
{
    for (const char* t : {"Lotes", "Barricas", "Equipos", "Descargas", "DetalleDosis", "DetalleLotes", "DetalleIndividual"})
        QCOMPARE(countRows(m_db, QString::fromLatin1(t)), 0);
}

void TestShipped::schemaVersion()
{
    // user_version is an integer in the file's header that SQLite stores and leaves to the
    // program. It must agree with the version the layer reads just below.
    QCOMPARE(scalar(m_db, QStringLiteral("PRAGMA user_version")), QString::number(kSchemaVersion));
    std::optional<QString> version;
    QVERIFY(readVersionBaseDatos(m_db, version));
    QCOMPARE(*version, QString::number(kSchemaVersion));
}

void TestShipped::autonumbersStartAtOne()
{
    std::int64_t id = 0;
    // The first key of each table must be 1: making the file may not have used up numbers with
    // rows that were later removed.
    QVERIFY(insertLote(m_db, QStringLiteral("0000000L01"), 1, id));
    QCOMPARE(id, 1);
    QVERIFY(insertBarrica(m_db, QStringLiteral("0000000001"), id));
    QCOMPARE(id, 1);
    QVERIFY(insertEquipo(m_db, QStringLiteral("1234-56"), id));
    QCOMPARE(id, 1);
}

// --- Generator -------------------------------------------------------------------------------

void TestShipped::generatorWritesWholeFile()
{
    // The folder sub does not exist yet, so the generator has to make it.
    const QString out = m_dir->filePath(QStringLiteral("sub/Nuevo.db"));
    QProcess p;
    p.start(kGenerator, {out});
    QVERIFY(p.waitForFinished(60000));
    // Both channels are read, because the search for the password below has to cover whatever the
    // tool printed.
    const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
    // Looked at before the exit code, which means nothing after a crash.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == 0, said.constData());
    QVERIFY(!said.contains("quorex")); // the password is never printed
    QVERIFY(QFileInfo::exists(out));
    // The temporary has become the file, and no second copy stays behind.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral(".tmp")));
    Database db;
    QVERIFY2(openCellar(db, out, defaultKey()), qPrintable(db.lastError().toString()));
    QCOMPARE(countRows(db, QStringLiteral("Operadores")), 16);
    QCOMPARE(countRows(db, QStringLiteral("DatosPropietario")), 2);
}

namespace {

// The owner's, group's and others' bits (Qt's "user" bits repeat the owner's).
const QFileDevice::Permissions kPermisosVistos(0x7077);

void escribir(const QString& ruta, const QByteArray& contenido)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Pointed at a cellar in use, it must never replace it.
void TestShipped::generatorNeverReplacesAFile()
{
    const QString out = m_dir->filePath(QStringLiteral("EnUso.db"));
    escribir(out, "a cellar in use");
    QProcess mkdb;
    mkdb.start(kGenerator, {out});
    QVERIFY(mkdb.waitForFinished());
    QCOMPARE(mkdb.exitCode(), 1);
    QVERIFY(QString::fromLocal8Bit(mkdb.readAllStandardError()).contains(QStringLiteral("already exists")));
    QCOMPARE(leer(out), QByteArray("a cellar in use"));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral(".tmp")));
}

void TestShipped::generatorReplacesOnlyWhenAskedAndNobodyHasIt_data()
{
    QTest::addColumn<bool>("enUso");
    QTest::newRow("nobody has it open") << false;
    QTest::newRow("a program has it open") << true;
}

// --reemplazar, for the build's pristine copy: replaces the file, whatever an earlier crash left
// at the temporary name, and leaves it readable by all; but never while a process holds the
// cellar's lock.
void TestShipped::generatorReplacesOnlyWhenAskedAndNobodyHasIt()
{
    QFETCH(bool, enUso);
    const QString out = m_dir->filePath(QStringLiteral("Viejo.db"));
    escribir(out, "old");
    escribir(out + QStringLiteral(".tmp"), "half");
    BloqueoBodega programa(out);
    if (enUso)
        QVERIFY(programa.tomar(0));

    QProcess mkdb;
    mkdb.start(kGenerator, {QStringLiteral("--reemplazar"), out});
    QVERIFY(mkdb.waitForFinished());
    if (enUso) {
        QCOMPARE(mkdb.exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(mkdb.readAllStandardError()).contains(QStringLiteral("tst_db_shipped")),
                 "the refusal names the process that holds the cellar");
        QCOMPARE(leer(out), QByteArray("old"));
        return;
    }
    QCOMPARE(mkdb.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(out + QStringLiteral(".tmp")));
    QCOMPARE((QFileInfo(out).permissions() & kPermisosVistos), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    Database db;
    QVERIFY2(openCellar(db, out, defaultKey()), qPrintable(db.lastError().toString()));
}

// A link planted at the temporary name is removed, never written through; a link at the
// output's name counts as a file there and is left alone.
void TestShipped::generatorNeverWritesThroughALink()
{
    const QString out = m_dir->filePath(QStringLiteral("Nueva.db"));
    const QString destino = m_dir->filePath(QStringLiteral("elsewhere.db"));
    QVERIFY(QFile::link(destino, out + QStringLiteral(".tmp")));
    QCOMPARE(QProcess::execute(kGenerator, {out}), 0);
    QVERIFY(!QFileInfo::exists(destino));
    QVERIFY(!QFileInfo(out).isSymLink());
    Database db;
    QVERIFY2(openCellar(db, out, defaultKey()), qPrintable(db.lastError().toString()));

    const QString enlace = m_dir->filePath(QStringLiteral("Enlace.db"));
    QVERIFY(QFile::link(destino, enlace));
    QCOMPARE(QProcess::execute(kGenerator, {enlace}), 1);
    QVERIFY(!QFileInfo::exists(destino));
}

// A cellar made for a user is readable by that user only, whatever the umask.
void TestShipped::userCellarsAreTheirOwnersOnly()
{
    const QString out = m_dir->filePath(QStringLiteral("Propia.db"));
    QCOMPARE(QProcess::execute(kGenerator, {out}), 0);
    QCOMPARE((QFileInfo(out).permissions() & kPermisosVistos), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestShipped::generatorFailureLeavesNoFile()
{
    // The output's folder is a file: nothing can be written there.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A path that goes through a plain file cannot be created by anyone, whereas a folder without
    // write permission would not stop an administrator.
    const QString out = blocker + QStringLiteral("/Corvan.db");
    QProcess p;
    p.start(kGenerator, {out});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    // The reason goes to the error channel, where a build shows it.
    QVERIFY(!p.readAllStandardError().isEmpty());
    QVERIFY(!QFileInfo::exists(out));
    // A failure must not leave the temporary either.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral(".tmp")));

    // With no arguments the tool answers 2.
    QCOMPARE(QProcess::execute(kGenerator, {}), 2); // usage
}

void TestShipped::generatorTakesNoOptionForAFileName()
{
    // Run where the tool would write: an option it does not know creates no file of that name.
    QProcess p;
    // A relative name would be created in this folder, which is where the checks below look for
    // it.
    p.setWorkingDirectory(m_dir->path());
    for (const QString& option : {QStringLiteral("--ayuda"), QStringLiteral("-x")}) {
        // The same QProcess is used again; it has to have finished first, since a running one
        // refuses a new start.
        p.start(kGenerator, {option});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        // A wrong call prints the usage as an error and ends with 2; when it is asked for with
        // --help, further down, it comes on the normal output with 0.
        QVERIFY(p.readAllStandardError().startsWith("usage: corvan-mkdb"));
        QVERIFY(!QFileInfo::exists(m_dir->filePath(option)));
    }
    p.start(kGenerator, {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().startsWith("usage: corvan-mkdb"));
    // A known option must not be taken for a file name either.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("--help"))));
}

void TestShipped::generatorTakesTheNewCellarsKeyOnInput_data()
{
    QTest::addColumn<QStringList>("opciones");
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<int>("salida");
    QTest::addColumn<QString>("abreCon");
    QTest::addColumn<QByteArray>("dice");

    QTest::newRow("sin clave: la de fábrica, y lo dice") << QStringList{} << QByteArray("Clave leída 2027\n") << 0
                                                         << defaultKey() << QByteArray("usa la clave de fábrica");
    QTest::newRow("por la entrada") << QStringList{QStringLiteral("--clave-nueva-entrada")} << QByteArray("Clave leída 2027\n")
                                    << 0 << QStringLiteral("Clave leída 2027") << QByteArray("wrote");
    QTest::newRow("entrada vacía: la de fábrica") << QStringList{QStringLiteral("--clave-nueva-entrada")} << QByteArray("\n")
                                                  << 0 << defaultKey() << QByteArray("usa la clave de fábrica");
    QTest::newRow("corta") << QStringList{QStringLiteral("--clave-nueva-entrada")} << QByteArray("corta\n") << 2 << QString()
                           << QByteArray("al menos 8 caracteres");
}

// The key of a new cellar is read from standard input, never from the command line; the shipped
// key only when none is given.
void TestShipped::generatorTakesTheNewCellarsKeyOnInput()
{
    QFETCH(QStringList, opciones);
    QFETCH(QByteArray, entrada);
    QFETCH(int, salida);
    QFETCH(QString, abreCon);
    QFETCH(QByteArray, dice);
    const QString out = m_dir->filePath(QStringLiteral("Propia.db"));
    QProcess p;
    p.start(kGenerator, opciones << out);
    QVERIFY(p.waitForStarted());
    p.write(entrada);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitCode() == salida, said.constData());
    QVERIFY2(said.contains(dice), said.constData());
    QVERIFY(!said.contains("Clave leída") && !said.contains("corta") && !said.contains("quorex"));
    QCOMPARE(QFileInfo::exists(out), salida == 0);
    if (salida != 0)
        return;
    Database db;
    QVERIFY2(openCellar(db, out, abreCon), qPrintable(db.lastError().toString()));
    QCOMPARE(countRows(db, QStringLiteral("Operadores")), 16);
}

// Runs without a graphical session, so the test also works on a build machine with no display.
QTEST_GUILESS_MAIN(TestShipped)
#include "tst_db_shipped.moc"
