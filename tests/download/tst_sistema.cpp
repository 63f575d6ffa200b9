// SPDX-License-Identifier: GPL-3.0-or-later
// The whole system: the download window, the library with its real serial component and
// framing, and corvan-sim on a pseudo-terminal, over an encrypted cellar. A log in all 13 pairs
// goes into the cellar value by value and is cleared; a link failure, and the window's process
// killed inside its import, both leave nothing of that download and the device's log whole.
#include "CellarFixture.h"
#include "PruebaDescarga.h"

#include "download/Descarga.h"

#include "SimProcess.h"
#include "progress/CorvanCommForm.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

using namespace corvan;
using namespace corvan::download;
using namespace corvan::testing;

namespace {

const QString kIdentidad = QStringLiteral("4711-08");

// The child process of the kill test: the download window itself, held inside its import at
// the chosen statement until the parent kills it.
const char kHijoBase[] = "CORVAN_PRUEBA_HIJO_BASE";
const char kHijoRetenerEn[] = "CORVAN_PRUEBA_HIJO_RETENER_EN";   // "fila N" or "commit"
// What the child writes on its standard output once it is held: rows stored, inside a transaction.
const char kHijoRetenido[] = "retenido";

// One record as the scenario file writes it, with the row it must become.
struct Registro
{
    int op, alm;
    QString dosis;
    int operador;   // 1-16
    QString hora;
    QString codigo;
};

QString dosisTexto(int op, int valor)
{
    return op == 3 ? QString::asprintf("%03d", valor) : QString::asprintf("%02d.%d", valor / 10, valor % 10);
}

// Records in all 13 pairs: more than 255 in one pair and more than 101 in another, codes with
// an apostrophe and with accented characters of the device's code page, vat doses of three
// digits, a barrel dose of 12.5, midnight and the last second of a year.
QList<Registro> registrosDelEscenario()
{
    QList<Registro> out;
    const QDateTime base = momento(2012, 10, 5, 7, 30, 0);
    const QStringList codigos = {QStringLiteral("O'HIGGINS1"), QStringLiteral("AÑADA'09"),
                                 QStringLiteral("CUBA Café"), QStringLiteral("ÀÉÍÓÚüç€Ÿ"),
                                 QStringLiteral("0000000042"), QStringLiteral("0000LOTE01")};
    const auto cuantos = [](int op, int alm) {
        if (op == 1 && alm == 1) return 300;
        if (op == 2 && alm == 3) return 130;
        if (op == 3 && alm == 2) return 12;
        return 3 + op + alm;
    };
    for (int op = 1; op <= 5; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            if (!sim::isLogPair(op, alm))
                continue;
            for (int i = 0; i < cuantos(op, alm); ++i) {
                Registro r;
                r.op = op;
                r.alm = alm;
                r.dosis = dosisTexto(op, (37 * i + 11 * op + alm) % 256);
                r.operador = 1 + (i + op) % 16;
                r.hora = base.addSecs(3600 * op + 97 * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (alm != 1)
                    r.codigo = alm == 3 && i % 2 ? QString::number(i).rightJustified(10, QLatin1Char('0'))
                                                 : codigos[(i + op) % codigos.size()];
                out << r;
            }
        }
    }
    // The values a cellar must get through unchanged, in the first records of their pairs.
    for (Registro& r : out) {
        if (r.op == 1 && r.alm == 1 && r.hora == base.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) {
            r.dosis = QStringLiteral("12.5");
            r.hora = QStringLiteral("2012-01-01 00:00:00");
        }
        if (r.op == 2 && r.alm == 1 && r.hora == base.addSecs(7200).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            r.hora = QStringLiteral("2011-12-31 23:59:59");
        if (r.op == 3 && r.alm == 3 && r.hora == base.addSecs(10800).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            r.dosis = QStringLiteral("180");
    }
    return out;
}

QByteArray escenario(const QList<Registro>& registros, const QJsonArray& fallos = {})
{
    QJsonObject log;
    for (const Registro& r : registros) {
        const QString par = QStringLiteral("%1,%2").arg(r.op).arg(r.alm);
        QJsonObject o{{QStringLiteral("dose"), r.dosis}, {QStringLiteral("operator"), r.operador},
                      {QStringLiteral("time"), r.hora}};
        if (r.alm != 1)
            o.insert(QStringLiteral("code"), r.codigo);
        QJsonArray lista = log.value(par).toArray();
        lista.append(o);
        log.insert(par, lista);
    }
    QJsonObject raiz{{QStringLiteral("identity"), kIdentidad},
                     {QStringLiteral("clockRuns"), false},
                     {QStringLiteral("gasLog"), log}};
    if (!fallos.isEmpty())
        raiz.insert(QStringLiteral("faults"), fallos);
    return QJsonDocument(raiz).toJson();
}

// The rows a download of these records must leave, in the window's order.
QList<db::Aplicacion> filasDe(const QList<Registro>& registros, std::int64_t idDescarga)
{
    QList<db::Aplicacion> out;
    for (int alm = 1; alm <= 3; ++alm) {
        for (int op = 1; op <= 3; ++op) {
            for (const Registro& r : registros) {
                if (r.op != op || r.alm != alm)
                    continue;
                db::Aplicacion a;
                a.tabla = *db::tablaParaModoAlmacenamiento(alm);
                a.idDescarga = idDescarga;
                const int valor = QString(r.dosis).remove(QLatin1Char('.')).toInt();
                a.dosis = op == 3 ? float(valor) : float(valor) / 10.0f;
                a.idOp = std::uint8_t(r.operador);
                a.fecha = testing::dt(r.hora.toLatin1().constData());
                a.modo = std::uint8_t(op);
                // The device keeps ten characters, blank-padded.
                a.codigo = alm == 1 ? QString() : r.codigo.leftJustified(10, QLatin1Char(' '));
                out << a;
            }
        }
    }
    return out;
}

QStringList resumenDe(const QList<Registro>& registros)
{
    QStringList r = {"Modos/Formas", "Dosis", "Lotes", "Barricas", "Barrica Llena", "", "", "",
                     "Barrica Vacia", "", "", "", "Cuba", "", "", ""};
    for (int op = 1; op <= 3; ++op) {
        for (int alm = 1; alm <= 3; ++alm) {
            int n = 0;
            for (const Registro& x : registros)
                n += x.op == op && x.alm == alm;
            r[4 * op + alm] = QString::number(n);
        }
    }
    return r;
}

int filasDeAplicaciones(db::Database& d)
{
    using testing::countRows;
    return countRows(d, QStringLiteral("DetalleDosis")) + countRows(d, QStringLiteral("DetalleLotes"))
        + countRows(d, QStringLiteral("DetalleIndividual"));
}


// The child: the real download window on the simulator's port. Before the statement named in
// kHijoRetenerEn runs, it tells the parent how far the import got and waits to be killed. Its
// standard input closing instead means the parent is gone, and it ends.
int hijo()
{
    CorvanCommForm::setClearingPause(1);
    CorvanComm corvan;
    db::Database baseDatos;
    if (!testing::openTestCellar(baseDatos, qEnvironmentVariable(kHijoBase))) {
        std::fprintf(stderr, "child: %s\n", qPrintable(baseDatos.lastError().toString()));
        return 2;
    }
    const QString retenerEn = qEnvironmentVariable(kHijoRetenerEn);
    const int filaObjetivo = retenerEn.startsWith(QLatin1String("fila "))
        ? retenerEn.mid(5).toInt() : -1;
    int filas = 0;
    baseDatos.watchSteps([&](std::int64_t, const QString& sql) {
        const bool esFila = testing::esFilaDeAplicacion(sql);
        const bool aqui = esFila ? filas + 1 == filaObjetivo
                                 : sql == QLatin1String("COMMIT") && retenerEn == QLatin1String("commit");
        if (esFila)
            ++filas;
        if (!aqui)
            return;
        std::printf("%s %d %d\n", kHijoRetenido, filas - int(esFila), int(baseDatos.inTransaction()));
        std::fflush(stdout);
        std::fgetc(stdin);
        std::fprintf(stderr, "child: the parent went away without killing it\n");
        std::_Exit(3);
    });

    Vigilante v;   // answers the new device's notice as a user would
    Descarga::abrir(nullptr, corvan, baseDatos);
    std::fprintf(stderr, "child: the window finished without reaching %s\n", qPrintable(retenerEn));
    return 3;
}

} // namespace

class TestSistema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        CorvanCommForm::setClearingPause(1);
    }

    void init()
    {
        m_ajustes = std::make_unique<testing::IsolatedSettings>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<db::Database>();
        m_ruta = testing::newCellar(*m_dir, *m_db);
        QVERIFY(!m_ruta.isEmpty());
        m_sim = std::make_unique<testing::SimProcess>();
    }
    void cleanup()
    {
        m_sim.reset();
        m_db.reset();
        m_dir.reset();
        m_ajustes.reset();
    }

    void aFullLogIsStoredAndCleared()
    {
        const auto registros = registrosDelEscenario();
        QVERIFY2(m_sim->start(escenario(registros)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        CorvanComm corvan;

        {
            Vigilante v;
            Descarga::abrir(nullptr, corvan, *m_db);
            QCOMPARE(v.cajas.texts().size(), 1);   // the new device's notice
            QCOMPARE(v.cajas.seen()[0].icon, QMessageBox::Information);
            QCOMPARE(v.resumen, resumenDe(registros));
        }
        QCOMPARE(ultimaDescarga(*m_db), 1);
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(filasDe(registros, 1)));
        QCOMPARE(filasDeAplicaciones(*m_db), int(filasDe(registros, 1).size()));
        QCOMPARE(testing::scalar(*m_db, QStringLiteral("SELECT SerieCorvan FROM Equipos")), kIdentidad);
        // The values the scenario was made to carry, each where it belongs.
        const auto cuenta = [&](const char* sql) { return testing::scalar(*m_db, QString::fromUtf8(sql)); };
        QCOMPARE(cuenta("SELECT count(*) FROM DetalleDosis WHERE Modo = 1 AND Dosis = 12.5 "
                        "AND Fecha = '2012-01-01 00:00:00'"), QStringLiteral("1"));
        QCOMPARE(cuenta("SELECT count(*) FROM DetalleDosis WHERE Modo = 2 AND Fecha = '2011-12-31 23:59:59'"),
                 QStringLiteral("1"));
        QCOMPARE(cuenta("SELECT count(*) > 0 FROM DetalleIndividual WHERE Modo = 3 AND Dosis = 180"),
                 QStringLiteral("1"));
        QCOMPARE(cuenta("SELECT count(*) > 0 FROM DetalleLotes WHERE Lote = 'O''HIGGINS1'"), QStringLiteral("1"));
        QCOMPARE(cuenta("SELECT count(*) > 0 FROM DetalleLotes WHERE Lote = 'AÑADA''09  '"), QStringLiteral("1"));
        QCOMPARE(cuenta("SELECT count(*) > 0 FROM DetalleIndividual WHERE Identificador = 'ÀÉÍÓÚüç€Ÿ '"),
                 QStringLiteral("1"));

        // The device's log is empty now: a second download brings a download and nothing else.
        {
            Vigilante v;
            Descarga::abrir(nullptr, corvan, *m_db);
            QCOMPARE(v.cajas.texts(), QStringList());
            QCOMPARE(v.resumen, resumenDe({}));
        }
        for (int op = 1; op <= 5; ++op)
            for (int alm = 1; alm <= 3; ++alm)
                QCOMPARE(corvan.GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm)), 0);
        QCOMPARE(ultimaDescarga(*m_db), 2);
        QCOMPARE(filasGuardadas(*m_db, 2).size(), 0);
        QCOMPARE(filasDeAplicaciones(*m_db), int(filasDe(registros, 1).size()));
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 1);
    }

    // The device garbles the answers to record k of a pair: the library gives up, nothing is
    // stored or cleared, and the next download, the fault spent, brings the whole log.
    void aLinkFailureAtARecordKeepsTheLog_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("alm");
        QTest::addColumn<int>("registro");
        QTest::newRow("past record 255 of a pair") << 1 << 1 << 280;
        QTest::newRow("a mode the cellar does not keep") << 4 << 3 << 2;
    }
    void aLinkFailureAtARecordKeepsTheLog()
    {
        QFETCH(int, op);
        QFETCH(int, alm);
        QFETCH(int, registro);
        const auto registros = registrosDelEscenario();
        // Three tries of the record, each answered with the wrong code.
        const QJsonArray fallos{QJsonObject{{QStringLiteral("kind"), QStringLiteral("wrongCode")},
                                            {QStringLiteral("command"), 41},
                                            {QStringLiteral("mode"), op},
                                            {QStringLiteral("storage"), alm},
                                            {QStringLiteral("record"), registro},
                                            {QStringLiteral("times"), 3}}};
        QVERIFY2(m_sim->start(escenario(registros, fallos)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        CorvanComm corvan;

        {
            Vigilante v;
            Descarga::abrir(nullptr, corvan, *m_db);
            // A new device: its notice comes before the log is read, then the failure.
            QCOMPARE(v.cajas.texts().size(), 2);
            QVERIFY(v.cajas.texts().first().contains(QStringLiteral("no está registrado")));
            QCOMPARE(v.cajas.texts().last(), QStringLiteral("Error durante la descarga. Error en los datos recibidos."));
            QCOMPARE(v.resumenesVistos, 0);
        }
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 0);

        {
            Vigilante v;
            Descarga::abrir(nullptr, corvan, *m_db);
            QCOMPARE(v.resumen, resumenDe(registros));
        }
        QCOMPARE(describir(filasGuardadas(*m_db, 1)), describir(filasDe(registros, 1)));
    }

    // A process killed inside the window's import transaction leaves no row of its download once
    // the cellar is opened again, and the device, never cleared, still gives its whole log.
    void aProcessKilledDuringTheImportLeavesNothing_data()
    {
        QTest::addColumn<bool>("enElCommit");   // false: held before the middle application row
        QTest::newRow("in the middle of the rows") << false;
        QTest::newRow("right before the commit") << true;
    }
    void aProcessKilledDuringTheImportLeavesNothing()
    {
        QFETCH(bool, enElCommit);
        const auto registros = registrosDelEscenario();
        const int filas = testing::sentenciasDeFilas(filasDe(registros, 1));
        const int guardadas = enElCommit ? filas : filas / 2;
        QVERIFY2(m_sim->start(escenario(registros)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        m_db->close();

        QProcess proceso;
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QString::fromLatin1(kHijoBase), m_ruta);
        entorno.insert(QString::fromLatin1(kHijoRetenerEn),
                       enElCommit ? QStringLiteral("commit") : QStringLiteral("fila %1").arg(guardadas + 1));
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        proceso.setProcessEnvironment(entorno);
        proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(proceso.waitForStarted(10000));

        // The child says where it is held; it is killed there, while its transaction is open.
        while (!proceso.canReadLine() && proceso.waitForReadyRead(60000)) {
        }
        const QByteArray linea = proceso.readLine().trimmed();
        QCOMPARE(linea, QByteArray(kHijoRetenido) + ' ' + QByteArray::number(guardadas) + " 1");
        proceso.kill();   // SIGKILL
        QVERIFY(proceso.waitForFinished(10000));
        QCOMPARE(proceso.exitStatus(), QProcess::CrashExit);
        QVERIFY(m_sim->running());

        QVERIFY2(testing::openTestCellar(*m_db, m_ruta), qPrintable(m_db->lastError().toString()));
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Equipos")), 0);
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 0);
        QCOMPARE(filasDeAplicaciones(*m_db), 0);

        CorvanComm corvan;
        {
            Vigilante v;
            Descarga::abrir(nullptr, corvan, *m_db);
            QCOMPARE(v.resumen, resumenDe(registros));
        }
        QCOMPARE(testing::countRows(*m_db, QStringLiteral("Descargas")), 1);
        QCOMPARE(describir(filasGuardadas(*m_db, ultimaDescarga(*m_db))),
                 describir(filasDe(registros, ultimaDescarga(*m_db))));
    }

private:
    std::unique_ptr<testing::IsolatedSettings> m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<db::Database> m_db;
    QString m_ruta;
    std::unique_ptr<testing::SimProcess> m_sim;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kHijoBase))
        return hijo();
    TestSistema prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}

#include "tst_sistema.moc"
