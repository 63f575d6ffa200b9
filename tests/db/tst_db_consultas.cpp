// SPDX-License-Identifier: GPL-3.0-or-later
// The statements the program issues (db/Consultas.h) against a small fixture: owner
// data, operators, lots and barrels with their Borrado filters and the unique index on live
// codes, devices, downloads, and the records browser's three filters, including a lot code with
// an apostrophe and the date range's inclusive midnight.
#include "CellarFixture.h"

#include "db/ConsultasDescarga.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

// Checks the query functions against a cellar filled the same way before each test. init() creates
// the database and stores lots, barrels, downloads and applications whose codes, dates and modes
// are chosen so that a missing condition or a wrong order changes the result. The tests call one
// function at a time and compare whole lists, which the small helpers reduce to codes or doses. A
// lookup reports success and "not found" separately: the return value tells whether the query ran,
// the optional whether a row was there.
QStringList codes(const QList<Lote>& lots)
{
    QStringList out;
    for (const Lote& l : lots)
        out << l.codigo;
    return out;
}

QStringList codes(const QList<Barrica>& barrels)
{
    QStringList out;
    for (const Barrica& b : barrels)
        out << b.codigo;
    return out;
}

// The fixture gives each application a different dose, so a list of doses tells both which rows
// came back and in what order.
QList<float> doses(const QList<Aplicacion>& rows)
{
    QList<float> out;
    for (const Aplicacion& a : rows)
        out << a.dosis;
    return out;
}

QStringList appCodes(const QList<Aplicacion>& rows)
{
    QStringList out;
    for (const Aplicacion& a : rows)
        out << a.codigo;
    return out;
}

// The quote would end a string literal if the code were pasted into SQL text, so this value only
// works where it travels as a parameter.
const QString kApostrophe = QStringLiteral("O'HIGGINS1");

QString typeOf(const char* column)
{
    return sqlTypeOf(column);
}
// Pasted between quotes into a WHERE clause, this would make the condition true for every row.
// Lookups with it must find nothing, which shows that it is compared as one plain value.
const QString kInjection = QStringLiteral("x' OR '1'='1");

} // namespace

class TestConsultas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tablaPorModoAlmacenamiento();
    void manyRowsKeepTheirOrderAndCodes();
    void ownerRows();
    void ownerUpdateWithApostrophe();
    void ownerUpdateWithoutRowFails();
    void operators();
    void liveLotsInCreationOrder();
    void liveLotsByCode();
    void lotById();
    void liveLotByCode();
    void secondLiveLotCodeRefusedRetiredAllowed();
    void lotSizeAndRetire();
    void liveBarrels();
    void liveBarrelsByLotSortKey();
    void barrelByIdAndCode();
    void secondLiveBarrelCodeRefusedRetiredAllowed();
    void retireBarrel();
    void devices();
    void downloadsByDate();
    void applicationsStoredFieldByField();
    void filterByDownload();
    void filterByDate();
    void filterByDateSameDay();
    void filterByLotOrBarrelCode();
    void filtersUseIndexes();

private:
    // Declared before m_db because members are destroyed in reverse order: the database object
    // goes before the folder that holds its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    // Fixture keys
    std::int64_t m_lotL02 = 0, m_lotApos = 0, m_lotL01 = 0, m_lotL03Retired = 0;
    std::int64_t m_bar1 = 0, m_bar2 = 0, m_bar3Retired = 0;
    std::int64_t m_d1 = 0, m_d2 = 0, m_d3 = 0;
};

// When a check fails here, QtTest reports it and does not run the test function, so the tests can
// take the keys and rows below for granted.
void TestConsultas::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    Database& db = *m_db;
    QVERIFY2(!newCellar(*m_dir, db).isEmpty(), qPrintable(db.lastError().toString()));

    // Lots, created out of code order; L03 retired.
    QVERIFY(insertLote(db, QStringLiteral("0000000L02"), 10, m_lotL02));
    QVERIFY(insertLote(db, kApostrophe, 5, m_lotApos));
    QVERIFY(insertLote(db, QStringLiteral("0000000L01"), 25, m_lotL01));
    QVERIFY(insertLote(db, QStringLiteral("0000000L03"), 7, m_lotL03Retired));
    QVERIFY(retireLote(db, m_lotL03Retired));

    // Barrels; 3 retired.
    QVERIFY(insertBarrica(db, QStringLiteral("0000000001"), m_bar1));
    QVERIFY(insertBarrica(db, QStringLiteral("0000000002"), m_bar2));
    QVERIFY(insertBarrica(db, QStringLiteral("0000000003"), m_bar3Retired));
    QVERIFY(retireBarrica(db, m_bar3Retired));

    // Downloads: D2 is stored after D1 but is earlier; D3 (another device) brings nothing.
    m_d1 = addDownload(db, QStringLiteral("1234-56"), dt("2024-05-02 10:00:00"));
    // Same serie as D1, so addDownload() finds the device row and reuses it: the three downloads
    // belong to two devices.
    m_d2 = addDownload(db, QStringLiteral("1234-56"), dt("2024-05-01 08:00:00"));
    m_d3 = addDownload(db, QStringLiteral("0000-00"), dt("2024-05-03 18:30:00"));
    // addDownload() returns 0 on failure, so a positive key proves that the device and the
    // download were both stored.
    QVERIFY(m_d1 > 0 && m_d2 > 0 && m_d3 > 0);

    // Stops with qFatal() because QVERIFY would only return from the lambda, and init() would go
    // on with an incomplete fixture.
    const auto add = [&db](const Aplicacion& a) {
        if (!insertAplicacion(db, a))
            qFatal("fixture: %s", qPrintable(db.lastError().toString()));
    };
    using T = TablaDetalle;
    add(aplicacion(T::Dosis, m_d1, 12.5f, 1, "2024-04-30 10:00:00", 1));
    // One second before the 30th begins, so a filter for that day must leave it out. It is also
    // older than the row stored before it, which separates stored order from date order.
    add(aplicacion(T::Dosis, m_d1, 0.1f, 2, "2024-04-29 23:59:59", 1));
    // Falls on the 30th but has mode 2, so it turns up in a mode 1 result if the mode condition is
    // lost.
    add(aplicacion(T::Dosis, m_d1, 3.0f, 3, "2024-04-30 05:00:00", 2));
    // This midnight is both the end of April 30 and the start of May 1, so the filters for either
    // day must return it.
    add(aplicacion(T::Dosis, m_d2, 1.1f, 4, "2024-05-01 00:00:00", 1));
    // Stored last but the earliest of the 30th, so a result by date must move it to the front.
    add(aplicacion(T::Dosis, m_d2, 2.2f, 5, "2024-04-30 00:00:00", 1));

    // The order of these calls matters: applicationsStoredFieldByField() reads this row back as
    // rowid 1 of DetalleLotes.
    add(aplicacion(T::Lotes, m_d1, 4.5f, 1, "2024-04-30 12:00:00", 1, kApostrophe));
    add(aplicacion(T::Lotes, m_d1, 4.0f, 1, "2024-04-30 11:00:00", 1, QStringLiteral("0000000L01")));
    // Same download and code as the row before it, with mode 3, so that mode alone separates the
    // two.
    add(aplicacion(T::Lotes, m_d1, 40.0f, 1, "2024-04-30 11:30:00", 3, QStringLiteral("0000000L01")));
    add(aplicacion(T::Lotes, m_d2, 5.5f, 2, "2024-04-30 23:00:00", 1, QStringLiteral("SIN-LOTE")));

    add(aplicacion(T::Individual, m_d1, 6.5f, 7, "2024-04-30 13:00:00", 1, QStringLiteral("0000000001")));
    // Carries the code of the retired barrel, to show that applications can still be found after a
    // barrel is retired. It is also the row read back as rowid 2 of DetalleIndividual.
    add(aplicacion(T::Individual, m_d2, 7.5f, 8, "2024-04-30 14:00:00", 1, QStringLiteral("0000000003")));
    add(aplicacion(T::Individual, m_d2, 8.5f, 9, "2024-04-30 15:00:00", 2, QStringLiteral("0000000001")));
}

void TestConsultas::cleanup()
{
    // The database object is released before its folder is removed, so the file is no longer in
    // use by then.
    m_db.reset();
    m_dir.reset();
}

void TestConsultas::tablaPorModoAlmacenamiento()
{
    QCOMPARE(tablaParaModoAlmacenamiento(1), std::optional(TablaDetalle::Dosis));
    QCOMPARE(tablaParaModoAlmacenamiento(2), std::optional(TablaDetalle::Lotes));
    QCOMPARE(tablaParaModoAlmacenamiento(3), std::optional(TablaDetalle::Individual));
    // 0 and 4 lie just outside the valid modes 1 to 3 and must give an empty optional, not a
    // default table.
    QVERIFY(!tablaParaModoAlmacenamiento(0));
    QVERIFY(!tablaParaModoAlmacenamiento(4));
    QCOMPARE(nombreTabla(TablaDetalle::Dosis), QStringLiteral("DetalleDosis"));
    QCOMPARE(nombreTabla(TablaDetalle::Lotes), QStringLiteral("DetalleLotes"));
    QCOMPARE(nombreTabla(TablaDetalle::Individual), QStringLiteral("DetalleIndividual"));
}

// The owner and the schema version are separate rows of DatosPropietario, each with its own read
// function. Both must be there right after the cellar is created.
void TestConsultas::ownerRows()
{
    std::optional<Propietario> owner;
    QVERIFY(readPropietario(*m_db, owner));
    QVERIFY(owner);
    QCOMPARE(owner->propietario, QString::fromLatin1(kNewCellarOwner));
    QCOMPARE(owner->usuario, QString::fromLatin1(kNewCellarUser));
    std::optional<QString> version;
    QVERIFY(readVersionBaseDatos(*m_db, version));
    QVERIFY(version);
    QCOMPARE(*version, schemaVersionText());
}

void TestConsultas::ownerUpdateWithApostrophe()
{
    // The text holds a quote and a letter outside ASCII, so the round trip checks both the
    // parameter and the text encoding.
    QVERIFY(updatePropietario(*m_db, {QStringLiteral("Viña O'Brien S.A."), QStringLiteral("ana")}));
    std::optional<Propietario> owner;
    QVERIFY(readPropietario(*m_db, owner));
    QCOMPARE(owner->propietario, QStringLiteral("Viña O'Brien S.A."));
    QCOMPARE(owner->usuario, QStringLiteral("ana"));
    // Row 0 keeps the version.
    std::optional<QString> version;
    QVERIFY(readVersionBaseDatos(*m_db, version));
    QCOMPARE(*version, schemaVersionText());
    // Still two rows, the version and the owner: the update changed the existing row and did not
    // add one.
    QCOMPARE(countRows(*m_db, QStringLiteral("DatosPropietario")), 2);
}

void TestConsultas::ownerUpdateWithoutRowFails()
{
    // Removes the owner row, so that the read and the update below meet a missing row.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM DatosPropietario WHERE ID = 1")));
    std::optional<Propietario> owner;
    QVERIFY(readPropietario(*m_db, owner));
    QVERIFY(!owner);
    // Reading a missing row succeeds with an empty optional, but updating one is an error: a
    // change that reaches no row must not pass for a saved one.
    QVERIFY(!updatePropietario(*m_db, {QStringLiteral("a"), QStringLiteral("b")}));
    // The expected number is the SQLite constant whichever engine the test runs on.
    QCOMPARE(m_db->lastError().number, SQLITE_NOTFOUND);
}

void TestConsultas::operators()
{
    QList<Operador> ops;
    QVERIFY(readOperadores(*m_db, ops));
    // A new cellar comes with 16 operators, numbered 0 to 15, and the loop also requires that they
    // are read in that order.
    QCOMPARE(ops.size(), 16);
    for (int n = 0; n < 16; ++n) {
        QCOMPARE(ops[n].numero, n);
        QVERIFY(ops[n].nombre.isEmpty()); // null reads as empty
    }
    // Sets a name directly in the table, to show that the number given to readOperador() is the
    // ID_OperadorCorvan value and not a position in a list.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE Operadores SET Nombre = 'José' WHERE ID_OperadorCorvan = 7")));
    std::optional<Operador> op;
    QVERIFY(readOperador(*m_db, 7, op));
    QVERIFY(op);
    QCOMPARE(op->numero, 7);
    QCOMPARE(op->nombre, QStringLiteral("José"));
    QVERIFY(readOperador(*m_db, 15, op));
    QVERIFY(op && op->nombre.isEmpty());
    // 16 is one past the last operator. op still holds operator 15 from the call before, so the
    // read must also clear it.
    QVERIFY(readOperador(*m_db, 16, op));
    QVERIFY(!op);
}

void TestConsultas::liveLotsInCreationOrder()
{
    QList<Lote> lots;
    QVERIFY(readLotesVivos(*m_db, lots));
    // The retired L03 is missing, and L02 stays ahead of L01 because it was created first. Sorting
    // by code would swap them.
    QCOMPARE(codes(lots), (QStringList{QStringLiteral("0000000L02"), kApostrophe, QStringLiteral("0000000L01")}));
    QCOMPARE(lots[0].id, m_lotL02);
    QCOMPARE(lots[0].tamano, std::int16_t(10));
    QCOMPARE(lots[1].tamano, std::int16_t(5));
    for (const Lote& l : lots)
        QVERIFY(!l.borrado);
}

void TestConsultas::liveLotsByCode()
{
    QList<Lote> lots;
    QVERIFY(readLotesVivosPorCodigo(*m_db, lots));
    // The same three lots as in creation order, now sorted by code: digits come before letters, so
    // O'HIGGINS1 is last.
    QCOMPARE(codes(lots), (QStringList{QStringLiteral("0000000L01"), QStringLiteral("0000000L02"), kApostrophe}));
}

void TestConsultas::lotById()
{
    std::optional<Lote> lot;
    QVERIFY(readLote(*m_db, m_lotApos, lot));
    QVERIFY(lot);
    QCOMPARE(lot->codigo, kApostrophe);
    QCOMPARE(lot->tamano, std::int16_t(5));
    // By key a retired lot is still read, with its mark.
    QVERIFY(readLote(*m_db, m_lotL03Retired, lot));
    QVERIFY(lot && lot->borrado);
    // No lot has this key. The call succeeds and must empty lot, which still holds the retired
    // one.
    QVERIFY(readLote(*m_db, 9999, lot));
    QVERIFY(!lot);
}

void TestConsultas::liveLotByCode()
{
    std::optional<Lote> lot;
    QVERIFY(findLoteVivo(*m_db, kApostrophe, lot));
    QVERIFY(lot);
    QCOMPARE(lot->id, m_lotApos);
    QVERIFY(findLoteVivo(*m_db, QStringLiteral("0000000L03"), lot)); // retired: not in use
    QVERIFY(!lot);
    QVERIFY(findLoteVivo(*m_db, kInjection, lot));
    QVERIFY(!lot);
    // Differs from the stored 0000000L01 in the case of one letter, so a lookup that ignores case
    // would find a lot here.
    QVERIFY(findLoteVivo(*m_db, QStringLiteral("0000000l01"), lot)); // codes compare exactly
    QVERIFY(!lot);
}

// A code may belong to one live lot at a time, while any number of retired lots may share it. The
// test goes through insert, retire and insert again, and then tries to break the rule by an insert
// and by an update.
void TestConsultas::secondLiveLotCodeRefusedRetiredAllowed()
{
    std::int64_t id = 0;
    QVERIFY(!insertLote(*m_db, QStringLiteral("0000000L01"), 3, id));
    QCOMPARE(m_db->lastError().number, SQLITE_CONSTRAINT);
    QVERIFY(!insertLote(*m_db, kApostrophe, 3, id));
    QCOMPARE(m_db->lastError().number, SQLITE_CONSTRAINT);

    // The retired code is free again, as often as it is retired.
    std::int64_t again = 0;
    QVERIFY2(insertLote(*m_db, QStringLiteral("0000000L03"), 8, again), qPrintable(m_db->lastError().toString()));
    // The code is reused but the row is not: the new lot gets a higher key, and the retired one
    // keeps its own.
    QVERIFY(again > m_lotL03Retired);
    QVERIFY(retireLote(*m_db, again));
    QVERIFY(insertLote(*m_db, QStringLiteral("0000000L03"), 9, again));
    // Three rows share the code: the one from init(), the one just retired and the last one. The
    // next check finds that one of them is live.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT count(*) FROM Lotes WHERE Lote = '0000000L03'")), QStringLiteral("3"));
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT count(*) FROM Lotes WHERE Lote = '0000000L03' AND Borrado = 0")),
             QStringLiteral("1"));
    std::optional<Lote> lot;
    QVERIFY(findLoteVivo(*m_db, QStringLiteral("0000000L03"), lot));
    // The sizes 7, 8 and 9 tell the three rows apart, so 9 proves that the lookup returned the
    // newest.
    QVERIFY(lot && lot->id == again && lot->tamano == 9);
    QVERIFY(!insertLote(*m_db, QStringLiteral("0000000L03"), 1, id));
    QCOMPARE(m_db->lastError().number, SQLITE_CONSTRAINT);
    // Reviving a retired row beside a live one is refused too.
    QVERIFY(!m_db->exec(QStringLiteral("UPDATE Lotes SET Borrado = 0 WHERE ID = %1").arg(m_lotL03Retired)));
    QCOMPARE(m_db->lastError().number, SQLITE_CONSTRAINT);
}

void TestConsultas::lotSizeAndRetire()
{
    // 32767 is the largest value of the 16-bit size and 0 the smallest tried here; both must come
    // back unchanged.
    QVERIFY(updateTamanoLote(*m_db, m_lotL01, 32767));
    std::optional<Lote> lot;
    QVERIFY(readLote(*m_db, m_lotL01, lot));
    QCOMPARE(lot->tamano, std::int16_t(32767));
    QVERIFY(updateTamanoLote(*m_db, m_lotL01, 0));
    QVERIFY(readLote(*m_db, m_lotL01, lot));
    QCOMPARE(lot->tamano, std::int16_t(0));

    // Counted before the lot is retired, so the comparison below shows that the row is marked and
    // not removed.
    const int before = countRows(*m_db, QStringLiteral("Lotes"));
    QVERIFY(retireLote(*m_db, m_lotApos));
    QCOMPARE(countRows(*m_db, QStringLiteral("Lotes")), before); // never deleted
    QList<Lote> lots;
    QVERIFY(readLotesVivos(*m_db, lots));
    QCOMPARE(codes(lots), (QStringList{QStringLiteral("0000000L02"), QStringLiteral("0000000L01")}));
    // Joins the type and the value of the mark into one text, so a single comparison checks both:
    // "integer1" on the file, "smallint1" on the server.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT %1 || Borrado FROM Lotes WHERE ID = %2").arg(typeOf("Borrado")).arg(m_lotApos)),
             typeName("integer", "smallint") + QStringLiteral("1"));
}

void TestConsultas::liveBarrels()
{
    QList<Barrica> barrels;
    QVERIFY(readBarricasVivas(*m_db, barrels));
    // The third barrel was retired in init() and must not be listed.
    QCOMPARE(codes(barrels), (QStringList{QStringLiteral("0000000001"), QStringLiteral("0000000002")}));
    QCOMPARE(barrels[0].id, m_bar1);
    QVERIFY(!barrels[0].borrado);
}

void TestConsultas::liveBarrelsByLotSortKey()
{
    QList<Barrica> barrels;
    QVERIFY(readBarricasVivasPorLote(*m_db, barrels));
    // New barrels carry the column's default (NULL): creation order.
    QCOMPARE(codes(barrels), (QStringList{QStringLiteral("0000000001"), QStringLiteral("0000000002")}));
    // The sort keys are given against the creation order, 2 to the first barrel and 1 to the
    // second, so the list has to turn round.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE Barricas SET Lote = 2 WHERE ID = %1").arg(m_bar1)));
    QVERIFY(m_db->exec(QStringLiteral("UPDATE Barricas SET Lote = 1 WHERE ID = %1").arg(m_bar2)));
    QVERIFY(readBarricasVivasPorLote(*m_db, barrels));
    QCOMPARE(codes(barrels), (QStringList{QStringLiteral("0000000002"), QStringLiteral("0000000001")}));
    // Of the three barrels two now have a key. The one still NULL is the retired barrel, which the
    // updates did not touch.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT count(*) FROM Barricas WHERE Lote IS NULL")), QStringLiteral("1"));
}

void TestConsultas::barrelByIdAndCode()
{
    std::optional<Barrica> b;
    QVERIFY(readBarrica(*m_db, m_bar2, b));
    QVERIFY(b && b->codigo == QStringLiteral("0000000002"));
    // Reading by key ignores the retired mark, while findBarricaViva() below leaves a barrel with
    // that mark out.
    QVERIFY(readBarrica(*m_db, m_bar3Retired, b));
    QVERIFY(b && b->borrado);
    QVERIFY(findBarricaViva(*m_db, QStringLiteral("0000000001"), b));
    QVERIFY(b && b->id == m_bar1);
    QVERIFY(findBarricaViva(*m_db, QStringLiteral("0000000003"), b));
    QVERIFY(!b);
    QVERIFY(findBarricaViva(*m_db, kInjection, b));
    QVERIFY(!b);
}

// The same rule as for lots: a live code is refused a second time, and the code of a retired
// barrel may be used again.
void TestConsultas::secondLiveBarrelCodeRefusedRetiredAllowed()
{
    std::int64_t id = 0;
    QVERIFY(!insertBarrica(*m_db, QStringLiteral("0000000002"), id));
    QCOMPARE(m_db->lastError().number, SQLITE_CONSTRAINT);
    QVERIFY2(insertBarrica(*m_db, QStringLiteral("0000000003"), id), qPrintable(m_db->lastError().toString()));
    QVERIFY(id > m_bar3Retired);
    std::optional<Barrica> b;
    QVERIFY(findBarricaViva(*m_db, QStringLiteral("0000000003"), b));
    QVERIFY(b && b->id == id);
    // Three barrels from init() and the one accepted here make 4, so the refused insert left
    // nothing behind.
    QCOMPARE(countRows(*m_db, QStringLiteral("Barricas")), 4);
}

void TestConsultas::retireBarrel()
{
    QVERIFY(retireBarrica(*m_db, m_bar1));
    QList<Barrica> barrels;
    QVERIFY(readBarricasVivas(*m_db, barrels));
    QCOMPARE(codes(barrels), QStringList{QStringLiteral("0000000002")});
    // The barrel is gone from the live list but its row is still in the table.
    QCOMPARE(countRows(*m_db, QStringLiteral("Barricas")), 3);
}

void TestConsultas::devices()
{
    std::optional<Equipo> eq;
    QVERIFY(findEquipo(*m_db, QStringLiteral("1234-56"), eq));
    QVERIFY(eq);
    const std::int64_t first = eq->id;
    QCOMPARE(eq->serieCorvan, QStringLiteral("1234-56"));
    QVERIFY(findEquipo(*m_db, QStringLiteral("0000-00"), eq));
    QVERIFY(eq);
    QVERIFY(findEquipo(*m_db, QStringLiteral("9999-99"), eq));
    QVERIFY(!eq);
    QVERIFY(findEquipo(*m_db, kInjection, eq));
    QVERIFY(!eq);
    // Two rows with the same identity: the first one provides the key.
    std::int64_t second = 0;
    // Calls insertEquipo() directly, without the lookup that addDownload() does first, because
    // that would reuse the row and never make a duplicate.
    QVERIFY(insertEquipo(*m_db, QStringLiteral("1234-56"), second));
    QVERIFY(second > first);
    QVERIFY(findEquipo(*m_db, QStringLiteral("1234-56"), eq));
    // The older key must win, so that further downloads of a device stay with the row that already
    // has its earlier ones.
    QCOMPARE(eq->id, first);
}

void TestConsultas::downloadsByDate()
{
    QList<Descarga> list;
    QVERIFY(readDescargas(*m_db, list));
    QCOMPARE(list.size(), 3);
    // D2 has the higher key but the earlier date, so its first place proves that the list is
    // sorted by date.
    QCOMPARE(list[0].id, m_d2);
    QCOMPARE(list[1].id, m_d1);
    QCOMPARE(list[2].id, m_d3);
    QCOMPARE(list[0].fecha, dt("2024-05-01 08:00:00"));
    // Checked on its own because two QDateTime values are equal when they mean the same instant,
    // even if one is in local time and the other in UTC.
    QCOMPARE(list[0].fecha.timeSpec(), Qt::UTC);
    std::optional<Equipo> eq;
    QVERIFY(findEquipo(*m_db, QStringLiteral("0000-00"), eq));
    // Links the download back to its device: D3 was added with the serie 0000-00.
    QCOMPARE(list[2].idEquipo, eq->id);
}

void TestConsultas::applicationsStoredFieldByField()
{
    // Joins five columns into one text, so one comparison shows that no value landed in a
    // neighbouring column and that the date is stored in its plain form.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT ID_Descarga || '|' || ID_Op || '|' || Fecha || '|' || Modo || '|' || Lote "
                                          "FROM DetalleLotes WHERE rowid = 1")),
             QStringLiteral("%1|1|2024-04-30 12:00:00|1|O'HIGGINS1").arg(m_d1));
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT Identificador FROM DetalleIndividual WHERE rowid = 2")),
             QStringLiteral("0000000003"));
    // Checks how the columns are stored and not just what they read as; a number kept as text
    // could still read back correctly. The four type names are joined so that one comparison
    // covers them.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT %1 || '/' || %2 || '/' || %3 || '/' || %4 FROM DetalleDosis LIMIT 1")
                               .arg(typeOf("Dosis"), typeOf("ID_Op"), typeOf("Fecha"), typeOf("Modo"))),
             typeName("real/integer/text/integer", "real/integer/timestamp without time zone/integer"));
    // Codes that no lot or barrel has are stored and found like any other.
    QCOMPARE(scalar(*m_db, QStringLiteral("SELECT count(*) FROM DetalleLotes WHERE Lote = 'SIN-LOTE'")), QStringLiteral("1"));
}

void TestConsultas::filterByDownload()
{
    QList<Aplicacion> rows;
    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Dosis, m_d1, 1, rows));
    // 0.1 is from the 29th and 12.5 from the 30th, so sorting by date would turn these two round.
    QCOMPARE(doses(rows), (QList<float>{12.5f, 0.1f})); // stored order
    QCOMPARE(rows[0].tabla, TablaDetalle::Dosis);
    QCOMPARE(rows[0].idDescarga, m_d1);
    QCOMPARE(rows[0].idOp, std::uint8_t(1));
    QCOMPARE(rows[0].fecha, dt("2024-04-30 10:00:00"));
    QCOMPARE(rows[0].modo, std::uint8_t(1));
    // DetalleDosis rows have no lot or barrel code, so the field must come back empty.
    QVERIFY(rows[0].codigo.isEmpty());

    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Dosis, m_d1, 2, rows));
    QCOMPARE(doses(rows), QList<float>{3.0f});
    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Dosis, m_d1, 3, rows));
    // D1 has doses in modes 1 and 2 only. No match is a success with an empty list, and the row of
    // the previous call must be gone from it.
    QVERIFY(rows.isEmpty());
    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Dosis, m_d3, 1, rows)); // a download without rows
    QVERIFY(rows.isEmpty());

    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Lotes, m_d1, 1, rows));
    // The row of D1 with mode 3 has the same code as the second one here, so a lost mode condition
    // would list that code twice.
    QCOMPARE(appCodes(rows), (QStringList{kApostrophe, QStringLiteral("0000000L01")}));
    QCOMPARE(rows[0].tabla, TablaDetalle::Lotes);
    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Lotes, m_d2, 1, rows));
    QCOMPARE(appCodes(rows), QStringList{QStringLiteral("SIN-LOTE")});

    QVERIFY(readAplicacionesPorDescarga(*m_db, TablaDetalle::Individual, m_d2, 1, rows));
    // D2 has two rows in this table; the one with dose 8.5 has mode 2 and stays out.
    QCOMPARE(appCodes(rows), QStringList{QStringLiteral("0000000003")});
    QCOMPARE(rows[0].dosis, 7.5f);
    QCOMPARE(rows[0].idOp, std::uint8_t(8));
}

void TestConsultas::filterByDate()
{
    QList<Aplicacion> rows;
    const QDate day(2024, 4, 30);
    // The same day as start and end selects that whole day, not an empty range.
    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Dosis, 1, day, day, rows));
    // From midnight at the start of the 30th (inclusive) up to and including midnight at its end;
    // 23:59:59 of the 29th is outside; mode 2 never appears. Ascending Fecha.
    QCOMPARE(doses(rows), (QList<float>{2.2f, 12.5f, 1.1f}));
    QCOMPARE(rows[2].fecha, dt("2024-05-01 00:00:00"));

    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Dosis, 1, QDate(2024, 4, 29), QDate(2024, 4, 29), rows));
    // 2.2 was taken at midnight between the 29th and the 30th, so it appears here as well as in
    // the result for the 30th: neighbouring days share that instant.
    QCOMPARE(doses(rows), (QList<float>{0.1f, 2.2f}));

    // The range covers the whole year, so only the mode can keep the other four doses out.
    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Dosis, 2, QDate(2024, 1, 1), QDate(2024, 12, 31), rows));
    QCOMPARE(doses(rows), QList<float>{3.0f});

    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Lotes, 1, day, day, rows));
    // By date these are 11:00, 12:00 and 23:00, although the 12:00 row was stored first. The row
    // of 11:30 has mode 3 and is left out.
    QCOMPARE(appCodes(rows), (QStringList{QStringLiteral("0000000L01"), kApostrophe, QStringLiteral("SIN-LOTE")}));

    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Individual, 1, day, day, rows));
    // The rows of 13:00 and 14:00. The one of 15:00 has mode 2.
    QCOMPARE(appCodes(rows), (QStringList{QStringLiteral("0000000001"), QStringLiteral("0000000003")}));

    // Start after end: nothing, and no error.
    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Dosis, 1, QDate(2024, 5, 2), QDate(2024, 4, 1), rows));
    // rows still held the two codes from the call before, so the function must clear the list even
    // when nothing matches.
    QVERIFY(rows.isEmpty());
}

// Looks at the lower limit by itself: no other dose is dated in May, so a start that left out its
// own midnight would give an empty list.
void TestConsultas::filterByDateSameDay()
{
    QList<Aplicacion> rows;
    QVERIFY(readAplicacionesPorFecha(*m_db, TablaDetalle::Dosis, 1, QDate(2024, 5, 1), QDate(2024, 5, 1), rows));
    QCOMPARE(doses(rows), QList<float>{1.1f}); // 00:00:00 of the first day is inside
}

void TestConsultas::filterByLotOrBarrelCode()
{
    QList<Aplicacion> rows;
    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Lotes, 1, kApostrophe, rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].codigo, kApostrophe);
    QCOMPARE(rows[0].dosis, 4.5f);

    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Lotes, 1, QStringLiteral("0000000L01"), rows));
    // The code also has an application of 40.0 in mode 3. This call and the next show that code
    // and mode must both match.
    QCOMPARE(doses(rows), QList<float>{4.0f});
    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Lotes, 3, QStringLiteral("0000000L01"), rows));
    QCOMPARE(doses(rows), QList<float>{40.0f});

    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Individual, 1, QStringLiteral("0000000001"), rows));
    QCOMPARE(doses(rows), QList<float>{6.5f});
    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Individual, 2, QStringLiteral("0000000001"), rows));
    QCOMPARE(doses(rows), QList<float>{8.5f});
    // A retired barrel keeps its applications.
    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Individual, 1, QStringLiteral("0000000003"), rows));
    // The filter reads the detail table by the stored code, so the retired mark of the barrel
    // plays no part.
    QCOMPARE(doses(rows), QList<float>{7.5f});

    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Lotes, 1, kInjection, rows));
    QVERIFY(rows.isEmpty());
    // In SQL text a doubled quote stands for a single one, so this would match O'HIGGINS1 if it
    // were pasted in. As a parameter it is a different code with two quotes.
    QVERIFY(readAplicacionesPorCodigo(*m_db, TablaDetalle::Lotes, 1, QStringLiteral("O''HIGGINS1"), rows));
    QVERIFY(rows.isEmpty()); // the value is never spliced into the text

    // DetalleDosis has no code column to filter by, so the request is refused with an error and
    // not answered with an empty list.
    QVERIFY(!readAplicacionesPorCodigo(*m_db, TablaDetalle::Dosis, 1, kApostrophe, rows));
    QCOMPARE(m_db->lastError().number, SQLITE_MISUSE);
}

// Asks the engine for the plan of each statement and looks for the expected index name in it. A
// changed statement or index can still return the right rows while reading the whole table, which
// the other tests would not notice.
void TestConsultas::filtersUseIndexes()
{
    struct Case
    {
        const char* sql;
        const char* index;
    };
    // Each statement is paired with the index its plan must name. A statement given a different
    // condition or sort order may need another index here.
    const Case cases[] = {
        {sql::kSelectDetalleDosisPorDescarga, "DetalleDosis_Descarga"},
        {sql::kSelectDetalleLotesPorDescarga, "DetalleLotes_Descarga"},
        {sql::kSelectDetalleIndividualPorDescarga, "DetalleIndividual_Descarga"},
        {sql::kSelectDetalleDosisPorFecha, "DetalleDosis_Fecha"},
        {sql::kSelectDetalleLotesPorFecha, "DetalleLotes_Fecha"},
        {sql::kSelectDetalleIndividualPorFecha, "DetalleIndividual_Fecha"},
        {sql::kSelectDetalleLotesPorLote, "DetalleLotes_Lote"},
        {sql::kSelectDetalleIndividualPorBarrica, "DetalleIndividual_Identificador"},
        {sql::kSelectDescargasPorFecha, "Descargas_Fecha"},
        {sql::kSelectEquipoPorSerie, "Equipos_SerieCorvan"},
        {sql::kSelectLoteVivoPorCodigo, "Lotes_LoteVivo"},
        {sql::kSelectBarricaVivaPorCodigo, "Barricas_BarricaViva"},
    };
    const bool server = testEngine() == Engine::Server;
    // The server's planner reads a few rows faster without an index: ask it for the plan it has
    // when a table is large, with sample values for the parameters.
    if (server)
        QVERIFY(m_db->exec(QStringLiteral("SET enable_seqscan = off")));
    for (const Case& c : cases) {
        // Both forms of EXPLAIN describe the plan as result rows and do not run the statement
        // itself, so the plan can be read like a query.
        Statement plan = m_db->prepare(QLatin1String(server ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + QString::fromLatin1(c.sql));
        QVERIFY2(plan.isValid(), qPrintable(m_db->lastError().toString()));
        if (server) {
            // The sample values are bound by name to every statement, without first asking which
            // of the names it has. They have to fit the column types, which is why numbers, dates
            // and texts have separate loops.
            for (const char* name : {":descarga", ":modo"})
                plan.bindInt(name, 1);
            for (const char* name : {":desde", ":hasta"})
                plan.bindDateTime(name, dt("2024-04-30 00:00:00"));
            for (const char* name : {":codigo", ":serie", ":lote", ":barrica"})
                plan.bindText(name, QStringLiteral("x"));
        }
        // Collects the whole plan, because the index may be named on any of its lines. The text is
        // in column 0 on the server and in column 3, the detail column, on the file.
        QString details;
        while (plan.step() == Step::Row)
            details += plan.textValue(server ? 0 : 3) + QLatin1Char('\n');
        // Case is ignored because PostgreSQL turns unquoted names into lower case:
        // DetalleDosis_Fecha shows up as detalledosis_fecha. On failure the message prints the
        // statement and its full plan.
        QVERIFY2(details.contains(QString::fromLatin1(c.index), Qt::CaseInsensitive),
                 qPrintable(QString::fromLatin1(c.sql) + "\n" + details));
    }
}

QTEST_GUILESS_MAIN(TestConsultas)
// More rows than one batch, the three tables interleaved, codes with the characters an array's
// text form quotes: every row stored once, in its order, field by field, and progress that ends
// at the whole count (row by row on the file, batch by batch on a server).
void TestConsultas::manyRowsKeepTheirOrderAndCodes()
{
    const QStringList codigos{QStringLiteral("A\"B"), QStringLiteral("C\\D"), QStringLiteral("{E,F}"),
                              QStringLiteral("G H"), QStringLiteral("NULL"), QString(), kApostrophe};
    QList<Aplicacion> filas;
    const int total = kFilasPorLote * 2 + 17;
    for (int i = 0; i < total; ++i) {
        const auto tabla = TablaDetalle(i % 3);
        const QString codigo = tabla == TablaDetalle::Dosis ? QString() : codigos[(i / 3) % codigos.size()];
        const QString fecha = QStringLiteral("2024-06-%1 %2:%3:%4")
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(i % 24, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'))
                                  .arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
        filas << aplicacion(tabla, m_d3, 0.1f * float(i), 1 + i % 16, fecha.toLatin1().constData(), 1 + i % 3, codigo);
    }
    QList<int> avances;
    {
        Transaction tx(*m_db);
        QVERIFY(insertarAplicaciones(*m_db, filas, [&avances](int n) { avances << n; }));
        QVERIFY(tx.commit());
    }
    QVERIFY(!avances.isEmpty());
    QCOMPARE(avances.constLast(), total);
    QVERIFY(std::is_sorted(avances.cbegin(), avances.cend()));
    QCOMPARE(avances.size(), testEngine() == Engine::Server ? 3 : total);

    for (int t = 0; t < 3; ++t) {
        const auto tabla = TablaDetalle(t);
        QStringList esperadas;
        for (const Aplicacion& a : std::as_const(filas)) {
            if (a.tabla == tabla)
                esperadas << QStringLiteral("%1|%2|%3|%4|%5").arg(QString::number(a.dosis, 'g', 9)).arg(a.idOp)
                                 .arg(formatDateTime(a.fecha)).arg(a.modo).arg(a.codigo);
        }
        QStringList leidas;
        for (int modo = 1; modo <= 3; ++modo) {
            QList<Aplicacion> rows;
            QVERIFY(readAplicacionesPorDescarga(*m_db, tabla, m_d3, modo, rows));
            for (const Aplicacion& a : std::as_const(rows))
                leidas << QStringLiteral("%1|%2|%3|%4|%5").arg(QString::number(a.dosis, 'g', 9)).arg(a.idOp)
                              .arg(formatDateTime(a.fecha)).arg(a.modo).arg(a.codigo);
        }
        // The reads go by mode; within a mode the rows keep the order they were stored in.
        const auto porModo = [](const QStringList& l) {
            QStringList r;
            for (const QChar modo : {u'1', u'2', u'3'})
                for (const QString& f : l)
                    if (f.section(QLatin1Char('|'), 3, 3) == QString(modo))
                        r << f;
            return r;
        };
        QCOMPARE(leidas, porModo(esperadas));
    }
}

#include "tst_db_consultas.moc"
