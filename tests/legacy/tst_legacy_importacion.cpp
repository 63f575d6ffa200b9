// SPDX-License-Identifier: GPL-3.0-or-later
// The import of an old cellar file into a new cellar: every row with its key, compared value by
// value with what was written; the rows our schema refuses listed and nothing changed; only into
// an empty cellar; a database failure rolls everything back.
#include "BodegaJet.h"
#include "CellarFixture.h"

#include "legacy/BodegaAntigua.h"
#include "legacy/Importacion.h"
#include "legacy/LectorJet.h"

#include "db/Consultas.h"
#include "db/Schema.h"

#include <QTest>

#include <functional>

using namespace corvan;
using namespace corvan::legacy;
using namespace corvan::testing;

namespace {

// The file's contents as the program gets them: read, then through the child process's form.
std::optional<ContenidoAntiguo> contenidoDe(const ArchivoJet& a)
{
    // Both ways of failing, a file that does not open and one whose tables do not fit, end in a
    // warning and an empty optional. Callers must test the result with QVERIFY before they use it;
    // the reader's own words are then in the test log.
    LectorJet lector;
    if (!lector.abrirMemoria(escribirJet4(a), a.clave)) {
        qWarning("%s", qPrintable(lector.error()));
        return std::nullopt;
    }
    QString error;
    auto contenido = leerBodega(lector, error);
    if (!contenido) {
        qWarning("%s", qPrintable(error));
        return std::nullopt;
    }
    // The trip through serializar and deserializar puts that form under test too: a value it lost
    // or changed would show when the imported rows are compared with the written ones.
    return deserializar(serializar(*contenido));
}

// The rows of a table as texts, for comparing: "NULL" for a null, quote-marked texts.
// A dose as the file's printf('%.15g', Dosis) writes it, on either engine.
const char kDosisComoTexto[] = "printf('%.15g', Dosis)";

// Builds one text per row, values joined by '|', for example '2'|'abc'|NULL. The quote marks keep
// an empty text ('') apart from a null. Rows come in the order of the query, so a caller that
// compares lists needs an ORDER BY. The query is taken by value because it may be rewritten below.
QStringList filasSql(Database& db, QString consulta)
{
    // The server has no printf(): there the dose is read and written the same way here.
    const bool servidor = testEngine() == corvan::db::Engine::Server;
    // On the server "SELECT ID_Descarga, printf('%.15g', Dosis), ID_Op" becomes "SELECT
    // ID_Descarga, Dosis, ID_Op". The loop below then knows the dose by its column name, compared
    // in lower case, and formats the number with the same 15 digits.
    if (servidor)
        consulta.replace(QLatin1String(kDosisComoTexto), QLatin1String("Dosis"));
    QStringList filas;
    corvan::db::Statement st = db.prepare(consulta);
    // Anything but a row ends the loop, a failed step included, so a failure shows up as a list
    // shorter than the one expected.
    while (st.step() == corvan::db::Step::Row) {
        QStringList valores;
        for (int c = 0; c < st.columnCount(); ++c)
            valores << (st.isNull(c) ? QStringLiteral("NULL")
                        : servidor && st.columnName(c) == QLatin1String("dosis")
                            ? QStringLiteral("'%1'").arg(st.doubleValue(c), 0, 'g', 15)
                            : QStringLiteral("'%1'").arg(st.textValue(c)));
        filas << valores.join(QLatin1Char('|'));
    }
    return filas;
}

// The counterpart of filasSql: it gives the text that function should return for a value as it was
// written. The two must agree to the character, quote marks included.
QString esperado(const QVariant& v, TipoJet tipo)
{
    // Booleans come before the null test because here they have no null: an invalid QVariant
    // converts to false and is expected as '0'.
    if (tipo == TipoJet::Booleano)
        return v.toBool() ? QStringLiteral("'1'") : QStringLiteral("'0'");
    if (!v.isValid())
        return QStringLiteral("NULL");
    switch (tipo) {
    // Dates are compared in their stored text form, so midnight of 1 March 2009 is expected as
    // '2009-03-01 00:00:00'.
    case TipoJet::FechaHora: return QStringLiteral("'%1'").arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // As the engine writes a real as text (15 digits); the exact values are compared apart.
    case TipoJet::Simple: return QStringLiteral("'%1'").arg(double(v.toFloat()), 0, 'g', 15);
    case TipoJet::Texto:
    case TipoJet::Memo: return QStringLiteral("'%1'").arg(v.toString());
    default: return QStringLiteral("'%1'").arg(v.toLongLong());
    }
}

// Makes the expected list from the rows given to the writer, in their order and in the column
// order of the file; a query compared with it must select its columns in that same order. A row
// with fewer values than columns yields invalid QVariants, so the missing ones are expected as
// nulls (or '0' for a Boolean).
QStringList filasEscritas(const TablaJet& t, int desde = 0)
{
    QStringList filas;
    for (int i = desde; i < t.filas.size(); ++i) {
        QStringList valores;
        for (int c = 0; c < t.columnas.size(); ++c)
            valores << esperado(t.filas.at(i).value(c), t.columnas.at(c).tipo);
        filas << valores.join(QLatin1Char('|'));
    }
    return filas;
}

// The state an import must leave alone when it refuses: the new cellar's own.
void sinCambios(Database& db)
{
    // A QCOMPARE that fails here returns from this helper, not from the test that called it: the
    // test is marked as failed but goes on. Descargas is not in the list, so a test that cares
    // about it has to count it itself.
    for (const QString& t : {QStringLiteral("Lotes"), QStringLiteral("Barricas"), QStringLiteral("Equipos"),
                             QStringLiteral("DetalleDosis"), QStringLiteral("DetalleLotes"),
                             QStringLiteral("DetalleIndividual")})
        QCOMPARE(countRows(db, t), 0);
    // These two tables are checked by content instead of by count: the owner row must still hold
    // the text of a new cellar, and no operator may have received a name.
    QCOMPARE(scalar(db, QStringLiteral("SELECT Propietario FROM DatosPropietario WHERE ID = 1")),
             QString::fromUtf8(corvan::db::kNewCellarOwner));
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM Operadores WHERE Nombre IS NOT NULL")),
             QStringLiteral("0"));
}

// One way to break a sound file. The change is made before the file is written, so the bad value
// goes through the writer, the reader and the serialised form before the import judges it.
struct CasoRegla
{
    // Also the name of the test row, so it is what a failing run prints.
    const char* nombre;
    std::function<void(ArchivoJet&)> romper;
    // The start of the line the refusal must list for the broken row, in UTF-8.
    const char* dice;
};

// The list is built once and shared: reglasDelEsquema_data hands out positions in it and
// reglasDelEsquema looks the case up by position. That way the test table carries a plain int and
// no std::function needs to be a Qt metatype.
const QList<CasoRegla>& casosRegla()
{
    // Each case has to break one row and no more, since the test expects a count of 1. The indices
    // start at 0 and the messages count from 1, so filas[4] is "fila 5". Tables with a key are
    // named by it, as in "Descargas (ID 11)"; when the key itself is null the message falls back
    // to the row number, as in "Lotes (fila 3)".
    static const QList<CasoRegla> casos = {
        {"Modo fuera de 1 a 3", [](ArchivoJet& a) { tablaDe(a, "DetalleDosis").filas[4][4] = 4; },
         "DetalleDosis (fila 5): Modo 4 no está entre 1 y 3"},
        {"Fecha nula", [](ArchivoJet& a) { tablaDe(a, "DetalleLotes").filas[0][3] = QVariant(); },
         "DetalleLotes (fila 1): Fecha está vacío (nulo)"},
        {"Fecha fuera del calendario", [](ArchivoJet& a) { tablaDe(a, "Descargas").filas[1][2] = 1.0e9; },
         "Descargas (ID 11): Fecha no es una fecha válida"},
        {"descarga de un equipo que no existe", [](ArchivoJet& a) { tablaDe(a, "Descargas").filas[0][1] = 99; },
         "Descargas (ID 10): ID_Equipo 99 no existe en Equipos"},
        {"aplicación de una descarga que no existe", [](ArchivoJet& a) { tablaDe(a, "DetalleIndividual").filas[2][0] = 77; },
         "DetalleIndividual (fila 3): ID_Descarga 77 no existe en Descargas"},
        {"código de lote vivo repetido", [](ArchivoJet& a) { tablaDe(a, "Lotes").filas[0][3] = false; },
         "Lotes (ID 2): el código «00000CRIAN» ya está vivo en el ID 1"},
        {"código de barrica nulo", [](ArchivoJet& a) { tablaDe(a, "Barricas").filas[6][1] = QVariant(); },
         "Barricas (ID 7): Barrica está vacío (nulo)"},
        {"ID repetido", [](ArchivoJet& a) { tablaDe(a, "Lotes").filas[3][0] = 5; },
         "Lotes (ID 5): ID 5 repetido"},
        {"ID nulo", [](ArchivoJet& a) { tablaDe(a, "Lotes").filas[2][0] = QVariant(); },
         "Lotes (fila 3): ID está vacío (nulo)"},
        {"Tamano nulo", [](ArchivoJet& a) { tablaDe(a, "Lotes").filas[3][2] = QVariant(); },
         "Lotes (ID 7): Tamano está vacío (nulo)"},
        {"operador fuera de 0 a 15", [](ArchivoJet& a) { tablaDe(a, "Operadores").filas[15][0] = 16; },
         "Operadores (ID_OperadorCorvan 16): ID_OperadorCorvan no está entre 0 y 15"},
        {"ID_Op de más de un byte",
         [](ArchivoJet& a) {
             // The column is made an Entero16 first so that 300 fits in the file. In a single byte
             // it would be cut to 44 (300 - 256), which lies between 0 and 255 and would break no
             // rule.
             TablaJet& t = tablaDe(a, "DetalleDosis");
             t.columnas[2].tipo = TipoJet::Entero16;
             t.filas[1][2] = 300;
         },
         "DetalleDosis (fila 2): ID_Op no está entre 0 y 255"},
        {"Dosis nula", [](ArchivoJet& a) { tablaDe(a, "DetalleDosis").filas[0][1] = QVariant(); },
         "DetalleDosis (fila 1): Dosis está vacío (nulo)"},
        {"código de aplicación nulo", [](ArchivoJet& a) { tablaDe(a, "DetalleLotes").filas[8][5] = QVariant(); },
         "DetalleLotes (fila 9): Lote está vacío (nulo)"},
    };
    return casos;
}

} // namespace

// Tests that need a cellar make their own in a temporary folder, so none depends on what another
// left behind or on the order they run in.
class TestImportacion : public QObject
{
    Q_OBJECT

private slots:
    void importaCadaFilaConSuClave();
    void reglasDelEsquema_data();
    void reglasDelEsquema();
    void muchasFilasRotas();
    void camposQueFaltan();
    void soloEnUnaBodegaVacia_data();
    void soloEnUnaBodegaVacia();
    void falloDeLaBaseDeDatos();
};

// Imports a file with 300 rows in each detail table and checks the result from several sides: the
// counts reported, the rows as text, the doses as numbers, the links, the program's own queries,
// and the keys given to new rows.
void TestImportacion::importaCadaFilaConSuClave()
{
    // The folder is declared before the database so that it is destroyed after it; in the other
    // order the folder would be removed while the database object still existed.
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    const ArchivoJet a = bodegaJet(300);
    const auto contenido = contenidoDe(a);
    QVERIFY(contenido);
    const Importacion hecha = importar(db, *contenido);
    QCOMPARE(hecha.resultado, ResultadoImportacion::Hecha);
    // DatosPropietario counts 1 although the table ends with two rows: row 0 belongs to the new
    // cellar and is not taken from the file.
    const FilasImportadas filas = {{"DatosPropietario", 1}, {"Operadores", 16}, {"Lotes", 4},
                                   {"Barricas", 30},        {"Equipos", 2},     {"Descargas", 5},
                                   {"DetalleDosis", 300},   {"DetalleLotes", 300}, {"DetalleIndividual", 300}};
    QCOMPARE(hecha.filas, filas);
    // The line breaks on both sides make this match a whole line; without the last one, a count of
    // 3000 would pass as well.
    QVERIFY(textoFilas(hecha.filas).contains(QLatin1String("\nDetalleLotes: 300\n")));

    // Row 0 names our schema, not the old file's; row 1 is the old owner.
    QCOMPARE(filasSql(db, QStringLiteral("SELECT ID, Propietario, Usuario FROM DatosPropietario ORDER BY ID")),
             (QStringList {QStringLiteral("'0'|NULL|'%1'").arg(corvan::db::schemaVersionText()),
                           QStringLiteral("'1'|'Bodegas Peñalba López'|'José Ibáñez'")}));
    // Null names stay null, the empty one stays empty.
    QCOMPARE(filasSql(db, QStringLiteral("SELECT ID_OperadorCorvan, Nombre FROM Operadores ORDER BY 1")),
             filasEscritas(tablaDe(const_cast<ArchivoJet&>(a), "Operadores")));
    // The columns stand in the order of the file's own, because filasEscritas works by position.
    // The detail tables are sorted by rowid, which also holds the import to the order of the rows
    // in the file.
    const std::pair<const char*, const char*> tablas[] = {
        {"Lotes", "SELECT ID, Lote, Tamano, Borrado FROM Lotes ORDER BY ID"},
        {"Barricas", "SELECT ID, Barrica, Lote, Borrado FROM Barricas ORDER BY ID"},
        {"Equipos", "SELECT ID, SerieCorvan FROM Equipos ORDER BY ID"},
        {"Descargas", "SELECT ID, ID_Equipo, Fecha FROM Descargas ORDER BY ID"},
        {"DetalleDosis", "SELECT ID_Descarga, printf('%.15g', Dosis), ID_Op, Fecha, Modo FROM DetalleDosis ORDER BY rowid"},
        {"DetalleLotes", "SELECT ID_Descarga, printf('%.15g', Dosis), ID_Op, Fecha, Modo, Lote FROM DetalleLotes ORDER BY rowid"},
        {"DetalleIndividual",
         "SELECT ID_Descarga, printf('%.15g', Dosis), ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual ORDER BY rowid"},
    };
    // The cast gives tablaDe the non-const reference it takes. The file was declared const, so
    // nothing may be written through what comes back.
    for (const auto& [tabla, consulta] : tablas)
        QCOMPARE(filasSql(db, QString::fromLatin1(consulta)), filasEscritas(tablaDe(const_cast<ArchivoJet&>(a), tabla)));

    // The doses exactly, as single-precision values.
    {
        // The cursor and the written rows advance together, one step for each row. Rows left over
        // at the end would not be noticed here, but the comparison of whole lists above has
        // already settled how many there are.
        corvan::db::Statement st = db.prepare(QStringLiteral("SELECT Dosis FROM DetalleIndividual ORDER BY rowid"));
        const TablaJet& t = tablaDe(const_cast<ArchivoJet&>(a), "DetalleIndividual");
        for (const auto& f : t.filas) {
            QCOMPARE(st.step(), corvan::db::Step::Row);
            QCOMPARE(st.floatValue(0), f.at(1).toFloat());
        }
    }
    // Every link holds, and the program's own reads see the rows.
    if (testEngine() == corvan::db::Engine::File) { // the server checks its foreign keys at every insert

        corvan::db::Statement fk = db.prepare(QStringLiteral("PRAGMA foreign_key_check"));
        QVERIFY(fk.isValid());
        QCOMPARE(fk.step(), corvan::db::Step::Done);
    }
    QList<corvan::db::Aplicacion> aplicaciones;
    QVERIFY(corvan::db::readAplicacionesPorDescarga(db, corvan::db::TablaDetalle::Dosis, 10, 1, aplicaciones));
    QVERIFY(!aplicaciones.isEmpty());
    // 12.5 has an exact binary form, so the dose can be compared directly with a float literal.
    QCOMPARE(aplicaciones.first().dosis, 12.5f);
    QCOMPARE(aplicaciones.first().fecha, dt("2009-03-01 00:00:00"));
    // New rows continue after the imported keys.
    std::int64_t id = 0;
    QVERIFY(corvan::db::insertLote(db, QStringLiteral("NUEVO00001"), 3, id));
    // The highest Lotes key in the file is 7. A new row getting 8 shows that the numbering moved
    // past the imported keys and will not collide with them.
    QCOMPARE(id, std::int64_t(8));
    // A live imported code is still a live code.
    QVERIFY(!corvan::db::insertLote(db, QStringLiteral("00000CRIAN"), 3, id));
}

void TestImportacion::reglasDelEsquema_data()
{
    QTest::addColumn<int>("caso");
    for (int i = 0; i < casosRegla().size(); ++i)
        QTest::newRow(casosRegla().at(i).nombre) << i;
}

// Breaks one row of a sound file and expects a refusal that names that row and leaves the cellar
// as it was.
void TestImportacion::reglasDelEsquema()
{
    QFETCH(int, caso);
    ArchivoJet a = bodegaJet(20);
    casosRegla().at(caso).romper(a);
    // The broken file must still be readable: leerBodega accepts these values, and it is importar
    // that holds them against the rules.
    const auto contenido = contenidoDe(a);
    QVERIFY(contenido);
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    const Importacion r = importar(db, *contenido);
    QCOMPARE(r.resultado, ResultadoImportacion::Incumplimientos);
    // The count of 1 matters as much as the wording: it shows that the broken row does not drag
    // other rows into the list.
    QVERIFY2(r.texto.startsWith(QStringLiteral("El archivo tiene 1 fila que no cumple las reglas")), qPrintable(r.texto));
    QVERIFY2(r.texto.contains(QStringLiteral("\n- ") + QString::fromUtf8(casosRegla().at(caso).dice)), qPrintable(r.texto));
    QVERIFY(r.filas.isEmpty());
    sinCambios(db);
}

void TestImportacion::muchasFilasRotas()
{
    ArchivoJet a = bodegaJet(40);
    for (int i = 0; i < 25; ++i)
        tablaDe(a, "DetalleIndividual").filas[i][4] = 9;
    const auto contenido = contenidoDe(a);
    QVERIFY(contenido);
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    const Importacion r = importar(db, *contenido);
    QCOMPARE(r.resultado, ResultadoImportacion::Incumplimientos);
    QVERIFY(r.texto.startsWith(QStringLiteral("El archivo tiene 25 filas que no cumplen")));
    QCOMPARE(r.texto.count(QStringLiteral("\n- ")), 20);
    QVERIFY(r.texto.contains(QStringLiteral("DetalleIndividual (fila 20): Modo 9")));
    QVERIFY(!r.texto.contains(QStringLiteral("(fila 21)")));
    // The total, then what the user can do.
    QVERIFY2(r.texto.endsWith(QStringLiteral("\n(y 5 más)\n\nCorrija esas filas en el programa anterior y vuelva a "
                                             "importar el archivo, o envíe esta lista al soporte técnico.")),
             qPrintable(r.texto));
    sinCambios(db);
}

// Here leerBodega itself refuses, before there is anything to import. Three different lacks are
// put in one file to show that they are reported together in one message.
void TestImportacion::camposQueFaltan()
{
    ArchivoJet a = bodegaJet(5);
    a.tablas.removeIf([](const TablaJet& t) { return t.nombre == QLatin1String("Equipos"); });
    // The reference is taken after removeIf, which moves the tables within the list; one taken
    // earlier could end up naming another table.
    TablaJet& descargas = tablaDe(a, "Descargas");
    // The column and its value in each row go together because rows are matched to columns by
    // position. Being the last column, its removal leaves the other positions alone.
    descargas.columnas.removeLast(); // Fecha
    for (auto& f : descargas.filas)
        f.removeLast();
    // Type and values change together, so the file stays consistent in itself and the mismatch
    // with what a cellar needs is the one thing to report.
    tablaDe(a, "DetalleDosis").columnas[1].tipo = TipoJet::Texto; // Dosis as text
    for (auto& f : tablaDe(a, "DetalleDosis").filas)
        f[1] = QStringLiteral("12,5");

    // contenidoDe would only log the message, and this test compares it in full.
    LectorJet lector;
    QVERIFY(lector.abrirMemoria(escribirJet4(a), a.clave));
    QString error;
    QVERIFY(!leerBodega(lector, error));
    QCOMPARE(error, QStringLiteral("El archivo no es una base de datos de bodega de Corvan. Le falta: la "
                                   "tabla Equipos; el campo Descargas.Fecha; el campo DetalleDosis.Dosis es "
                                   "de un tipo que no corresponde."));
}

// The first column chooses which row is put in the cellar, the second gives the counts the refusal
// must quote.
void TestImportacion::soloEnUnaBodegaVacia_data()
{
    QTest::addColumn<QString>("llenar");
    QTest::addColumn<QString>("dice");
    QTest::newRow("con una descarga") << "descarga" << "(1 descargas, 0 lotes, 0 barricas)";
    QTest::newRow("con un lote") << "lote" << "(0 descargas, 1 lotes, 0 barricas)";
    QTest::newRow("con una barrica") << "barrica" << "(0 descargas, 0 lotes, 1 barricas)";
}

// A single row in any of the three tables is enough for the import to refuse. The row that was
// there must remain, and nothing from the file may join it.
void TestImportacion::soloEnUnaBodegaVacia()
{
    QFETCH(QString, llenar);
    QFETCH(QString, dice);
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    std::int64_t id = 0;
    if (llenar == QLatin1String("descarga"))
        QVERIFY(addDownload(db, QStringLiteral("1234-56"), dt("2020-01-01 10:00:00")) > 0);
    else if (llenar == QLatin1String("lote"))
        QVERIFY(corvan::db::insertLote(db, QStringLiteral("L000000001"), 1, id));
    else
        QVERIFY(corvan::db::insertBarrica(db, QStringLiteral("0000000001"), id));
    // The three counts in one text, such as 1/0/0 for the case with a download, to be compared
    // with the same query after the refusal.
    const QString antes = scalar(db, QStringLiteral("SELECT (SELECT count(*) FROM Descargas) || '/' || "
                                                    "(SELECT count(*) FROM Lotes) || '/' || (SELECT count(*) FROM Barricas)"));

    QVERIFY(motivoBodegaNoVacia(db).contains(dice));
    // The file is a sound one, so the refusal can come only from the state of the cellar.
    const auto contenido = contenidoDe(bodegaJet(10));
    QVERIFY(contenido);
    const Importacion r = importar(db, *contenido);
    QCOMPARE(r.resultado, ResultadoImportacion::BodegaConDatos);
    QVERIFY2(r.texto.contains(dice), qPrintable(r.texto));
    QVERIFY(r.texto.contains(QStringLiteral("en primer lugar, en una bodega vacía")));
    QCOMPARE(scalar(db, QStringLiteral("SELECT (SELECT count(*) FROM Descargas) || '/' || "
                                       "(SELECT count(*) FROM Lotes) || '/' || (SELECT count(*) FROM Barricas)")),
             antes);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM DetalleDosis")), QStringLiteral("0"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT Propietario FROM DatosPropietario WHERE ID = 1")),
             QString::fromUtf8(corvan::db::kNewCellarOwner));
}

// Makes the database fail halfway through the import and checks that the rows already inserted are
// gone, that no transaction stays open, and that the same connection can then complete the import.
void TestImportacion::falloDeLaBaseDeDatos()
{
    QTemporaryDir dir;
    Database db;
    QVERIFY(!newCellar(dir, db).isEmpty());
    const auto contenido = contenidoDe(bodegaJet(50));
    QVERIFY(contenido);
    // The 30th application row of DetalleLotes fails: everything before it rolls back.
    int vistas = 0;
    // The counter goes up only for inserts into DetalleLotes, because && does not evaluate its
    // right side for other statements. At the 30th the failure is armed from inside the watcher,
    // so the place does not depend on how many statements ran before.
    db.watchSteps([&db, &vistas](std::int64_t, const QString& sql) {
        if (sql.startsWith(QLatin1String("INSERT INTO DetalleLotes")) && ++vistas == 30)
            db.failStepAfter(1, SQLITE_FULL);
    });
    const Importacion r = importar(db, *contenido);
    // The watcher is removed before the checks: it would otherwise go on counting during the
    // second import below and change vistas.
    db.watchSteps({});
    // Exactly 30 of the 50 rows: the import stopped at the failing insert and did not try the
    // rest.
    QCOMPARE(vistas, 30);
    QCOMPARE(r.resultado, ResultadoImportacion::ErrorBaseDatos);
    QCOMPARE(r.error.number, SQLITE_FULL);
    QVERIFY(r.texto.contains(QStringLiteral("no se ha cambiado nada")));
    QVERIFY(r.filas.isEmpty());
    QVERIFY(!db.inTransaction());
    sinCambios(db);
    // Counted apart because sinCambios does not look at this table.
    QCOMPARE(countRows(db, QStringLiteral("Descargas")), 0);
    // And the same import then goes through.
    QCOMPARE(importar(db, *contenido).resultado, ResultadoImportacion::Hecha);
}

// No window system is needed to run this. The .moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestImportacion)
#include "tst_legacy_importacion.moc"
