// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-descarga against corvan-sim on a pseudo-terminal: each exit status, the summary and its
// JSON, a device with an empty log, and the program's lock. The tool's run is called inside this
// process with a short clearing pause; one test runs the installed program itself, with the
// device's real pause.
#include "CellarFixture.h"
#include "Herramienta.h"
#include "IsolatedSettings.h"
#include "SimProcess.h"
#include "TestServer.h"

#include "backup/Copias.h"
#include "backup/CopiasPropias.h"
#include "db/ConsultasServidor.h"
#include "cli/descarga/HerramientaDescarga.h"
#include "class/LibraryState.h"
#include "progress/CorvanCommForm.h"
#include "ajustes/Ajustes.h"
#include "shell/Bloqueo.h"

#include "exchange/LinkSettings.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <QSysInfo>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using namespace corvan;

namespace {

// Given to the simulated device and expected back in the summaries, which show it in this form,
// with the dash.
const QString kIdentidad = QStringLiteral("4711-08");

using Salida = testing::SalidaHerramienta;

// The tool's run in this process, its two streams captured; with `terminal`, as when a person
// watches standard error.
Salida ejecutar(const QStringList& argumentos = {}, bool terminal = false)
{
    Salida s;
    cli::Salidas salidas{[&s](const QString& texto) { s.salida += texto; },
                         [&s](const QString& texto) { s.error += texto; }, terminal};
    s.estado = cli::ejecutarDescarga(argumentos, salidas);
    return s;
}

// The program as a scheduled job runs it.
Salida ejecutarPrograma(const QStringList& argumentos = {})
{
    return testing::ejecutarHerramienta(QStringLiteral("corvan-descarga"), argumentos);
}

// Builds one log record in the simulator's JSON. Without a codigo the "code" field is left out
// altogether rather than written empty.
QJsonObject registro(const char* dosis, int operador, const char* hora, const char* codigo = nullptr)
{
    QJsonObject r{{QStringLiteral("dose"), QString::fromLatin1(dosis)},
                  {QStringLiteral("operator"), operador},
                  {QStringLiteral("time"), QString::fromLatin1(hora)}};
    // Read as UTF-8, unlike the plain ASCII fields above, because the codes hold letters such as Ñ
    // and é.
    if (codigo)
        r.insert(QStringLiteral("code"), QString::fromUtf8(codigo));
    return r;
}

// Four records in pairs (1,1), (1,2) and (3,3), and one in (4,1), which the cellar does not keep.
QByteArray escenario(bool conRegistros, const QJsonArray& fallos = {})
{
    // The keys are "operation,storage" pairs. With conRegistros false the object stays empty, and
    // the device is there but has nothing to download.
    QJsonObject log;
    if (conRegistros) {
        log.insert(QStringLiteral("1,1"), QJsonArray{registro("12.5", 1, "2012-10-05 07:30:00"),
                                                     registro("10.0", 2, "2012-10-05 07:31:00")});
        log.insert(QStringLiteral("1,2"), QJsonArray{registro("08.0", 3, "2012-10-05 07:32:00", "AÑADA'09")});
        // Mode 3 notes doses as whole numbers, "180", where mode 1 uses tenths, "12.5". The record
        // also carries operator 16, the last second of a year and an accented code.
        log.insert(QStringLiteral("3,3"), QJsonArray{registro("180", 16, "2012-12-31 23:59:59", "CUBA Café")});
        log.insert(QStringLiteral("4,1"), QJsonArray{registro("05.0", 1, "2012-10-05 08:00:00")});
    }
    QJsonObject raiz{{QStringLiteral("identity"), kIdentidad},
                     {QStringLiteral("clock"), QStringLiteral("2012-10-05 09:00:00")},
                     {QStringLiteral("gasLog"), log},
                     {QStringLiteral("faults"), fallos}};
    return QJsonDocument(raiz).toJson();
}

// A fault that strikes one command a single time; later uses of the command get a normal answer.
QJsonObject fallo(const char* tipo, int comando)
{
    return QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(tipo)},
                       {QStringLiteral("command"), comando},
                       {QStringLiteral("times"), 1}};
}

// The members every JSON summary has, whatever the outcome ("mensaje" only when there is one).
void comprobarMiembros(const QJsonObject& o)
{
    QStringList miembros = o.keys();
    miembros.removeOne(QStringLiteral("mensaje"));
    miembros.sort();
    QCOMPARE(miembros, (QStringList{QStringLiteral("borrado"), QStringLiteral("descargas"), QStringLiteral("desfaseReloj"),
                                    QStringLiteral("equipo"), QStringLiteral("equipoNuevo"),
                                    QStringLiteral("estado"), QStringLiteral("idDescarga"), QStringLiteral("ocupacion"),
                                    QStringLiteral("registros"), QStringLiteral("salida"), QStringLiteral("totales")}));
    QCOMPARE(o.value(QStringLiteral("totales")).toArray().size(), 9);
    QCOMPARE(o.value(QStringLiteral("ocupacion")).toArray().size(), 13);
}

// The JSON summary of a run, parsed.
QJsonObject json(const Salida& s)
{
    return QJsonDocument::fromJson(s.salida.toUtf8()).object();
}

// The "ocupacion" entry of one pair: its count and percentage, "registros/porcentaje".
QString ocupacionDe(const QJsonObject& o, int op, int alm)
{
    for (const QJsonValue& v : o.value(QStringLiteral("ocupacion")).toArray()) {
        const QJsonObject par = v.toObject();
        if (par.value(QStringLiteral("modoOperacion")).toInt() == op
            && par.value(QStringLiteral("modoAlmacenamiento")).toInt() == alm)
            return QStringLiteral("%1/%2")
                .arg(par.value(QStringLiteral("registros")).toInt())
                .arg(par.value(QStringLiteral("porcentaje")).toInt());
    }
    return {};
}

// Numbers of the commands the faults are tied to: 39 clears the device's log and 41 reads its
// records.
constexpr int kBorrarRegistro = 39;
constexpr int kLeerRegistro = 41;

} // namespace

class TstDescargaCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CorvanCommForm::setClearingPause(1); }

    void init()
    {
        m_ajustes = std::make_unique<testing::IsolatedSettings>();
        QVERIFY(m_ajustes->valid());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        {
            db::Database baseDatos;
            QVERIFY(!testing::newCellar(*m_dir, baseDatos).isEmpty());
        }
        ajustar(QLatin1String(corvan::ajustes::kCarpetaDatos), m_dir->path());
        m_sim = std::make_unique<testing::SimProcess>();
    }

    void cleanup()
    {
        // Undoes init() in reverse order, so the simulator has stopped before the folder and the
        // settings disappear.
        m_sim.reset();
        m_dir.reset();
        m_ajustes.reset();
    }

    // The installed program, with the device's real clearing pause: stored and cleared, the
    // summary names the device and the counts, a copy was made before the import, and a second
    // run finds the log empty and stores nothing more.
    void storesClearsAndThenFindsNothing()
    {
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutarPrograma();
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QVERIFY2(s.salida.contains(QStringLiteral("Equipo 4711-08 (nuevo, registrado): 4 registros guardados")),
                 qPrintable(s.salida));
        QVERIFY2(s.salida.contains(QStringLiteral("Cuba / Barricas: 1")), qPrintable(s.salida));
        QVERIFY2(s.salida.contains(QStringLiteral("Registro del equipo borrado.")), qPrintable(s.salida));
        // Standard error is no terminal here: no progress lines on it.
        QVERIFY2(!s.error.contains(QLatin1Char('\r')), qPrintable(s.error));
        QVERIFY2(!s.error.contains(QStringLiteral("Guardando")), qPrintable(s.error));
        QCOMPARE(contar(QStringLiteral("Descargas")), 1);
        QCOMPARE(contar(QStringLiteral("DetalleDosis")), 2);
        QCOMPARE(contar(QStringLiteral("DetalleLotes")), 1);
        QCOMPARE(contar(QStringLiteral("DetalleIndividual")), 1);
        QCOMPARE(backup::listarCopias(m_dir->filePath(QStringLiteral("copias/"))).size(), 1);

        const Salida otra = ejecutarPrograma();
        QVERIFY2(otra.estado == 0, qPrintable(otra.error));
        QVERIFY2(otra.salida.contains(QStringLiteral("nada que descargar")), qPrintable(otra.salida));
        QCOMPARE(contar(QStringLiteral("Descargas")), 1);
        QCOMPARE(backup::listarCopias(m_dir->filePath(QStringLiteral("copias/"))).size(), 1);
    }

    // Watched on a terminal, the run shows the library's own progress, told to its observer:
    // the pairs and records as they come, the clearing's wait. No window is made for it.
    void terminalShowsTheLibrarysProgress()
    {
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar({}, true);
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("Descargando el registro del equipo: 1 de 13 pares; par 2: 1 de 1 registros")),
                 qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("par 9: 1 de 1 registros")), qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("13 de 13 pares")), qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("Borrando el registro del equipo (")), qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("Borrando el registro del equipo: paso 20 de 20")), qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral("Guardando: 4 registros")), qPrintable(s.error));
        QVERIFY(!state().progressWindow);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void jsonSummary()
    {
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar({QStringLiteral("--json")});
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(s.salida.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(s.salida));
        comprobarMiembros(o);
        QCOMPARE(o.value(QStringLiteral("salida")).toInt(-1), 0);
        QCOMPARE(o.value(QStringLiteral("estado")).toString(), QStringLiteral("guardada"));
        QCOMPARE(o.value(QStringLiteral("equipo")).toString(), kIdentidad);
        QCOMPARE(o.value(QStringLiteral("equipoNuevo")).toBool(), true);
        QCOMPARE(o.value(QStringLiteral("registros")).toInt(), 4);
        QVERIFY2(o.value(QStringLiteral("borrado")).toBool(), qPrintable(s.salida + s.error));
        const QJsonArray totales = o.value(QStringLiteral("totales")).toArray();
        QCOMPARE(totales.size(), 9);
        int suma = 0;
        for (const QJsonValue& t : totales) {
            const QJsonObject par = t.toObject();
            const int op = par.value(QStringLiteral("modoOperacion")).toInt();
            const int alm = par.value(QStringLiteral("modoAlmacenamiento")).toInt();
            const int n = par.value(QStringLiteral("registros")).toInt();
            const int esperado = (op == 1 && alm == 1) ? 2 : ((op == 1 && alm == 2) || (op == 3 && alm == 3)) ? 1 : 0;
            QCOMPARE(n, esperado);
            suma += n;
        }
        QCOMPARE(suma, 4);

        // An empty log, in JSON too.
        const Salida vacia = ejecutar({QStringLiteral("--json")});
        QCOMPARE(vacia.estado, 0);
        const QJsonObject v = QJsonDocument::fromJson(vacia.salida.toUtf8()).object();
        comprobarMiembros(v);
        QCOMPARE(v.value(QStringLiteral("estado")).toString(), QStringLiteral("vacia"));
        QCOMPARE(v.value(QStringLiteral("equipo")).toString(), kIdentidad);
        QCOMPARE(v.value(QStringLiteral("registros")).toInt(-1), 0);
        QCOMPARE(v.value(QStringLiteral("borrado")).toBool(true), false);
        QVERIFY(v.value(QStringLiteral("idDescarga")).isNull());
    }

    // A device whose log is empty: no empty download, no device row, no copy.
    void anEmptyLogIsNotStored()
    {
        QVERIFY2(m_sim->start(escenario(false)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar();
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QVERIFY2(s.salida.contains(QStringLiteral("Equipo 4711-08: nada que descargar")), qPrintable(s.salida));
        QCOMPARE(contar(QStringLiteral("Descargas")), 0);
        // The identity has been read by then, but a device is registered only along with a
        // download that is stored.
        QCOMPARE(contar(QStringLiteral("Equipos")), 0);
        QVERIFY(backup::listarCopias(m_dir->filePath(QStringLiteral("copias/"))).isEmpty());
    }

    // The copies already in the rotation: an empty run, whose copy goes, leaves them all; a run
    // that stores keeps its copy and prunes the oldest beyond BaseDatos/CopiasGuardadas.
    void anEmptyRunLeavesTheRotationAsItWas_data()
    {
        QTest::addColumn<bool>("conRegistros");
        QTest::newRow("empty log") << false;
        QTest::newRow("a log to store") << true;
    }
    void anEmptyRunLeavesTheRotationAsItWas()
    {
        QFETCH(bool, conRegistros);
        ajustar(QLatin1String(corvan::ajustes::kCopiasGuardadas), QStringLiteral("2"));
        const QString carpeta = m_dir->filePath(QStringLiteral("copias/"));
        QStringList antes;
        {
            db::Database baseDatos;
            QVERIFY(testing::openTestCellar(baseDatos, m_dir->filePath(QStringLiteral("Corvan.db"))));
            for (const char* fecha : {"2026-01-01 08:00:00", "2026-01-02 08:00:00"}) {
                backup::Opciones opciones = backup::opcionesDeAjustes(baseDatos);
                opciones.ahora = testing::dt(fecha);
                const backup::ResultadoCopia hecha =
                    backup::hacerCopia(baseDatos, backup::Motivo::Importacion, QStringLiteral("Descarga Corvan"), opciones);
                QVERIFY2(hecha.hecha, qPrintable(hecha.problema));
                antes.prepend(hecha.copia.ruta);
            }
        }
        QVERIFY2(m_sim->start(escenario(conRegistros)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        const Salida s = ejecutar();
        QVERIFY2(s.estado == 0, qPrintable(s.error + s.salida));

        QStringList despues;
        for (const backup::Copia& c : backup::listarCopias(carpeta))
            despues << c.ruta;
        if (!conRegistros) {
            QCOMPARE(despues, antes);
            return;
        }
        QCOMPARE(despues.size(), 2);
        QVERIFY(!antes.contains(despues.first()));
        QCOMPARE(despues.last(), antes.first());
    }

    // The answer to the clearing is lost: the download is stored, status 1, and the message
    // says the device did not confirm.
    void storedButNotCleared()
    {
        // The fault strikes only the clearing command, so the records themselves arrive complete
        // and are stored first.
        QVERIFY2(m_sim->start(escenario(true, {fallo("noAnswer", kBorrarRegistro)})), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar();
        // Status 1 must stay apart from 2: here the data is in the cellar and only the clearing is
        // in doubt.
        QCOMPARE(s.estado, 1);
        QVERIFY2(s.error.contains(QStringLiteral("no ha confirmado el borrado")), qPrintable(s.error));
        // The summary still goes to standard output, while the reason goes to standard error.
        QVERIFY2(s.salida.contains(QStringLiteral("El registro del equipo no se ha borrado.")), qPrintable(s.salida));
        QCOMPARE(contar(QStringLiteral("Descargas")), 1);
        QCOMPARE(contar(QStringLiteral("DetalleDosis")), 2);
    }

    // The log was stored but not cleared, and the device recorded nothing since: the second run
    // stores nothing again, clears the log, and names no download as stored.
    void aRepeatWithNothingNewNamesNoDownload()
    {
        // The device is gone before the clearing reaches it; then the same device comes back.
        QVERIFY2(m_sim->start(escenario(true, {fallo("disconnect", kBorrarRegistro)})), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        QCOMPARE(ejecutar().estado, 1);
        QCOMPARE(contar(QStringLiteral("Descargas")), 1);
        m_sim = std::make_unique<testing::SimProcess>();
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar({QStringLiteral("--json")});
        QVERIFY2(s.estado == 0, qPrintable(s.error + s.salida));
        const QJsonObject o = json(s);
        QCOMPARE(o.value(QStringLiteral("idDescarga")), QJsonValue());
        QCOMPARE(o.value(QStringLiteral("descargas")).toArray(), QJsonArray());
        QVERIFY2(o.value(QStringLiteral("borrado")).toBool(), qPrintable(s.salida + s.error));
        QCOMPARE(contar(QStringLiteral("Descargas")), 1);
    }

    void nothingStored_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("link lost in the records") << QStringLiteral("enlace");
        QTest::newRow("record answer corrupt") << QStringLiteral("corrupto");
        QTest::newRow("device absent") << QStringLiteral("ausente");
        QTest::newRow("no database in the folder") << QStringLiteral("sinBase");
    }

    // Status 2: nothing of the download is stored, and the device, when it was there, keeps
    // its log: the next run stores all of it.
    void nothingStored()
    {
        QFETCH(QString, caso);
        QJsonArray fallos;
        if (caso == QLatin1String("enlace"))
            fallos.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("disconnect")},
                                      {QStringLiteral("command"), kLeerRegistro}});
        if (caso == QLatin1String("corrupto"))
            fallos.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("corrupt")},
                                      {QStringLiteral("command"), kLeerRegistro},
                                      {QStringLiteral("times"), QStringLiteral("always")}});
        QVERIFY2(m_sim->start(escenario(true, fallos)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        if (caso == QLatin1String("ausente"))
            ajustar(settings::kPortKey, m_dir->filePath(QStringLiteral("ttyNinguno")));
        QTemporaryDir vacia;
        if (caso == QLatin1String("sinBase"))
            ajustar(QLatin1String(corvan::ajustes::kCarpetaDatos), vacia.path());

        const Salida s = ejecutar({QStringLiteral("--json")});
        QCOMPARE(s.estado, 2);
        QVERIFY2(!s.error.isEmpty(), "the reason goes to standard error");
        const QJsonObject o = QJsonDocument::fromJson(s.salida.toUtf8()).object();
        comprobarMiembros(o);
        QCOMPARE(o.value(QStringLiteral("salida")).toInt(-1), 2);
        QVERIFY(!o.value(QStringLiteral("mensaje")).toString().isEmpty());
        QVERIFY(o.value(QStringLiteral("idDescarga")).isNull());
        QCOMPARE(o.value(QStringLiteral("registros")).toInt(-1), 0);
        if (caso == QLatin1String("ausente") || caso == QLatin1String("sinBase"))
            QVERIFY(o.value(QStringLiteral("equipo")).isNull());
        if (caso == QLatin1String("sinBase")) {
            QVERIFY2(s.error.contains(QStringLiteral("No se ha podido abrir la base de datos")), qPrintable(s.error));
            QVERIFY(!QFileInfo::exists(vacia.filePath(QStringLiteral("Corvan.db"))));   // never created
            return;
        }
        QCOMPARE(contar(QStringLiteral("Descargas")), 0);
        QCOMPARE(contar(QStringLiteral("Equipos")), 0);

        if (caso == QLatin1String("enlace") || caso == QLatin1String("corrupto")) {
            m_sim->stop();
            QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
            const Salida luego = ejecutar();
            QVERIFY2(luego.estado == 0, qPrintable(luego.error));
            QCOMPARE(contar(QStringLiteral("DetalleDosis")), 2);
        }
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("enSalida");
        QTest::addColumn<QString>("enError");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Uso: corvan-descarga")
                                << QString();
        // Status 3 is kept for wrong usage, and the message names the argument that was not
        // understood.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--borrar")} << 3 << QString()
                                        << QStringLiteral("opción desconocida: --borrar");
        // The first argument is valid, so this shows that the ones after it are checked too.
        QTest::newRow("a stray argument") << QStringList{QStringLiteral("--json"), QStringLiteral("COM1")} << 3
                                          << QString() << QStringLiteral("opción desconocida: COM1");
    }

    // Usage is answered before the device or the cellar is touched.
    void usage()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(int, estado);
        QFETCH(QString, enSalida);
        QFETCH(QString, enError);
        // The device is present and has records, so a program that went on to download in spite of
        // its arguments would leave a row in Descargas.
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar(argumentos);
        QCOMPARE(s.estado, estado);
        // An empty expectation means that the stream must be empty. It needs a branch of its own
        // because contains() is true for any text when given an empty string.
        QVERIFY2(enSalida.isEmpty() ? s.salida.isEmpty() : s.salida.contains(enSalida), qPrintable(s.salida));
        QVERIFY2(enError.isEmpty() ? s.error.isEmpty() : s.error.contains(enError), qPrintable(s.error));
        QCOMPARE(contar(QStringLiteral("Descargas")), 0);
    }

    // While the program runs it holds its lock (shell::Bloqueo, taken by start-up): status 4,
    // and the device is left alone. Once the program has ended, the download goes ahead.
    void theProgramIsOpen()
    {
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();
        {
            // The test takes the lock in its own process and so stands in for the open program.
            // The end of the block releases it, before the second run.
            shell::Bloqueo programa;
            QVERIFY(programa.tomar());
            const Salida s = ejecutar();
            QCOMPARE(s.estado, 4);
            QVERIFY2(s.error.contains(QStringLiteral("El programa Corvan está abierto")), qPrintable(s.error));
            QCOMPARE(contar(QStringLiteral("Descargas")), 0);
        }
        const Salida s = ejecutar();
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        // The simulator has not been restarted, so finding both records also shows that the
        // refused run did not clear the log.
        QCOMPARE(contar(QStringLiteral("DetalleDosis")), 2);
    }

    // On a server cellar, another PC holds the device's identity and does not let go: the run
    // ends within BaseDatos/EsperaServidor with status 2, nothing stored, the device keeps its
    // log and the program's lock is free again; once the other PC lets go, the run stores all.
    void aServerThatDoesNotLetGoEndsTheRunInTime()
    {
        testing::TestServer servidor;
        QVERIFY2(servidor.isRunning(), qPrintable(servidor.error()));
        const QString conexion = servidor.newCellar();
        QVERIFY(!conexion.isEmpty());
        ajustar(corvan::ajustes::kServidor, conexion);
        ajustar(corvan::ajustes::kEsperaServidor, QStringLiteral("1"));
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        db::Database otroPuesto;
        QVERIFY(otroPuesto.openServer(conexion, {}));
        auto retenido = std::make_unique<db::Transaction>(otroPuesto);
        QVERIFY(db::bloquearIdentidad(otroPuesto, QStringLiteral("4711-08")));

        const Salida s = ejecutar();
        QCOMPARE(s.estado, 2);
        QVERIFY2(s.error.contains(QStringLiteral("ha tardado demasiado en responder")), qPrintable(s.error));
        QCOMPARE(testing::countRows(otroPuesto, QStringLiteral("Descargas")), 0);
        {
            shell::Bloqueo programa;
            QVERIFY(programa.tomar());
        }

        retenido.reset();
        const Salida luego = ejecutar();
        QVERIFY2(luego.estado == 0, qPrintable(luego.error));
        QCOMPARE(testing::countRows(otroPuesto, QStringLiteral("DetalleDosis")), 2);
    }

    // Pairs at 95 % and 80 % of what one download reads, in modes the cellar does not keep: the
    // same sentence as the window's on standard error, and each pair's count and % in JSON.
    void theLogsFillIsReported()
    {
        QJsonObject raiz = QJsonDocument::fromJson(escenario(true)).object();
        QJsonObject log = raiz.value(QStringLiteral("gasLog")).toObject();
        log.insert(QStringLiteral("4,1"), QJsonObject{{QStringLiteral("generate"), 951}});
        log.insert(QStringLiteral("5,1"), QJsonObject{{QStringLiteral("generate"), 800}});
        log.insert(QStringLiteral("2,1"), QJsonObject{{QStringLiteral("generate"), 801}});
        raiz.insert(QStringLiteral("gasLog"), log);
        QVERIFY2(m_sim->start(QJsonDocument(raiz).toJson()), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar({QStringLiteral("--json")});
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        QVERIFY2(s.error.contains(QStringLiteral(
                     "corvan-descarga: aviso: El registro de Corvan estaba al 95 %: descárguelo más a menudo. "
                     "Pares al 80 % o más: Barrica Vacia / Dosis (801 registros, 80 %), "
                     "Continua / Dosis (951 registros, 95 %).\n")),
                 qPrintable(s.error));
        const QJsonObject o = json(s);
        comprobarMiembros(o);
        QCOMPARE(ocupacionDe(o, 4, 1), QStringLiteral("951/95"));
        QCOMPARE(ocupacionDe(o, 2, 1), QStringLiteral("801/80"));
        QCOMPARE(ocupacionDe(o, 5, 1), QStringLiteral("800/79"));
        QCOMPARE(ocupacionDe(o, 1, 1), QStringLiteral("2/0"));
        QCOMPARE(ocupacionDe(o, 4, 3), QStringLiteral("0/0"));
        QCOMPARE(valor(QStringLiteral("SELECT OcupacionMaxima FROM Descargas")), QStringLiteral("951"));

        // The log is cleared now: nothing to say about it, and every pair at zero.
        const Salida otra = ejecutar({QStringLiteral("--json")});
        QCOMPARE(otra.estado, 0);
        QVERIFY2(!otra.error.contains(QStringLiteral("El registro de Corvan")), qPrintable(otra.error));
        QCOMPARE(ocupacionDe(json(otra), 4, 1), QStringLiteral("0/0"));
    }

    // The device's clock three minutes off either way, or on time (to the second the two clocks'
    // reads take): reported, stored, and never set by the tool.
    void theClocksDriftIsReportedAndNeverSet_data()
    {
        QTest::addColumn<int>("desfase");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("ahead") << 180 << QStringLiteral("El reloj de Corvan va 3 minutos adelantado");
        QTest::newRow("behind") << -180 << QStringLiteral("El reloj de Corvan va 3 minutos atrasado");
        QTest::newRow("on time") << 0 << QString();
    }
    void theClocksDriftIsReportedAndNeverSet()
    {
        QFETCH(int, desfase);
        QFETCH(QString, aviso);
        QVERIFY2(m_sim->start(escenario(true), {QStringLiteral("--desfase-reloj"), QString::number(desfase)}),
                 qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        for (int vez = 0; vez < 2; ++vez) {
            const Salida s = ejecutar({QStringLiteral("--json")});
            QVERIFY2(s.estado == 0, qPrintable(s.error));
            const QJsonValue leido = json(s).value(QStringLiteral("desfaseReloj"));
            QVERIFY2(leido.isDouble(), qPrintable(s.salida));
            // The device is read first and to the second: a second may pass before the PC's read.
            const qint64 segundos = qint64(leido.toDouble());
            QVERIFY2(segundos <= desfase && segundos >= desfase - 2, qPrintable(QString::number(segundos)));
            if (aviso.isEmpty()) {
                QVERIFY2(!s.error.contains(QStringLiteral("reloj")), qPrintable(s.error));
            } else {
                QVERIFY2(s.error.contains(QStringLiteral("corvan-descarga: aviso: ") + aviso
                                          + QStringLiteral(": póngalo en hora desde el programa")),
                         qPrintable(s.error));
            }
            if (vez == 0) {
                QCOMPARE(contar(QStringLiteral("Descargas")), 1);
                const qint64 guardado = valor(QStringLiteral("SELECT DesfaseReloj FROM Descargas")).toLongLong();
                QVERIFY2(guardado <= desfase && guardado >= desfase - 2, qPrintable(QString::number(guardado)));
            }
        }
    }

    // Who stored a download: this PC's host name and its user's login, never the server's role.
    void whoStoredIsRecordedOnBothEngines_data()
    {
        QTest::addColumn<bool>("servidor");
        QTest::newRow("file") << false;
        QTest::newRow("server") << true;
    }
    void whoStoredIsRecordedOnBothEngines()
    {
        QFETCH(bool, servidor);
        std::unique_ptr<testing::TestServer> pg;
        if (servidor) {
            pg = std::make_unique<testing::TestServer>();
            QVERIFY2(pg->isRunning(), qPrintable(pg->error()));
            const QString conexion = pg->newCellar();
            QVERIFY(!conexion.isEmpty());
            ajustar(corvan::ajustes::kServidor, conexion);
            m_conexion = conexion;
        }
        QVERIFY2(m_sim->start(escenario(true)), qPrintable(m_sim->errorText()));
        m_sim->configurePort();

        const Salida s = ejecutar();
        QVERIFY2(s.estado == 0, qPrintable(s.error));
        const passwd* cuenta = ::getpwuid(::geteuid());
        QVERIFY(cuenta);
        QCOMPARE(valor(QStringLiteral("SELECT PC FROM Descargas")), QSysInfo::machineHostName());
        QCOMPARE(valor(QStringLiteral("SELECT UsuarioPC FROM Descargas")), QString::fromLocal8Bit(cuenta->pw_name));
        m_conexion.clear();
    }

private:
    // Writes a setting straight into the INI file. The sync() matters because the reader is
    // another process, which sees only what has reached the disk.
    void ajustar(const QString& clave, const QString& valor)
    {
        QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
        ajustes.setValue(clave, valor);
        ajustes.sync();
    }
    // For keys held as C strings. Wrapping the key in QLatin1String selects the overload above;
    // passing it on unchanged would make this one call itself.
    void ajustar(const char* clave, const QString& valor) { ajustar(QLatin1String(clave), valor); }

    // Opens the database anew for each count and closes it on return, so it reads what the program
    // has stored and holds no connection open during the next run.
    int contar(const QString& tabla)
    {
        db::Database baseDatos;
        // -1 instead of 0, so that a database that cannot be opened does not pass for an empty
        // table in the tests that expect no rows.
        if (!testing::openTestCellar(baseDatos, m_dir->filePath(QStringLiteral("Corvan.db"))))
            return -1;
        return testing::countRows(baseDatos, tabla);
    }

    // A value of fixed test SQL, from the cellar the run used (the file, or m_conexion's server).
    QString valor(const QString& sql)
    {
        db::Database baseDatos;
        const bool abierta = m_conexion.isEmpty()
            ? testing::openTestCellar(baseDatos, m_dir->filePath(QStringLiteral("Corvan.db")))
            : baseDatos.openServer(m_conexion, {});
        return abierta ? testing::scalar(baseDatos, sql) : QString();
    }

    std::unique_ptr<testing::IsolatedSettings> m_ajustes;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<testing::SimProcess> m_sim;
    QString m_conexion;   // the server cellar of the test, when it runs on one
};

QTEST_MAIN(TstDescargaCli)
#include "tst_descarga.moc"
