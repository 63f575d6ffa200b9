// SPDX-License-Identifier: GPL-3.0-or-later
// The PCs' roles under docs/servidor-permisos.sql, applied as psql would apply it: each PC's
// own login in the group, the program's reads and writes allowed, and refused what the grants
// can refuse (temporary tables, the version row, deleting, ending another PC's session). A table
// lock the grants cannot refuse ends in the statement's time-out.
#include "CellarFixture.h"
#include "TestServer.h"

#include "db/ConsultasServidor.h"

#include "db/ConsultasProgramacion.h"
#include "db/ConsultasTablasGuardadas.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

using namespace corvan::db;
using namespace corvan::testing;

namespace {

const QString kGrupo = QStringLiteral("bodega_puestos");
const QString kClave = QStringLiteral("clave-del-puesto");

// The permissions file with its psql variable grupo set, as psql -v grupo=... reads it.
QString permisos()
{
    QFile archivo(QStringLiteral(CORVAN_PERMISOS_SQL));
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(archivo.readAll())
        .replace(QStringLiteral(":'grupo'"), QLatin1Char('\'') + kGrupo + QLatin1Char('\''))
        .replace(QStringLiteral(":\"grupo\""), QLatin1Char('"') + kGrupo + QLatin1Char('"'));
}

} // namespace

class TestPermisos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.isRunning(), qPrintable(m_server.error()));
        m_base = TestServer::databaseOf(m_server.newCellar());
        const QString sql = permisos();
        QVERIFY(!sql.isEmpty());
        QVERIFY2(m_server.exec(QStringLiteral("postgres"),
                               QStringLiteral("CREATE ROLE %1 NOLOGIN;"
                                              "CREATE ROLE puesto1 LOGIN PASSWORD '%2' IN ROLE %1;"
                                              "CREATE ROLE puesto2 LOGIN PASSWORD '%2' IN ROLE %1")
                                   .arg(kGrupo, kClave)),
                 qPrintable(m_server.error()));
        QVERIFY2(m_server.exec(m_base, sql), qPrintable(m_server.error()));
    }

    // Each PC opens the cellar under its own login and makes the program's writes.
    void theProgramsWritesAreAllowed()
    {
        Database db;
        QVERIFY2(openServerCellar(db, m_server.connectionAs(m_base, QStringLiteral("puesto1")), kClave),
                 qPrintable(db.lastError().toString()));
        std::int64_t id = 0;
        QVERIFY2(insertLote(db, QStringLiteral("P1"), 3, id), qPrintable(db.lastError().toString()));
        QVERIFY2(retireLote(db, id), qPrintable(db.lastError().toString()));
        QVERIFY2(guardarPropietario(db, QStringLiteral("Bodega Norte"), QStringLiteral("luis")),
                 qPrintable(db.lastError().toString()));
        std::optional<Propietario> propietario;
        QVERIFY(readPropietario(db, propietario));
        QCOMPARE(propietario->propietario, QStringLiteral("Bodega Norte"));
        // A download and its mark until its device's log is cleared.
        std::int64_t equipo = 0, descarga = 0;
        QVERIFY2(insertEquipo(db, QStringLiteral("1234-56"), equipo), qPrintable(db.lastError().toString()));
        QVERIFY2(insertDescarga(db, equipo, QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC), QUuid::createUuid(),
                                descarga),
                 qPrintable(db.lastError().toString()));
        QVERIFY2(insertDescargaSinBorrar(db, descarga), qPrintable(db.lastError().toString()));
        QList<std::int64_t> marcadas;
        QVERIFY(readDescargasSinBorrar(db, equipo, marcadas));
        QCOMPARE(marcadas, QList<std::int64_t>{descarga});
        QVERIFY2(deleteDescargasSinBorrar(db, equipo), qPrintable(db.lastError().toString()));
        // Tables kept before a write, of a device never downloaded: the oldest go as new ones come.
        TablasGuardadas tablas;
        tablas.tablas = QStringLiteral("{}");
        for (int i = 0; i <= kTablasGuardadasPorEquipo; ++i) {
            tablas.fecha = QDateTime(QDate(2026, 12, 2), QTime(9, i), Qt::UTC);
            QVERIFY2(guardarTablas(db, QStringLiteral("6543-21"), tablas, id), qPrintable(db.lastError().toString()));
        }
        QList<TablasGuardadas> guardadas;
        QVERIFY(readTablasGuardadas(db, QStringLiteral("6543-21"), guardadas));
        QCOMPARE(guardadas.size(), kTablasGuardadasPorEquipo);
        QCOMPARE(guardadas.first().id, id);
    }

    // A cellar of the previous version with the grants of its day, updated by the administrator:
    // the file run again gives the group the new table, and changes nothing else.
    void theFileRunAgainAfterAnUpdateGrantsTheNewTables()
    {
        const QString conexion = m_server.newCellar();
        const QString base = TestServer::databaseOf(conexion);
        {
            Database admin;
            QVERIFY(admin.openServer(conexion, {}));
            QVERIFY(bajarAVersion(admin, 2));
        }
        QString deEntonces = permisos();
        deEntonces.remove(QRegularExpression(QStringLiteral("GRANT [A-Z, ]+ ON TablasGuardadas TO [^;]+;")));
        QVERIFY(deEntonces != permisos());
        QVERIFY2(m_server.exec(base, deEntonces), qPrintable(m_server.error()));
        {
            Database admin;
            QVERIFY(admin.openServer(conexion, {}));
            QVERIFY2(updateSchema(admin), qPrintable(admin.lastError().toString()));
        }
        const auto guardarComoPuesto = [&] {
            Database db;
            if (!openServerCellar(db, m_server.connectionAs(base, QStringLiteral("puesto2")), kClave))
                return false;
            TablasGuardadas tablas;
            tablas.tablas = QStringLiteral("{}");
            tablas.fecha = QDateTime(QDate(2026, 12, 3), QTime(9, 0), Qt::UTC);
            std::int64_t id = 0;
            return guardarTablas(db, QStringLiteral("6543-21"), tablas, id);
        };
        QVERIFY(!guardarComoPuesto());
        QVERIFY2(m_server.exec(base, permisos()), qPrintable(m_server.error()));
        QVERIFY(guardarComoPuesto());
        // The version row stays out of the PCs' reach.
        Database db;
        QVERIFY(openServerCellar(db, m_server.connectionAs(base, QStringLiteral("puesto2")), kClave));
        QVERIFY(db.exec(QStringLiteral("UPDATE DatosPropietario SET Usuario = '9' WHERE ID = 0")));
        QCOMPARE(scalar(db, QStringLiteral("SELECT Usuario FROM DatosPropietario WHERE ID = 0")),
                 QString::number(kSchemaVersion));
    }

    void whatTheGrantsRefuse_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a temporary table") << "CREATE TEMP TABLE t (x integer)";
        QTest::newRow("deleting a row") << "DELETE FROM Lotes";
        QTest::newRow("rewriting a stored application") << "UPDATE DetalleDosis SET Dosis = 0";
        QTest::newRow("rewriting kept tables") << "UPDATE TablasGuardadas SET Tablas = ''";
        QTest::newRow("a table of its own") << "CREATE TABLE t (x integer)";
    }
    void whatTheGrantsRefuse()
    {
        QFETCH(QString, sql);
        Database db;
        QVERIFY(db.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto1")), kClave));
        QVERIFY(!db.exec(sql));
        QCOMPARE(db.lastError().sqlState, QStringLiteral("42501"));
        QCOMPARE(db.lastError().number, SQLITE_PERM);
    }

    // The version row is not written, so every PC still opens the cellar.
    void theVersionRowIsNotWritten()
    {
        Database db;
        QVERIFY(db.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto1")), kClave));
        Statement st = db.prepare(QStringLiteral("UPDATE DatosPropietario SET Usuario = '9' WHERE ID = 0"));
        QVERIFY(st.isValid());
        if (st.run())
            QCOMPARE(db.changes(), 0);
        QVERIFY(!db.exec(QStringLiteral("INSERT INTO DatosPropietario (ID, Propietario, Usuario) VALUES (0, 'x', '9')")));
        QCOMPARE(db.lastError().sqlState, QStringLiteral("42501"));
        Database otra;
        QVERIFY2(openServerCellar(otra, m_server.connectionAs(m_base, QStringLiteral("puesto2")), kClave),
                 qPrintable(otra.lastError().toString()));
    }

    // One PC cannot end another's session: each has a login of its own.
    void onePcCannotEndAnothersSession()
    {
        Database uno;
        Database otro;
        QVERIFY(uno.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto1")), kClave));
        QVERIFY(otro.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto2")), kClave));
        const QString pid = scalar(otro, QStringLiteral("SELECT pg_backend_pid()"));
        QVERIFY(!pid.isEmpty());
        QVERIFY(!uno.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)));
        QCOMPARE(uno.lastError().sqlState, QStringLiteral("42501"));
        QCOMPARE(scalar(otro, QStringLiteral("SELECT 1")), QStringLiteral("1"));
    }

    // A PC that locks a whole table (which the UPDATE grant allows) stalls the others only until
    // their statements' time-out, which ends in a box.
    void aTableLockEndsInTheStatementsTimeOut()
    {
        Database bloquea;
        QVERIFY(bloquea.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto2")), kClave));
        Transaction tx(bloquea);
        QVERIFY(bloquea.exec(QStringLiteral("LOCK TABLE Lotes IN ACCESS EXCLUSIVE MODE")));

        Database db;
        QVERIFY(db.openServer(m_server.connectionAs(m_base, QStringLiteral("puesto1")), kClave, 2));
        QVERIFY(!db.exec(QStringLiteral("SELECT count(*) FROM Lotes")));
        QCOMPARE(db.lastError().sqlState, QStringLiteral("57014"));
    }

private:
    TestServer m_server;
    QString m_base;
};

QTEST_GUILESS_MAIN(TestPermisos)
#include "tst_db_permisos.moc"
