// SPDX-License-Identifier: GPL-3.0-or-later
// The database wrapper: opening refuses a missing file (and does not
// create it), a file that is not a database and a wrong password, with the engine's number and
// text; bound parameters and typed reads with nulls; single-precision and date-time values;
// transactions that roll back; the fault seam that fails the Nth step, and the watcher that sees
// each step before it runs.
#include "CellarFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace corvan::db;
using namespace corvan::testing;

// Runs the SQLite wrapper against real encrypted files on disk. The opening tests share m_dir,
// while the tests that need a finished cellar call newCellar() with a QTemporaryDir of their own;
// it returns the path, empty on failure, and leaves the Database open. Work then goes through
// prepare, bind and step or run, with a reset before binding again, and lastError() is read after
// the failure it describes. The local directory is declared before the Database, so the connection
// is destroyed before its files are removed. Transactions are scope guards, and the fault and
// watcher hooks count steps on one connection.
class TestDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Opening
    void missingFileIsRefusedAndNotCreated();
    void nonDatabaseFileIsRefusedAndUnchanged();
    void wrongPasswordIsRefusedAndFileUnchanged();
    void emptyPasswordIsRefused();
    void emptyFileIsNotACellar();
    void missingTableIsReported();
    void newerVersionIsReported();
    void readOnlyFileIsRefused();
    void createRefusesExistingFileAndEmptyKey();
    void rightPasswordOpensAndForeignKeysAreOn();

    // Statements
    void syntaxErrorGivesEngineNumberAndText();
    void bindByIndexAndName();
    void unknownParameterIsAnError();
    void nullsReadAsEmptyAndAreDetected();
    void apostropheTextIsAValueLikeAnyOther();
    void unicodeTextRoundTrips();
    void booleansAreZeroOrOneIntegers();
    void int64RoundTrips();
    void floatsReadBackEqual();
    void statementOutlivingDatabaseFailsCleanly();
    void columnIndexByName();

    // Date-times
    void dateTimeTextFormat();
    void dateTimeParseRefusesOtherForms();
    void dateTimeKeepsWallClockFields();
    void dateTimesSortAsDateTimes();
    void invalidDateTimeIsRefusedAsParameter();

    // Transactions
    void committedTransactionPersists();
    void explicitRollbackLeavesNothing();
    void guardRollsBackUnlessCommitted();
    void engineErrorMidTransactionRollsBackAll();
    void nestedTransactionIsRefused();

    // Fault seam
    void faultFailsTheNthStepOnce();
    void faultMidTransactionRollsBack();
    void faultOnCommitRollsBack();
    void faultCanBeDisarmed();
    void watcherSeesEachCountedStepBeforeItRuns();
    void watcherAimsTheFaultAtAStatement();
    void watcherCanBeRemovedAndDoesNotOutliveTheConnection();

private:
    // A table of our own for wrapper tests, in a new cellar.
    void makeScratch(Database& db)
    {
        // QVERIFY2 returns from this helper only: after a failed CREATE the calling test goes on,
        // and its own inserts fail in turn. The columns carry no constraints, so a row made wholly
        // of nulls is accepted.
        QVERIFY2(db.exec(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, d TEXT, b INTEGER)")),
                 qPrintable(db.lastError().toString()));
    }
    // Lives as long as the test object, so files left by one slot are still there for the next; a
    // test that uses it must pick a file name of its own.
    QTemporaryDir m_dir;
};

// --- Opening ---------------------------------------------------------------------------------

void TestDatabase::missingFileIsRefusedAndNotCreated()
{
    // The path passes through a directory that does not exist, but cleaned up as text it names
    // nothing-here.db inside m_dir. That is why the last check looks there for a file created by
    // mistake.
    const QString path = m_dir.filePath(QStringLiteral("missing/../nothing-here.db"));
    Database db;
    QVERIFY(!db.open(path, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
    QVERIFY(!db.lastError().text.isEmpty());
    QVERIFY(!db.isOpen());
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nothing-here.db"))));

    // The same refusal through openCellar(), on a plain path. SQLite keeps its rollback journal
    // beside the database under the same name plus "-journal", so that name is checked too.
    const QString plain = m_dir.filePath(QStringLiteral("absent.db"));
    QVERIFY(!openCellar(db, plain, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
    QVERIFY(!QFileInfo::exists(plain));
    QVERIFY(!QFileInfo::exists(plain + QStringLiteral("-journal")));
}

void TestDatabase::nonDatabaseFileIsRefusedAndUnchanged()
{
    const QString path = m_dir.filePath(QStringLiteral("notes.db"));
    {
        // The inner scope closes the file and so flushes Qt's write buffer; otherwise the snapshot
        // taken below could miss the tail of the text.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 200 lines of 56 bytes make 11200 bytes, far more than the 100-byte SQLite header, so the
        // refusal rests on the content and not on a file that is empty or too short.
        for (int i = 0; i < 200; ++i)
            f.write("Esto no es una base de datos, es una nota de la bodega.\n");
    }
    const QByteArray before = fileBytes(path);
    Database db;
    QVERIFY(!db.open(path, defaultKey()));
    // The same number comes back for a wrong password, so a caller cannot tell a foreign file from
    // a bad key by the number alone.
    QCOMPARE(db.lastError().number, SQLITE_NOTADB);
    QVERIFY(!db.lastError().text.isEmpty());
    QVERIFY(!db.isOpen());
    // A byte-for-byte comparison, so that even a header rewritten in place, with the size
    // unchanged, would show.
    QCOMPARE(fileBytes(path), before);
}

void TestDatabase::wrongPasswordIsRefusedAndFileUnchanged()
{
    QTemporaryDir dir;
    Database made;
    const QString path = newCellar(dir, made);
    QVERIFY2(!path.isEmpty(), qPrintable(made.lastError().toString()));
    // Closed before the snapshot, so the bytes are those of a finished file and no second
    // connection holds it during the refused opens.
    made.close();
    const QByteArray before = fileBytes(path);

    Database db;
    QVERIFY(!db.open(path, QStringLiteral("clave-equivocada")));
    QCOMPARE(db.lastError().number, SQLITE_NOTADB);
    // The key must not turn up in the error text, which a caller may show or log.
    QVERIFY(!db.lastError().text.contains(QStringLiteral("clave-equivocada")));
    QVERIFY(!db.isOpen());
    // The same object is used again after a refusal: a failed open leaves it closed and ready for
    // another attempt.
    QVERIFY(!openCellar(db, path, QStringLiteral("Quorex"))); // case matters
    QCOMPARE(db.lastError().number, SQLITE_NOTADB);
    QCOMPARE(fileBytes(path), before);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
}

void TestDatabase::emptyPasswordIsRefused()
{
    QTemporaryDir dir;
    Database made;
    const QString path = newCellar(dir, made);
    QVERIFY(!path.isEmpty());
    made.close();
    Database db;
    // An empty key is treated as a wrong one here and gives SQLITE_NOTADB, whereas create()
    // answers an empty key with SQLITE_MISUSE.
    QVERIFY(!db.open(path, QString()));
    QCOMPARE(db.lastError().number, SQLITE_NOTADB);
}

void TestDatabase::emptyFileIsNotACellar()
{
    // The engine takes an empty file for an empty database; the cellar check refuses it and
    // writes nothing into it.
    const QString path = m_dir.filePath(QStringLiteral("empty.db"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    Database db;
    QVERIFY(!openCellar(db, path, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_ERROR);
    // No table exists at all, so this text also fixes which missing table is named first.
    QCOMPARE(db.lastError().text, QStringLiteral("no such table: DatosPropietario"));
    QVERIFY(!db.isOpen());
    QCOMPARE(QFileInfo(path).size(), 0);
}

void TestDatabase::missingTableIsReported()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    // The other tables stay, so the cellar check has to get past DatosPropietario and name the one
    // that is gone. Outside a transaction the DROP is committed at once, and the reopened file
    // shows it.
    QVERIFY(db.exec(QStringLiteral("DROP TABLE DetalleIndividual")));
    db.close();
    QVERIFY(!openCellar(db, path, defaultKey()));
    QCOMPARE(db.lastError().text, QStringLiteral("no such table: DetalleIndividual"));
    QVERIFY(!db.isOpen());
}

void TestDatabase::newerVersionIsReported()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    QVERIFY(db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1)));
    db.close();
    QVERIFY(!openCellar(db, path, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_ERROR);
    QVERIFY2(db.lastError().text.contains(QStringLiteral("newer")), qPrintable(db.lastError().text));
}

void TestDatabase::readOnlyFileIsRefused()
{
    if (::geteuid() == 0)
        QSKIP("root can write any file");
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    db.close();
    // The permission changes after close(), because a descriptor that is already open keeps the
    // write access it was given.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    // SQLite itself falls back to a read-only connection when a file is write-protected. The
    // wrapper turns that into a failed open, so the problem appears here and not at the first
    // write.
    QVERIFY(!db.open(path, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_READONLY);
    // Gives the write permission back before the temporary directory is removed at the end of the
    // test.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestDatabase::createRefusesExistingFileAndEmptyKey()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    db.close();
    const QByteArray before = fileBytes(path);
    // Even with the right key, create() does not reopen or overwrite an existing cellar; the byte
    // comparison below shows that it left the file alone.
    QVERIFY(!db.create(path, defaultKey()));
    QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
    QCOMPARE(fileBytes(path), before);

    const QString other = dir.filePath(QStringLiteral("plain.db"));
    // The key is refused before a file appears, so a failed create() leaves no unencrypted
    // database behind.
    QVERIFY(!db.create(other, QString()));
    QCOMPARE(db.lastError().number, SQLITE_MISUSE);
    QVERIFY(!QFileInfo::exists(other));
}

void TestDatabase::rightPasswordOpensAndForeignKeysAreOn()
{
    QTemporaryDir dir;
    Database made;
    const QString path = newCellar(dir, made);
    QVERIFY(!path.isEmpty());
    made.close();
    Database db;
    QVERIFY2(openCellar(db, path, defaultKey()), qPrintable(db.lastError().toString()));
    QVERIFY(db.isOpen());
    QCOMPARE(db.path(), path);
    // SQLite does not store foreign key enforcement in the file: it is a setting of the
    // connection, off by default in the library, so it has to be switched on at each open.
    QCOMPARE(scalar(db, QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));

    // A download of a device that does not exist is refused by the declared link.
    std::int64_t id = 0;
    QVERIFY(!insertDescarga(db, 4242, dt("2024-05-01 10:00:00"), id));
    // The number is the primary code, 19, and not the extended one for foreign keys, 787. Callers
    // can compare with SQLITE_CONSTRAINT whatever kind of constraint failed.
    QCOMPARE(db.lastError().number, SQLITE_CONSTRAINT);
    // The same for an application that points at download 999, which was not stored.
    QVERIFY(!insertAplicacion(db, aplicacion(TablaDetalle::Dosis, 999, 1.0f, 1, "2024-05-01 10:00:00", 1)));
    QCOMPARE(db.lastError().number, SQLITE_CONSTRAINT);
}

// --- Statements ------------------------------------------------------------------------------

void TestDatabase::syntaxErrorGivesEngineNumberAndText()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    QVERIFY(!db.exec(QStringLiteral("SELEC nada FROM Lotes")));
    QCOMPARE(db.lastError().number, SQLITE_ERROR);
    QVERIFY2(db.lastError().text.contains(QStringLiteral("syntax error")), qPrintable(db.lastError().text));
    // toString() is the engine's text followed by the number in brackets; SQLITE_ERROR is 1.
    QCOMPARE(db.lastError().toString(), db.lastError().text + QStringLiteral(" (1)"));

    // SQLite resolves table names while compiling, so the failure already shows at prepare(). The
    // statement comes back invalid and the reason is kept in the Database.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM TablaQueNoExiste"));
    QVERIFY(!st.isValid());
    QCOMPARE(db.lastError().text, QStringLiteral("no such table: TablaQueNoExiste"));
    QCOMPARE(st.step(), Step::Error); // an invalid statement fails, it does not crash
    QVERIFY(!st.run());
}

void TestDatabase::bindByIndexAndName()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    // Parameters count from 1, as in SQLite, while the columns read further down count from 0.
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (i, r, s) VALUES (?1, ?2, ?3)"));
    QVERIFY(ins.isValid());
    // A bind that fails returns false, and && stops there, so lastError() still describes that
    // bind.
    QVERIFY(ins.bindInt(1, 7) && ins.bindDouble(2, 2.5) && ins.bindText(3, QStringLiteral("siete")));
    QVERIFY(ins.run());
    QCOMPARE(db.changes(), 1);
    const std::int64_t first = db.lastInsertId();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    ins.reset();
    QVERIFY(ins.bindInt(1, 8) && ins.bindDouble(2, 3.5) && ins.bindText(3, QStringLiteral("ocho")));
    QVERIFY(ins.run());
    // The table declares no key of its own, so this is SQLite's implicit rowid, which goes up by
    // one for the second row.
    QCOMPARE(db.lastInsertId(), first + 1);

    Statement sel = db.prepare(QStringLiteral("SELECT i, r, s FROM t WHERE s = :s AND i >= :min"));
    // The colon is part of the parameter's name. Both rows, 7 and 8, pass i >= 1, so the text
    // alone selects the row, and the final Done shows that nothing else matched.
    QVERIFY(sel.bindText(":s", QStringLiteral("ocho")) && sel.bindInt(":min", 1));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.intValue(0), 8);
    QCOMPARE(sel.doubleValue(1), 3.5);
    QCOMPARE(sel.textValue(2), QStringLiteral("ocho"));
    QCOMPARE(sel.step(), Step::Done);
}

void TestDatabase::unknownParameterIsAnError()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    Statement st = db.prepare(QString::fromLatin1(sql::kSelectLote));
    QVERIFY(st.isValid());
    // SQLite reads an unbound parameter as NULL, so a misspelt name that went unnoticed would
    // leave a query that quietly matches nothing. Hence the error, with the name in its text.
    QVERIFY(!st.bindInt64(":nope", 1));
    QCOMPARE(db.lastError().number, SQLITE_RANGE);
    QVERIFY(db.lastError().text.contains(QStringLiteral(":nope")));
    // A position past the statement's last parameter gives the same error number as an unknown
    // name.
    QVERIFY(!st.bindInt(5, 1));
    QCOMPARE(db.lastError().number, SQLITE_RANGE);
}

void TestDatabase::nullsReadAsEmptyAndAreDetected()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (i, r, s, d, b) VALUES (?, ?, ?, ?, ?)"));
    // The plain question marks are numbered from left to right as 1 to 5; the same values are read
    // back as columns 0 to 4.
    for (int i = 1; i <= 5; ++i)
        QVERIFY(ins.bindNull(i));
    QVERIFY(ins.run());
    Statement sel = db.prepare(QStringLiteral("SELECT i, r, s, d, b FROM t"));
    QCOMPARE(sel.step(), Step::Row);
    for (int i = 0; i < 5; ++i)
        QVERIFY(sel.isNull(i));
    // A null reads as the zero of its type, so the value alone does not tell a null from a stored
    // 0; isNull() does.
    QCOMPARE(sel.intValue(0), 0);
    QCOMPARE(sel.doubleValue(1), 0.0);
    // Null text gives a null QString and not just an empty one, so a caller can tell it from an
    // empty text without calling isNull().
    QVERIFY(sel.textValue(2).isNull());
    QVERIFY(sel.textValue(2).isEmpty());
    QVERIFY(!sel.dateTimeValue(3).isValid());
    QCOMPARE(sel.boolValue(4), false);
    QVERIFY(sel.isNull(99)); // beyond the row: null, no crash

    // An empty text is not a null.
    QVERIFY(db.exec(QStringLiteral("DELETE FROM t")));
    Statement ins2 = db.prepare(QStringLiteral("INSERT INTO t (s) VALUES (?)"));
    // A null QString is stored as empty text, as typeof() confirms below. The two directions are
    // not symmetric: a caller who wants NULL in the table must use bindNull().
    QVERIFY(ins2.bindText(1, QString()) && ins2.run());
    Statement sel2 = db.prepare(QStringLiteral("SELECT s, typeof(s) FROM t"));
    QCOMPARE(sel2.step(), Step::Row);
    QVERIFY(!sel2.isNull(0));
    QCOMPARE(sel2.textValue(1), QStringLiteral("text"));
}

void TestDatabase::apostropheTextIsAValueLikeAnyOther()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    // Pasted into the SQL, the apostrophe would end the literal and the rest would run as a DROP.
    // As a bound value it is not parsed at all, so the table is still there to be counted.
    const QString tricky = QStringLiteral("O'HIGGINS'); DROP TABLE t; --");
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (s) VALUES (:s)"));
    QVERIFY(ins.bindText(":s", tricky) && ins.run());
    Statement sel = db.prepare(QStringLiteral("SELECT s FROM t WHERE s = :s"));
    QVERIFY(sel.bindText(":s", tricky));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.textValue(0), tricky);
    QCOMPARE(countRows(db, QStringLiteral("t")), 1);
}

void TestDatabase::unicodeTextRoundTrips()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    // The accented letters take two bytes in UTF-8, the euro sign and the dash three. Those last
    // two do not exist in Latin-1, so a detour through that encoding would lose them.
    const QString text = QStringLiteral("Añada Cañón € — Viña «Ñandú»");
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (s) VALUES (?)"));
    QVERIFY(ins.bindText(1, text) && ins.run());
    QCOMPARE(scalar(db, QStringLiteral("SELECT s FROM t")), text);
}

void TestDatabase::booleansAreZeroOrOneIntegers()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (i, b) VALUES (?, ?)"));
    QVERIFY(ins.bindInt(1, 1) && ins.bindBool(2, true) && ins.run());
    ins.reset();
    QVERIFY(ins.bindInt(1, 2) && ins.bindBool(2, false) && ins.run());
    // SQLite has no boolean type, so typeof() is read next to the value to show that an integer
    // was stored and not a text such as 'true'. Ordering by i fixes which row comes first.
    Statement sel = db.prepare(QStringLiteral("SELECT b, typeof(b) FROM t ORDER BY i"));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.intValue(0), 1);
    QCOMPARE(sel.boolValue(0), true);
    QCOMPARE(sel.textValue(1), QStringLiteral("integer"));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.intValue(0), 0);
    QCOMPARE(sel.boolValue(0), false);
}

void TestDatabase::int64RoundTrips()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    // 2^40 + 12345 is 1099511640121. Cut to 32 bits it would read back as 12345, so a narrow bind
    // or read anywhere on the way would show.
    const std::int64_t big = (std::int64_t(1) << 40) + 12345;
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (i) VALUES (?)"));
    QVERIFY(ins.bindInt64(1, big) && ins.run());
    Statement sel = db.prepare(QStringLiteral("SELECT i FROM t"));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.int64Value(0), big);
}

void TestDatabase::floatsReadBackEqual()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    // 12.5, 25.5 and 255 are exact in binary; 0.1, 0.3 and 7.7 are not. Widening a float to
    // SQLite's 64-bit real is exact and narrowing it again gives the same float, so plain equality
    // is the right test.
    const float doses[] = {12.5f, 0.1f, 25.5f, 0.3f, 255.0f, 0.0f, 7.7f};
    const std::int64_t d = addDownload(db, QStringLiteral("1234-56"), dt("2024-05-01 10:00:00"));
    QVERIFY(d > 0);
    for (float f : doses)
        QVERIFY(insertAplicacion(db, aplicacion(TablaDetalle::Dosis, d, f, 1, "2024-05-01 09:00:00", 1)));
    QList<Aplicacion> rows;
    // All the rows share one date-time, so comparing them by index below also requires the reader
    // to return ties in the order they were inserted.
    QVERIFY(readAplicacionesPorDescarga(db, TablaDetalle::Dosis, d, 1, rows));
    QCOMPARE(rows.size(), int(std::size(doses)));
    // The failure message prints 17 significant digits, enough to show a difference that a shorter
    // number would round away.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(rows[i].dosis == doses[i], qPrintable(QString::number(double(rows[i].dosis), 'g', 17)));

    // Reads the column directly, without the Aplicacion reader, to check the stored type as well.
    // The rowid order is the insertion order, so 12.5 and then 0.1 are expected.
    Statement sel = db.prepare(QStringLiteral("SELECT Dosis, typeof(Dosis) FROM DetalleDosis ORDER BY rowid"));
    QCOMPARE(sel.step(), Step::Row);
    QVERIFY(sel.floatValue(0) == 12.5f);
    QCOMPARE(sel.textValue(1), QStringLiteral("real"));
    QCOMPARE(sel.step(), Step::Row);
    QVERIFY(sel.floatValue(0) == 0.1f);
}

void TestDatabase::statementOutlivingDatabaseFailsCleanly()
{
    QTemporaryDir dir;
    // Declared outside the inner scope so that it outlives the Database it is prepared on.
    Statement st;
    {
        Database db;
        QVERIFY(!newCellar(dir, db).isEmpty());
        st = db.prepare(QString::fromLatin1(sql::kSelectOperadores));
        QVERIFY(st.isValid());
        // Left standing on a row on purpose: SQLite will not fully close a connection that still
        // has an unfinalized statement, so this is the hard case for the Database going away.
        QCOMPARE(st.step(), Step::Row);
    }
    // Nothing was called on the statement in between; losing its Database is enough to make it
    // invalid.
    QVERIFY(!st.isValid());
    QCOMPARE(st.step(), Step::Error);
}

void TestDatabase::columnIndexByName()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    Statement st = db.prepare(QStringLiteral("SELECT * FROM DatosPropietario WHERE ID = 1"));
    QCOMPARE(st.step(), Step::Row);
    QCOMPARE(st.columnCount(), 3);
    QCOMPARE(st.columnName(1), QStringLiteral("Propietario"));
    // Lookup by name ignores case, and an unknown name gives -1, which cannot be mistaken for
    // column 0.
    QCOMPARE(st.columnIndex("Usuario"), 2);
    QCOMPARE(st.columnIndex("usuario"), 2);
    QCOMPARE(st.columnIndex("Nada"), -1);
    QCOMPARE(st.textValue(st.columnIndex("Propietario")), QString::fromLatin1(kNewCellarOwner));
}

// --- Date-times ------------------------------------------------------------------------------

void TestDatabase::dateTimeTextFormat()
{
    // Milliseconds are cut off and not rounded: 14:05:09.999 stays at second 09, where rounding
    // would give 10.
    QCOMPARE(formatDateTime(QDateTime(QDate(2009, 3, 29), QTime(14, 5, 9, 999), Qt::UTC)),
             QStringLiteral("2009-03-29 14:05:09"));
    // A date before 1970, where a count of Unix seconds is negative.
    QCOMPARE(formatDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)),
             QStringLiteral("1899-12-30 00:00:00"));
    // A date past 2038, beyond what signed 32-bit Unix seconds can hold.
    QCOMPARE(formatDateTime(QDateTime(QDate(2136, 2, 7), QTime(6, 28, 15), Qt::UTC)),
             QStringLiteral("2136-02-07 06:28:15"));
    // An invalid value formats as empty text, and empty text parses as invalid in the next test,
    // so the two functions agree on what "no date" looks like.
    QVERIFY(formatDateTime(QDateTime()).isEmpty());

    const QDateTime back = parseDateTime(QStringLiteral("2009-03-29 14:05:09"));
    QVERIFY(back.isValid());
    // UTC is used as a carrier for the fields. It has no daylight-saving jumps, so any valid date
    // and time can be held in it unchanged.
    QCOMPARE(back.timeSpec(), Qt::UTC);
    QCOMPARE(back.date(), QDate(2009, 3, 29));
    QCOMPARE(back.time(), QTime(14, 5, 9));
}

void TestDatabase::dateTimeParseRefusesOtherForms()
{
    // Near misses: no time, a one-digit month, day first, 30 February, hour 24, a T as separator,
    // a fraction of a second. The form has to be exact because the stored texts are sorted and
    // compared as they are.
    const char* bad[] = {"", "2009-03-29", "2009-3-29 14:05:09", "29-03-2009 14:05:09",
                         "2009-02-30 00:00:00", "2009-03-29 24:00:00", "2009-03-29T14:05:09",
                         "#03-29-2009#", "2009-03-29 14:05:09.5"};
    for (const char* text : bad)
        QVERIFY2(!parseDateTime(QString::fromLatin1(text)).isValid(), text);
}

void TestDatabase::dateTimeKeepsWallClockFields()
{
    // Whatever spec the value carries, its own date and time fields are stored, never converted.
    const QByteArray oldTz = qgetenv("TZ");
    // The zone belongs to the whole process, so it is set before the local value is built and put
    // back at the end. In July Santiago is four hours behind UTC: converting would turn the local
    // 10:30 into 14:30, and the one at +5 hours into 05:30.
    qputenv("TZ", "America/Santiago");
    // Makes the C library read TZ again; changing the variable alone may not take effect.
    tzset();
    const QDateTime local(QDate(2024, 7, 15), QTime(10, 30, 0), Qt::LocalTime);
    const QDateTime offset(QDate(2024, 7, 15), QTime(10, 30, 0), Qt::OffsetFromUTC, 5 * 3600);
    QCOMPARE(formatDateTime(local), QStringLiteral("2024-07-15 10:30:00"));
    QCOMPARE(formatDateTime(offset), QStringLiteral("2024-07-15 10:30:00"));
    // 2024-09-08 00:30 does not exist on Santiago's clocks (daylight-saving gap), but a device
    // clock may show it: the neutral carrier keeps it as it is.
    const QDateTime gap(QDate(2024, 9, 8), QTime(0, 30, 0), Qt::UTC);

    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (i, d) VALUES (?, ?)"));
    QVERIFY(ins.bindInt(1, 1) && ins.bindDateTime(2, local) && ins.run());
    ins.reset();
    QVERIFY(ins.bindInt(1, 2) && ins.bindDateTime(2, gap) && ins.run());
    Statement sel = db.prepare(QStringLiteral("SELECT d FROM t ORDER BY i"));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.textValue(0), QStringLiteral("2024-07-15 10:30:00"));
    QDateTime back = sel.dateTimeValue(0);
    QCOMPARE(back.timeSpec(), Qt::UTC);
    QCOMPARE(back.date(), QDate(2024, 7, 15));
    QCOMPARE(back.time(), QTime(10, 30, 0));
    QCOMPARE(sel.step(), Step::Row);
    QCOMPARE(sel.textValue(0), QStringLiteral("2024-09-08 00:30:00"));
    back = sel.dateTimeValue(0);
    // Equality of two QDateTime values compares instants, so the time field is checked on its own
    // afterwards.
    QCOMPARE(back, gap);
    QCOMPARE(back.time(), QTime(0, 30, 0));

    // qgetenv() gives a null array when the variable was not set. Putting back an empty TZ would
    // not be the same: unset means the system's zone, empty means UTC.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

void TestDatabase::dateTimesSortAsDateTimes()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    makeScratch(db);
    // Chosen so that day-first or month-first texts would sort them wrongly.
    const char* shuffled[] = {"2010-01-01 00:00:00", "2009-12-31 23:59:59", "2009-02-10 08:00:00",
                              "2009-10-02 07:00:00", "1999-11-30 00:00:00", "2010-01-01 00:00:01",
                              "2009-12-31 09:05:00"};
    Statement ins = db.prepare(QStringLiteral("INSERT INTO t (d) VALUES (?)"));
    for (const char* t : shuffled) {
        // Harmless on the fresh statement, and needed on later passes before the next bind.
        ins.reset();
        QVERIFY(ins.bindDateTime(1, dt(t)) && ins.run());
    }
    QList<QDateTime> read;
    Statement sel = db.prepare(QStringLiteral("SELECT d FROM t ORDER BY d"));
    // The loop ends on an error as well as at the last row, so the count below makes sure that all
    // the rows were read before their order is judged.
    while (sel.step() == Step::Row)
        read << sel.dateTimeValue(0);
    QCOMPARE(read.size(), int(std::size(shuffled)));
    // The values are all different, so a strict comparison holds. Text order equals time order
    // because the fields have fixed width and go from year to second; day first, 2 October
    // ("02-10-2009") would come before 10 February ("10-02-2009").
    for (int i = 1; i < read.size(); ++i)
        QVERIFY2(read[i - 1] < read[i], qPrintable(formatDateTime(read[i])));

    // Comparison against a bound date-time is a date-time comparison.
    Statement cmp = db.prepare(QStringLiteral("SELECT count(*) FROM t WHERE d >= :a AND d < :b"));
    // The lower bound is included and the upper one is not. That leaves 2009-12-31 at 09:05:00 and
    // 23:59:59, and 2010-01-01 00:00:00; the row one second later equals the upper bound and stays
    // out.
    QVERIFY(cmp.bindDateTime(":a", dt("2009-12-31 00:00:00")) && cmp.bindDateTime(":b", dt("2010-01-01 00:00:01")));
    QCOMPARE(cmp.step(), Step::Row);
    QCOMPARE(cmp.intValue(0), 3);
}

void TestDatabase::invalidDateTimeIsRefusedAsParameter()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    std::int64_t eq = 0;
    // The device exists, so the date is the one thing left to refuse.
    QVERIFY(insertEquipo(db, QStringLiteral("1234-56"), eq));
    std::int64_t id = 0;
    QVERIFY(!insertDescarga(db, eq, QDateTime(), id));
    // SQLITE_MISMATCH and not SQLITE_CONSTRAINT: the value is refused before the table's own
    // checks could see it.
    QCOMPARE(db.lastError().number, SQLITE_MISMATCH);
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 0);
    // And the schema keeps any other form out of the table.
    QVERIFY(!db.exec(QStringLiteral("INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (1, '05-01-2024')")));
    QCOMPARE(db.lastError().number, SQLITE_CONSTRAINT);
}

// --- Transactions ----------------------------------------------------------------------------

void TestDatabase::committedTransactionPersists()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    {
        Transaction tx = db.transaction();
        QVERIFY(tx.isActive());
        QVERIFY(db.inTransaction());
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 25, id));
        // A successful commit also makes the guard inactive, so its destructor has nothing to roll
        // back.
        QVERIFY(tx.commit());
        QVERIFY(!tx.isActive());
    }
    QVERIFY(!db.inTransaction());
    // Reopening reads the count from the file, so it does not depend on what the old connection
    // held.
    db.close();
    QVERIFY(openCellar(db, path, defaultKey()));
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
}

void TestDatabase::explicitRollbackLeavesNothing()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    Transaction tx(db);
    QVERIFY(tx.isActive());
    std::int64_t id = 0;
    QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 25, id));
    QVERIFY(insertBarrica(db, QStringLiteral("0000000001"), id));
    // A connection sees its own uncommitted rows. This count of 1 makes the later 0 proof of the
    // rollback and not of inserts that did nothing.
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
    QVERIFY(tx.rollback());
    QVERIFY(!tx.isActive());
    QVERIFY(!db.inTransaction());
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 0);
    QCOMPARE(countRows(db, QStringLiteral("Barricas")), 0);
    QVERIFY(!tx.commit()); // nothing left to commit
}

void TestDatabase::guardRollsBackUnlessCommitted()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    {
        Transaction tx(db);
        const std::int64_t d = addDownload(db, QStringLiteral("1234-56"), dt("2024-05-01 10:00:00"));
        QVERIFY(d > 0);
        QVERIFY(insertAplicacion(db, aplicacion(TablaDetalle::Lotes, d, 1.5f, 2, "2024-05-01 09:00:00", 1,
                                                QStringLiteral("0000000L01"))));
        // leaves the scope without commit
    }
    QVERIFY(!db.inTransaction());
    db.close();
    QVERIFY(openCellar(db, path, defaultKey()));
    // addDownload() also stored the device, and it ran inside the transaction, so that row goes
    // too.
    QCOMPARE(countRows(db, QStringLiteral("Equipos")), 0);
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 0);
    QCOMPARE(countRows(db, QStringLiteral("DetalleLotes")), 0);
}

void TestDatabase::engineErrorMidTransactionRollsBackAll()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    // Kept outside the scope so that the checks run after the guard's rollback; that is how
    // lastError() can be shown to survive it.
    bool failed = false;
    {
        Transaction tx(db);
        const std::int64_t d = addDownload(db, QStringLiteral("1234-56"), dt("2024-05-01 10:00:00"));
        QVERIFY(insertAplicacion(db, aplicacion(TablaDetalle::Dosis, d, 1.5f, 2, "2024-05-01 09:00:00", 1)));
        // Mode 4 is never stored: the engine refuses the row.
        failed = !insertAplicacion(db, aplicacion(TablaDetalle::Dosis, d, 1.5f, 2, "2024-05-01 09:00:01", 4));
    }
    QVERIFY(failed);
    QCOMPARE(db.lastError().number, SQLITE_CONSTRAINT); // the cause, not the rollback's status
    QVERIFY(db.lastError().text.contains(QStringLiteral("CHECK")));
    // A failed CHECK undoes its own statement and leaves the transaction open, so it is the guard
    // that removes the download and the first, accepted row.
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 0);
    QCOMPARE(countRows(db, QStringLiteral("DetalleDosis")), 0);
}

void TestDatabase::nestedTransactionIsRefused()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    Transaction outer(db);
    QVERIFY(outer.isActive());
    {
        // SQLite does not nest BEGIN, so this one fails and the guard stays inactive; an active
        // one would roll back the outer work at the end of this block.
        Transaction inner(db);
        QVERIFY(!inner.isActive());
        QCOMPARE(db.lastError().number, SQLITE_ERROR);
    }
    QVERIFY(db.inTransaction()); // the inner guard did not end the outer transaction
    QVERIFY(outer.commit());
}

// --- Fault seam ------------------------------------------------------------------------------

void TestDatabase::faultFailsTheNthStepOnce()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    // Making the cellar may already have taken steps, so counts are compared with this starting
    // value. The fault, by contrast, counts from the moment it is armed.
    const std::int64_t before = db.stepCount();
    db.failStepAfter(3);
    std::int64_t id = 0;
    QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id)); // step 1
    QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 2, id)); // step 2
    QVERIFY(!insertLote(db, QStringLiteral("0000000L03"), 3, id)); // step 3 fails
    QCOMPARE(db.lastError().number, SQLITE_IOERR);
    QVERIFY(db.lastError().text.contains(QStringLiteral("disk I/O error")));
    // The failed step is counted as well.
    QCOMPARE(db.stepCount(), before + 3);
    QVERIFY(insertLote(db, QStringLiteral("0000000L04"), 4, id)); // once only
    // Lots 01, 02 and 04; the count is itself a step and passes, since the fault has already
    // fired.
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 3);

    // The second argument chooses the error number; without it the fault reports SQLITE_IOERR, as
    // above. Here it hits the read's first step, and the caller's list stays empty.
    db.failStepAfter(1, SQLITE_FULL);
    QList<Lote> lots;
    QVERIFY(!readLotesVivos(db, lots));
    QCOMPARE(db.lastError().number, SQLITE_FULL);
    QVERIFY(lots.isEmpty());
}

void TestDatabase::faultMidTransactionRollsBack()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    std::int64_t eq = 0;
    QVERIFY(insertEquipo(db, QStringLiteral("1234-56"), eq));
    int stored = 0;
    {
        Transaction tx(db);
        QVERIFY(tx.isActive());
        std::int64_t d = 0;
        QVERIFY(insertDescarga(db, eq, dt("2024-05-01 10:00:00"), d));
        // Armed after BEGIN and the download insert, so those two do not count: applications 1 and
        // 2 pass and the third fails, which leaves stored at 2.
        db.failStepAfter(3); // the third application fails
        for (int i = 0; i < 5; ++i) {
            if (!insertAplicacion(db, aplicacion(TablaDetalle::Individual, d, 1.0f, 1, "2024-05-01 09:00:00", 1,
                                                 QStringLiteral("000000000%1").arg(i))))
                break;
            ++stored;
        }
        QCOMPARE(stored, 2);
        QCOMPARE(countRows(db, QStringLiteral("DetalleIndividual")), 2); // visible inside only
    }
    // Read after the guard has rolled back: the rollback does not replace the error that caused
    // it.
    QCOMPARE(db.lastError().number, SQLITE_IOERR);
    QVERIFY(!db.inTransaction());
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 0);
    QCOMPARE(countRows(db, QStringLiteral("DetalleIndividual")), 0);
    QCOMPARE(countRows(db, QStringLiteral("Equipos")), 1); // stored before the transaction
}

void TestDatabase::faultOnCommitRollsBack()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    {
        Transaction tx(db);
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id));
        db.failStepAfter(1); // the COMMIT
        QVERIFY(!tx.commit());
        // A failed commit leaves the guard active. The transaction is still open, and the
        // destructor can roll it back.
        QVERIFY(tx.isActive());
    }
    QCOMPARE(db.lastError().number, SQLITE_IOERR);
    QVERIFY(!db.inTransaction());
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 0);
}

void TestDatabase::faultCanBeDisarmed()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    db.failStepAfter(1);
    db.clearFault();
    std::int64_t id = 0;
    QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id));
    db.failStepAfter(2);
    // Zero disarms as well. Two inserts follow because the fault was set for the second step: with
    // a single insert, a fault still armed would go unnoticed.
    db.failStepAfter(0);
    QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 1, id));
    QVERIFY(insertLote(db, QStringLiteral("0000000L03"), 1, id));
}

void TestDatabase::watcherSeesEachCountedStepBeforeItRuns()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    const std::int64_t before = db.stepCount();
    QList<std::int64_t> numbers;
    QStringList texts;
    QList<int> lotsBefore;   // rows of Lotes when each step was shown
    db.watchSteps([&](std::int64_t step, const QString& sql) {
        numbers << step;
        texts << sql;
        // Reading the table here shows its state before the step. If the watcher were also shown
        // its own reads, this call would start itself again without end.
        lotsBefore << countRows(db, QStringLiteral("Lotes"));   // its own steps are not shown
    });
    {
        Transaction tx(db);
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id));
        QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 2, id));
        QVERIFY(tx.commit());
    }
    {
        Transaction tx(db);
        // One exec() with two statements is two steps, each shown with its own text; the first
        // keeps its semicolon.
        QVERIFY(db.exec(QStringLiteral("DELETE FROM Lotes WHERE Tamano = 2;DELETE FROM Lotes")));
        // the guard's rollback is not a counted step
    }
    const QString lote = QString::fromUtf8(sql::kInsertLote);
    QCOMPARE(texts, (QStringList{"BEGIN IMMEDIATE", lote, lote, "COMMIT", "BEGIN IMMEDIATE",
                                 "DELETE FROM Lotes WHERE Tamano = 2;", "DELETE FROM Lotes"}));
    // Before each step: the second insert sees one row, the first delete both.
    QCOMPARE(lotsBefore, (QList<int>{0, 0, 1, 2, 2, 2, 1}));
    // Numbered as stepCount() counts them: the watcher's own read after each is a step too.
    QCOMPARE(numbers.size(), texts.size());
    QCOMPARE(numbers.constFirst(), before + 1);
    // A shown step has its number before the watcher runs, and the watcher's read takes the next
    // one, so shown steps lie two apart. Seven of them run from before + 1 to before + 13, and the
    // last read makes 14.
    for (int i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], numbers[i - 1] + 2);
    QCOMPARE(db.stepCount(), numbers.constLast() + 1);
    // Both deletes were undone when the second guard left its scope, so the two committed lots are
    // back.
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 2);
}

void TestDatabase::watcherAimsTheFaultAtAStatement()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    std::int64_t failed = 0;
    db.watchSteps([&](std::int64_t step, const QString& sql) {
        if (sql == QLatin1String("COMMIT")) {
            failed = step;
            // A fault armed from inside the watcher hits the very step being shown, because the
            // watcher runs before the fault is checked. A test can so aim at a statement by its
            // text, without counting the steps before it.
            db.failStepAfter(1, SQLITE_FULL);
        }
    });
    {
        Transaction tx(db);
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id));
        QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 1, id));
        QVERIFY(!tx.commit());
    }
    QVERIFY(failed > 0);
    // The COMMIT is the last counted step: the guard's rollback, which follows it, adds nothing.
    QCOMPARE(db.stepCount(), failed);
    QCOMPARE(db.lastError().number, SQLITE_FULL);
    // The text marks the error as injected, so it can be told from a disk that is really full.
    QVERIFY(db.lastError().text.contains(QStringLiteral("injected")));
    QVERIFY(!db.inTransaction());
    db.watchSteps({});
    QCOMPARE(countRows(db, QStringLiteral("Lotes")), 0);
}

void TestDatabase::watcherCanBeRemovedAndDoesNotOutliveTheConnection()
{
    QTemporaryDir dir;
    Database db;
    const QString path = newCellar(dir, db);
    QVERIFY(!path.isEmpty());
    int shown = 0;
    db.watchSteps([&](std::int64_t, const QString&) { ++shown; });
    std::int64_t id = 0;
    QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 1, id));
    QCOMPARE(shown, 1);
    // An empty function removes the watcher; the next insert then leaves the count at 1.
    db.watchSteps({});
    QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 1, id));
    QCOMPARE(shown, 1);

    db.watchSteps([&](std::int64_t, const QString&) { ++shown; });
    // Closing drops the watcher. After reopening the same object, a watcher still in place would
    // have raised the count to 2.
    db.close();
    QVERIFY(db.open(path, defaultKey()));
    QVERIFY(insertLote(db, QStringLiteral("0000000L03"), 1, id));
    QCOMPARE(shown, 1);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_db_database.moc"
