// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar on a PostgreSQL server: values that read back exactly as the file gives them, the
// server's failures as the layer reports them (a transaction that failed cannot be committed, a
// server lost in the middle stores nothing, one that is not there), and corvan-mkdb's --servidor
// and --copiar, a copy compared with its file value by value.
#include "CellarFixture.h"
#include "TestServer.h"

#include "db/ConsultasDescarga.h"

#include <QProcess>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

// Runs corvan-mkdb; its output in out.
int mkdb(const QStringList& arguments, QString* out = nullptr)
{
    QProcess p;
    // The tool's error channel is folded into its normal output, so a message is found in out
    // whichever way the tool wrote it.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(CORVAN_MKDB), arguments);
    // Five minutes, in milliseconds, since one caller copies 100,000 rows. The wait also fails
    // when the program could not be started; the result is then -1 and out keeps what it held
    // before.
    if (!p.waitForFinished(300000))
        return -1;
    // Filled before the exit code is looked at, so a run that failed still hands over its text.
    if (out)
        *out = QString::fromLocal8Bit(p.readAll());
    // After a crash the exit code means nothing, so -1 stands for it and cannot be taken for a 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every row of a table as text, column by column, the singles through a float: what a reader of
// either engine gets.
QStringList rowsOf(Database& db, const QString& select, const QList<char>& kinds)
{
    QStringList rows;
    Statement st = db.prepare(select);
    // A select that cannot be prepared gives one line with the error, so it does not look like an
    // empty table.
    if (!st.isValid())
        return {QStringLiteral("error: ") + db.lastError().toString()};
    // A step that fails ends the loop just as Done does; the rows are then too few, which the
    // caller sees by comparing sizes.
    while (st.step() == Step::Row) {
        QStringList fields;
        // kinds has one letter for a column, in the order of the select: i integer, f single, d
        // date, anything else text. NULL is tested first, so it stays apart from 0 and from an
        // empty text. Nine significant digits tell two different singles apart: 1/7 gives
        // 0.142857149, where six digits would give 0.142857 and hide a difference in the last
        // bits.
        for (int c = 0; c < kinds.size(); ++c) {
            if (st.isNull(c))
                fields << QStringLiteral("NULL");
            else if (kinds[c] == 'i')
                fields << QString::number(st.int64Value(c));
            else if (kinds[c] == 'f')
                fields << QString::number(st.floatValue(c), 'g', 9);
            else if (kinds[c] == 'd')
                fields << formatDateTime(st.dateTimeValue(c));
            else
                fields << st.textValue(c);
        }
        // A row becomes one string, so a mismatch can be printed whole from both engines.
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestServidor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Nothing here starts the server: it must be running once m_server is built. A failure at
        // this point makes Qt Test skip the other tests, with the server's own error as the
        // reason.
        QVERIFY2(m_server.isRunning(), qPrintable(m_server.error()));
    }

    void valuesReadBackAsStored_data()
    {
        // The rows pair the edges of three types at once: a single, a date and a code.
        QTest::addColumn<float>("dosis");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("a tenth") << 0.1f << "2024-02-29 23:59:59" << "O'HIGGINS1";
        // For a floating type min() is the smallest positive normal value, about 1.18e-38, not the
        // most negative one. The code has letters and quotes outside ASCII.
        QTest::newRow("smallest normal") << std::numeric_limits<float>::min() << "0001-01-01 00:00:00" << "Añejo “reserva”";
        // About 3.4e38, the top of a single. The code's quotes would end a literal if the text
        // were pasted into the SQL.
        QTest::newRow("largest") << std::numeric_limits<float>::max() << "9999-12-31 23:59:59" << "x' OR '1'='1";
        QTest::newRow("zero, empty code") << 0.0f << "2000-01-01 00:00:00" << "";
        // The code begins with a backslash and the letter n, two characters, not a line break.
        QTest::newRow("seven digits") << 1234.567f << "1999-12-31 12:00:00" << "\\n;-- DROP TABLE Lotes";
    }
    void valuesReadBackAsStored()
    {
        QFETCH(float, dosis);
        QFETCH(QString, fecha);
        QFETCH(QString, codigo);
        Database db;
        // Runs once for each data row, so the database starts empty each time and the selects
        // below find a single detail row.
        QVERIFY2(db.openServer(m_server.newCellar(), {}), qPrintable(db.lastError().toString()));
        // The bytes from toLatin1() live until the end of the statement, long enough for dt() to
        // read them; a pointer kept for later use would dangle.
        const std::int64_t descarga = addDownload(db, QStringLiteral("1234-56"), dt(fecha.toLatin1().constData()));
        QVERIFY2(descarga > 0, qPrintable(db.lastError().toString()));
        // 255 is the largest operator number eight bits can hold, so a signed byte on the way
        // would bring it back as -1.
        Aplicacion a = aplicacion(TablaDetalle::Lotes, descarga, dosis, 255, fecha.toLatin1().constData(), 3, codigo);
        QVERIFY2(insertAplicacion(db, a), qPrintable(db.lastError().toString()));
        QList<Aplicacion> leidas;
        // The 3 matches the mode the row was stored with.
        QVERIFY(readAplicacionesPorDescarga(db, TablaDetalle::Lotes, descarga, 3, leidas));
        QCOMPARE(leidas.size(), 1);
        // 0.0 and -0.0 compare equal, so the sign is checked apart.
        QCOMPARE(std::signbit(leidas[0].dosis), std::signbit(dosis));
        QCOMPARE(leidas[0].dosis, dosis);
        QCOMPARE(leidas[0].fecha, dt(fecha.toLatin1().constData()));
        QCOMPARE(leidas[0].codigo, codigo);
        // Widened to int so that both sides have one type, as QCOMPARE needs, and a failure prints
        // a number.
        QCOMPARE(int(leidas[0].idOp), 255);
        // The single reads as the double the file would give.
        Statement st = db.prepare(QStringLiteral("SELECT Dosis FROM DetalleLotes"));
        QVERIFY(st.step() == Step::Row);
        // 0.1f widened to a double is 0.10000000149, not 0.1, so a value that came through the
        // short text "0.1" fails here. QCOMPARE allows doubles about one part in 10^12, much less
        // than the one in 100,000 it allows the singles above.
        QCOMPARE(st.doubleValue(0), double(dosis));
    }

    void aFailedTransactionIsNotCommitted()
    {
        Database db;
        QVERIFY(db.openServer(m_server.newCellar(), {}));
        std::int64_t id = 0;
        // Stored before the transaction begins, so this row outlives the rollback.
        QVERIFY(insertLote(db, QStringLiteral("L1"), 1, id));
        Transaction tx(db);
        QVERIFY(tx.isActive());
        QVERIFY(insertLote(db, QStringLiteral("L2"), 2, id));
        QVERIFY(!insertLote(db, QStringLiteral("L1"), 3, id)); // a second live L1
        // One failure, two codes: number speaks SQLite's language, so callers can test the same
        // constant on either engine, while sqlState keeps the server's own code. 23505 is
        // PostgreSQL's unique_violation.
        QCOMPARE(db.lastError().number, SQLITE_CONSTRAINT);
        QCOMPARE(db.lastError().sqlState, QStringLiteral("23505"));
        // The server answers COMMIT with ROLLBACK: the layer says it failed.
        QVERIFY(!tx.commit());
        QCOMPARE(db.lastError().number, SQLITE_ABORT);
        // L2 went in without an error and is gone too: the rollback takes the whole transaction.
        // The count also shows that the connection works again afterwards.
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
    }

    void parametersAreNumberedAsTheFileNumbersThem()
    {
        Database db;
        QVERIFY(db.openServer(m_server.newCellar(), {}));
        // A name used twice is one parameter; "?2" and a bare "?" count as the file counts them.
        Statement st = db.prepare(QStringLiteral("SELECT :a || :b || :a, ?3 || '?' || ':x', ?"));
        QVERIFY2(st.isValid(), qPrintable(db.lastError().toString()));
        // The numbers come out as :a 1, :b 2, ?3 3, and the bare ? takes the next after the
        // largest so far, 4. The '?' and ':x' inside quotes are text and take none.
        QVERIFY(st.bindText(":a", QStringLiteral("1")));
        QVERIFY(st.bindText(":b", QStringLiteral("2")));
        QVERIFY(st.bindText(3, QStringLiteral("3")));
        QVERIFY(st.bindText(4, QStringLiteral("4")));
        // One past the last parameter, refused with the code SQLite uses for it.
        QVERIFY(!st.bindText(5, QStringLiteral("5")));
        QCOMPARE(db.lastError().number, SQLITE_RANGE);
        QVERIFY(!st.bindText(":c", QStringLiteral("c")));
        // The two refused binds leave the statement fit to run.
        QVERIFY(st.step() == Step::Row);
        // :a, :b, :a with 1 and 2 gives 121, so the one value reached both places.
        QCOMPARE(st.textValue(0), QStringLiteral("121"));
        QCOMPARE(st.textValue(1), QStringLiteral("3?:x"));
        QCOMPARE(st.textValue(2), QStringLiteral("4"));
        QVERIFY(st.step() == Step::Done);
    }

    void aServerThatIsNotThereIsNamedWithoutItsPassword()
    {
        // A host that begins with a slash is a folder of Unix sockets to PostgreSQL's client
        // library. This one is empty, so the connection fails without touching the network.
        QTemporaryDir vacia;
        Database db;
        const QString conexion = QStringLiteral("host=%1 port=5432 user=corvan dbname=bodega password=secreto-9 sslmode=disable")
                                     .arg(vacia.path());
        // Two different passwords go in, one within the connection text and one as an argument,
        // and both are looked for below.
        QVERIFY(!openServerCellar(db, conexion, QStringLiteral("otra-clave-3")));
        QCOMPARE(db.lastError().number, SQLITE_CANTOPEN);
        // The path still has to say which host and which database were tried.
        QVERIFY(db.path().contains(vacia.path()));
        QVERIFY(db.path().contains(QLatin1String("bodega")));
        // Both texts can reach a user or a log, so both are searched.
        for (const QString& texto : {db.path(), db.lastError().toString()}) {
            QVERIFY2(!texto.contains(QLatin1String("secreto-9")), qPrintable(texto));
            QVERIFY2(!texto.contains(QLatin1String("otra-clave-3")), qPrintable(texto));
        }
    }

    void aDatabaseWithoutTheCellarOrOfAnotherVersionIsRefused()
    {
        Database db;
        QVERIFY(!openServerCellar(db, m_server.newDatabase(), {}));
        QCOMPARE(db.lastError().text, QStringLiteral("no such table: DatosPropietario"));
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kEstadoSinBodega));
        QVERIFY(!db.isOpen());

        const QString otra = m_server.newCellar();
        Database cambiar;
        QVERIFY(cambiar.openServer(otra, {}));
        QVERIFY(cambiar.exec(QStringLiteral("UPDATE DatosPropietario SET Usuario = '%1' WHERE ID = 0").arg(kSchemaVersion + 1)));
        QVERIFY(!openServerCellar(db, otra, {}));
        QVERIFY2(db.lastError().text.contains(QLatin1String("newer")), qPrintable(db.lastError().text));
        QCOMPARE(db.lastError().sqlState, QString::fromLatin1(kEstadoOtraVersion));
    }

    // A cellar of an earlier version on a server: the program refuses it as one to update, and
    // corvan-mkdb --actualizar (the administrator's) brings it up, its rows kept.
    void anOlderCellarIsUpdatedByItsAdministrator_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }
    void anOlderCellarIsUpdatedByItsAdministrator()
    {
        QFETCH(int, version);
        const QString conexion = m_server.newCellar();
        {
            Database vieja;
            QVERIFY(vieja.openServer(conexion, {}));
            QVERIFY(bajarAVersion(vieja, version));
            QVERIFY(vieja.exec(QStringLiteral("UPDATE DatosPropietario SET Propietario = 'Bodega Ñ' WHERE ID = 1")));
            QVERIFY(vieja.exec(QStringLiteral("INSERT INTO Equipos (SerieCorvan) VALUES ('4711-08')")));
            QVERIFY(vieja.exec(QStringLiteral("INSERT INTO Descargas (ID_Equipo, Fecha) "
                                              "SELECT ID, '2012-10-05 07:30:00' FROM Equipos")));
        }
        Database db;
        QVERIFY(!openServerCellar(db, conexion, {}));
        QVERIFY(needsUpdate(db.lastError()));

        QString salida;
        QCOMPARE(mkdb({QStringLiteral("--actualizar"), conexion}, &salida), 0);
        QVERIFY2(salida.contains(QStringLiteral("schema version %1 -> %2").arg(version).arg(kSchemaVersion)),
                 qPrintable(salida));
        QVERIFY2(openServerCellar(db, conexion, {}), qPrintable(db.lastError().toString()));
        QCOMPARE(scalar(db, QStringLiteral("SELECT Propietario FROM DatosPropietario WHERE ID = 1")), QStringLiteral("Bodega Ñ"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT Fecha::text || '|' || (OcupacionMaxima IS NULL)::int || "
                                           "(DesfaseReloj IS NULL)::int || (PC IS NULL)::int || (UsuarioPC IS NULL)::int "
                                           "FROM Descargas")),
                 QStringLiteral("2012-10-05 07:30:00|1111"));
        QCOMPARE(countRows(db, QStringLiteral("TablasGuardadas")), 0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT Usuario FROM DatosPropietario WHERE ID = 0")), QString::number(kSchemaVersion));
        // Once is enough: a second run finds nothing to do.
        QCOMPARE(mkdb({QStringLiteral("--actualizar"), conexion}, &salida), 0);
    }

    // The server stopped in the middle of a download's transaction: the layer says the server was
    // lost, and once it is back nothing of that transaction is there.
    void aServerLostInTheMiddleStoresNothing()
    {
        const QString conexion = m_server.newCellar();
        Database db;
        QVERIFY(db.openServer(conexion, {}));
        // Outside the transaction, so this download is stored before the server stops.
        const std::int64_t antes = addDownload(db, QStringLiteral("1111-11"), dt("2024-01-01 10:00:00"));
        QVERIFY(antes > 0);
        {
            // The block ends while the server is still down, so filas and then tx are destroyed
            // with the connection lost.
            Transaction tx(db);
            QVERIFY(tx.isActive());
            const std::int64_t d = addDownload(db, QStringLiteral("2222-22"), dt("2024-01-02 10:00:00"));
            QVERIFY(d > 0);
            InsercionAplicaciones filas(db);
            QVERIFY(filas.insertar(aplicacion(TablaDetalle::Dosis, d, 1.5f, 1, "2024-01-02 09:00:00", 1)));
            QVERIFY(m_server.stop());
            // The same call as before the stop, apart from dose and minute; what changed is the
            // server.
            QVERIFY(!filas.insertar(aplicacion(TablaDetalle::Dosis, d, 2.5f, 1, "2024-01-02 09:01:00", 1)));
            QVERIFY2(db.lastError().number == SQLITE_IOERR, qPrintable(db.lastError().toString() + " " + db.lastError().sqlState));
            QVERIFY(!tx.commit());
        }
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // A connection does not survive the server's stop, so the count is made over a new one.
        Database otra;
        QVERIFY2(openServerCellar(otra, conexion, {}), qPrintable(otra.lastError().toString()));
        QCOMPARE(countRows(otra, QStringLiteral("Descargas")), 1);
        // addDownload also stores the device: 1111-11 is there, and 2222-22 went with its
        // transaction.
        QCOMPARE(countRows(otra, QStringLiteral("Equipos")), 1);
        QCOMPARE(countRows(otra, QStringLiteral("DetalleDosis")), 0);
    }

    void mkdbCreatesTheCellarOnceOnAServer()
    {
        const QString conexion = m_server.newDatabase();
        QString salida;
        QVERIFY2(mkdb({QStringLiteral("--servidor"), conexion}, &salida) == 0, qPrintable(salida));
        Database db;
        QVERIFY2(openServerCellar(db, conexion, {}), qPrintable(db.lastError().toString()));
        QList<Operador> operadores;
        QVERIFY(readOperadores(db, operadores));
        QCOMPARE(operadores.size(), 16);
        std::optional<Propietario> propietario;
        QVERIFY(readPropietario(db, propietario));
        QCOMPARE(propietario->propietario, QStringLiteral("Bodega"));
        std::int64_t id = 0;
        QVERIFY(insertLote(db, QStringLiteral("L1"), 1, id));
        // A second run finds the tables there and changes nothing.
        QVERIFY(mkdb({QStringLiteral("--servidor"), conexion}, &salida) != 0);
        QVERIFY2(salida.contains(QStringLiteral("ya tiene las tablas de una bodega de Corvan")), qPrintable(salida));
        QCOMPARE(countRows(db, QStringLiteral("Lotes")), 1);
    }

    void mkdbCopiesAWholeCellarValueByValue()
    {
        QTemporaryDir dir;
        Database file;
        const QString ruta = newCellarFile(dir, file);
        QVERIFY(!ruta.isEmpty());
        QVERIFY(file.exec(QStringLiteral("UPDATE Operadores SET Nombre = 'Íñigo Peña' WHERE ID_OperadorCorvan = 3")));
        std::int64_t lote = 0, barrica = 0, retirado = 0;
        QVERIFY(insertLote(file, QStringLiteral("O'HIGGINS1"), -32768, lote));
        QVERIFY(insertLote(file, QStringLiteral("VIEJO"), 3, retirado));
        QVERIFY(retireLote(file, retirado));
        QVERIFY(insertLote(file, QStringLiteral("VIEJO"), 4, retirado));
        QVERIFY(insertBarrica(file, QStringLiteral("Bárrica ñ"), barrica));
        QVERIFY(insertEquipo(file, QStringLiteral("1234-56"), barrica));
        QVERIFY(insertEquipo(file, QStringLiteral("1234-56"), barrica)); // a duplicate identity copies too
        {
            Transaction tx(file);
            const std::int64_t d = addDownload(file, QStringLiteral("1234-56"), dt("2024-05-01 08:00:00"));
            InsercionAplicaciones filas(file);
            const TablaDetalle tablas[] = {TablaDetalle::Dosis, TablaDetalle::Lotes, TablaDetalle::Individual};
            for (int i = 0; i < 100000; ++i) {
                const TablaDetalle t = tablas[i % 3];
                const QDateTime f = dt("2024-04-01 00:00:00").addSecs(i * 37);
                Aplicacion a;
                a.tabla = t;
                a.idDescarga = d;
                a.dosis = float(i) / 7.0f;
                a.idOp = std::uint8_t(i % 256);
                a.fecha = f;
                a.modo = std::uint8_t(1 + i % 3);
                a.codigo = t == TablaDetalle::Dosis ? QString() : QStringLiteral("C'%1ñ").arg(i % 97);
                QVERIFY(filas.insertar(a));
            }
            QVERIFY(file.exec(QStringLiteral("UPDATE Descargas SET OcupacionMaxima = 812, DesfaseReloj = -7260, "
                                             "PC = 'bodega-pc2', UsuarioPC = 'María' WHERE ID = %1").arg(d)));
            QVERIFY(file.exec(QStringLiteral("INSERT INTO Descargas (ID_Equipo, Fecha) VALUES (1, '2024-05-02 09:00:00')")));
            QVERIFY(file.exec(QStringLiteral("INSERT INTO TablasGuardadas (ID_Equipo, Fecha, Motivo, Modo, Tablas) "
                                             "VALUES (1, '2024-05-01 07:59:00', 1, 2, 'tablas ñ'), "
                                             "(2, '2024-05-01 08:30:00', 2, NULL, 'otras')")));
            QVERIFY(tx.commit());
        }
        file.close();

        const QString conexion = m_server.newDatabase();
        QString salida;
        QVERIFY2(mkdb({QStringLiteral("--copiar"), ruta, conexion}, &salida) == 0, qPrintable(salida));
        QVERIFY2(salida.contains(QLatin1String("Lotes: 3")), qPrintable(salida));
        QVERIFY2(salida.contains(QLatin1String("DetalleDosis: 33334")), qPrintable(salida));

        Database origen, copia;
        QVERIFY(openCellar(origen, ruta, defaultKey()));
        QVERIFY2(openServerCellar(copia, conexion, {}), qPrintable(copia.lastError().toString()));
        struct Tabla
        {
            const char* select;
            QList<char> kinds;
        };
        const Tabla tablas[] = {
            {"SELECT ID, Propietario, Usuario FROM DatosPropietario ORDER BY ID", {'i', 't', 't'}},
            {"SELECT ID_OperadorCorvan, Nombre FROM Operadores ORDER BY ID_OperadorCorvan", {'i', 't'}},
            {"SELECT ID, Lote, Tamano, Borrado FROM Lotes ORDER BY ID", {'i', 't', 'i', 'i'}},
            {"SELECT ID, Barrica, Lote, Borrado FROM Barricas ORDER BY ID", {'i', 't', 'i', 'i'}},
            {"SELECT ID, SerieCorvan FROM Equipos ORDER BY ID", {'i', 't'}},
            {"SELECT ID, ID_Equipo, Fecha, OcupacionMaxima, DesfaseReloj, PC, UsuarioPC FROM Descargas ORDER BY ID",
             {'i', 'i', 'd', 'i', 'i', 't', 't'}},
            {"SELECT ID, ID_Equipo, Fecha, Motivo, Modo, Tablas FROM TablasGuardadas ORDER BY ID",
             {'i', 'i', 'd', 'i', 'i', 't'}},
            {"SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo FROM DetalleDosis ORDER BY rowid", {'i', 'f', 'i', 'd', 'i'}},
            {"SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Lote FROM DetalleLotes ORDER BY rowid", {'i', 'f', 'i', 'd', 'i', 't'}},
            {"SELECT ID_Descarga, Dosis, ID_Op, Fecha, Modo, Identificador FROM DetalleIndividual ORDER BY rowid",
             {'i', 'f', 'i', 'd', 'i', 't'}},
        };
        for (const Tabla& t : tablas) {
            const QStringList a = rowsOf(origen, QString::fromLatin1(t.select), t.kinds);
            const QStringList b = rowsOf(copia, QString::fromLatin1(t.select), t.kinds);
            QVERIFY(!a.isEmpty());
            QCOMPARE(b.size(), a.size());
            for (int i = 0; i < a.size(); ++i)
                QVERIFY2(a[i] == b[i], qPrintable(QString::fromLatin1(t.select) + ": " + a[i] + " / " + b[i]));
        }
        QCOMPARE(scalar(copia, QStringLiteral("SELECT Nombre FROM Operadores WHERE ID_OperadorCorvan = 2")), QString());
        // Keys drawn after the copy come after the copied ones; the unique live codes hold.
        std::int64_t nuevo = 0;
        QVERIFY2(insertLote(copia, QStringLiteral("NUEVO"), 1, nuevo), qPrintable(copia.lastError().toString()));
        QCOMPARE(nuevo, std::int64_t(4));
        QVERIFY(!insertLote(copia, QStringLiteral("VIEJO"), 1, nuevo));
        QCOMPARE(copia.lastError().number, SQLITE_CONSTRAINT);
        QVERIFY(insertAplicacion(copia, aplicacion(TablaDetalle::Dosis, 1, 9.0f, 1, "2024-06-01 00:00:00", 1)));
        QCOMPARE(scalar(copia, QStringLiteral("SELECT max(rowid) FROM DetalleDosis")), QStringLiteral("33335"));

        // A database that has a cellar already is refused and left as it was.
        QVERIFY(mkdb({QStringLiteral("--copiar"), ruta, conexion}, &salida) != 0);
        QVERIFY2(salida.contains(QStringLiteral("ya tiene las tablas de una bodega de Corvan")), qPrintable(salida));
        QCOMPARE(countRows(copia, QStringLiteral("Lotes")), 4);
    }

    // A cellar file of an earlier version is updated, after a copy of it, as the program
    // updates it, and then copied whole.
    void mkdbUpdatesAnOlderFileBeforeCopyingIt()
    {
        QTemporaryDir dir;
        Database file;
        const QString ruta = newCellarFile(dir, file);
        QVERIFY(!ruta.isEmpty());
        QVERIFY(addDownload(file, QStringLiteral("1234-56"), dt("2024-05-01 08:00:00")) > 0);
        QVERIFY(bajarAVersion(file, 2));
        file.close();

        const QString conexion = m_server.newDatabase();
        QString salida;
        QVERIFY2(mkdb({QStringLiteral("--copiar"), ruta, conexion}, &salida) == 0, qPrintable(salida));
        QVERIFY(openCellar(file, ruta, defaultKey()));
        QCOMPARE(scalar(file, QStringLiteral("PRAGMA user_version")), QString::number(kSchemaVersion));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("copias"))).entryList({QStringLiteral("*.db")}).size(), 1);
        Database copia;
        QVERIFY2(openServerCellar(copia, conexion, {}), qPrintable(copia.lastError().toString()));
        QCOMPARE(scalar(copia, QStringLiteral("SELECT Fecha::text || '|' || (PC IS NULL)::int FROM Descargas")),
                 QStringLiteral("2024-05-01 08:00:00|1"));
    }

private:
    // A cellar file whatever engine the run is on.
    static QString newCellarFile(const QTemporaryDir& dir, Database& db)
    {
        // The folder belongs to the caller and must outlive the open database. An empty string
        // means the file could not be made.
        const QString path = dir.filePath(QStringLiteral("Corvan.db"));
        return createCellar(db, path, defaultKey()) ? path : QString();
    }

    // Built with the test object, before initTestCase, and destroyed after the last test.
    TestServer m_server;
};

QTEST_GUILESS_MAIN(TestServidor)
#include "tst_db_servidor.moc"
