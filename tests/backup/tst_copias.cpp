// SPDX-License-Identifier: GPL-3.0-or-later
// The copies themselves: what a copy holds and records, the check before older copies go,
// the pruning per kind, the failures that leave no file, and the restore.
#include "backup/Copias.h"
#include "custodia/CopiaPrevia.h"

#include "CellarFixture.h"
#include "IsolatedSettings.h"
#include "ajustes/Ajustes.h"

#include <corvan/CorvanComm.h>
#include "db/ArchivosSeguros.h"
#include "db/BloqueoBodega.h"
#include "db/ConsultasCopias.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <sys/time.h>
#include <utime.h>

using namespace corvan;
using backup::Motivo;

namespace {


void escribir(const QString& ruta, const QByteArray& contenido = "x")
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// Dates a file an hour back, as a copy killed an hour ago left it.
void envejecer(const QString& ruta)
{
    const std::time_t antes = std::time(nullptr) - 3600;
    const struct utimbuf tiempos{antes, antes};
    QCOMPARE(::utime(QFile::encodeName(ruta).constData(), &tiempos), 0);
}

// A time in December 2026, in UTC so that the names and dates expected below do not depend on the
// machine's time zone.
QDateTime momento(int dia, int hora, int minuto = 0, int segundo = 0)
{
    return QDateTime(QDate(2026, 12, dia), QTime(hora, minuto, segundo), Qt::UTC);
}

} // namespace

class TestCopias : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aCopyHoldsTheCellarAndRecordsItsCounts();
    void theCopyIsEncryptedWithTheCellarsKey();
    void onlyTheNewestOfEachKindAreKept();
    void copiesInTheSameSecondGetTheirOwnNames();
    void aCopyDatedBeforeTheOthersIsStillKept();
    void aCopyThatFailsLeavesNoFileAndRemovesNothing_data();
    void aCopyThatFailsLeavesNoFileAndRemovesNothing();
    void aCorruptedCopyFailsTheCheck();
    void theDailyCopyIsFoundByItsDay();
    void theOldestRestoreCopyCanBeRestored();
    void aRestoreBringsBackExactlyWhatTheCopyHeld();
    void aRestoreOfADamagedCopyLeavesTheCellarAlone();
    void aRestoreIsRefusedWhileAnotherProcessHasTheCellar();
    void leftoversOfAnInterruptedCopyAreRemovedFirst();
    void linksAtTheTemporaryNamesAreNeverFollowed();
    void aCopyTheEngineWritesWrongIsNeverKept();
    void eachCopyIsAlsoWrittenOffThisPc();
    void aMissingSecondFolderOnlyWarns();
    void theMainWindowSaysWhenTheCopiesOffThisPcAreOld_data();
    void theMainWindowSaysWhenTheCopiesOffThisPcAreOld();

private:
    // With no time given, ahora stays a null QDateTime; the tests do that where they need only the
    // folder.
    backup::Opciones opciones(const QDateTime& ahora = {}) const
    {
        backup::Opciones o;
        o.carpeta = m_dir->path() + QStringLiteral("/copias/");
        o.clave = testing::defaultKey();
        // Three of a kind are kept, so the fourth copy of one kind is the first to push another
        // out.
        o.guardadas = 3;
        o.ahora = ahora;
        return o;
    }
    // When o is given it replaces the options whole, and ahora is not used. A failure is only
    // logged here, as QVERIFY cannot return from a function that has a result; the caller's own
    // comparisons have to catch it.
    backup::Copia copiar(Motivo motivo, const QDateTime& ahora, const backup::Opciones* o = nullptr)
    {
        const backup::ResultadoCopia r = backup::hacerCopia(m_db, motivo, QStringLiteral("Prueba"), o ? *o : opciones(ahora));
        if (!r.hecha)
            qWarning("copy failed: %s %s", qPrintable(r.problema), qPrintable(r.error.toString()));
        return r.copia;
    }
    // Names only, sorted, with the .ini records among them: one sound copy counts as two files. A
    // folder that does not exist gives an empty list.
    QStringList archivos() const
    {
        return QDir(m_dir->path() + QStringLiteral("/copias")).entryList(QDir::Files, QDir::Name);
    }
    // Adds one download with three applications. n also picks the day, n = 1 being 2 December, so
    // 30 is the highest n that still gives a valid date. A failed QVERIFY leaves this helper only,
    // and the calling test runs on.
    void agregarDescarga(int n)
    {
        const std::int64_t id = testing::addDownload(m_db, QStringLiteral("1234-56"), momento(1 + n, 10));
        QVERIFY(id > 0);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(db::insertAplicacion(m_db, testing::aplicacion(db::TablaDetalle::Dosis, id, 1.5f, 1,
                                                                  "2026-12-01 10:00:00", 1)));
        }
    }

    // Declared before the database so that the directory is destroyed after the connection to the
    // file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    db::Database m_db;
    QString m_ruta;
};

void TestCopias::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ruta = testing::newCellar(*m_dir, m_db);
    QVERIFY2(!m_ruta.isEmpty(), qPrintable(m_db.lastError().toString()));
    // Opened as the program opens it: its connection never creates a file.
    m_db.close();
    QVERIFY(db::openCellar(m_db, m_ruta, testing::defaultKey()));
}

void TestCopias::cleanup()
{
    // The connection is closed before the directory that holds its file is removed.
    m_db.close();
    m_dir.reset();
}

void TestCopias::aCopyHoldsTheCellarAndRecordsItsCounts()
{
    agregarDescarga(1);
    agregarDescarga(2);
    QVERIFY(QFile::setPermissions(m_ruta, QFile::ReadOwner | QFile::WriteOwner));
    const backup::Copia hecha = copiar(Motivo::Importacion, momento(18, 21, 30, 5));
    // Readable by whoever may read the cellar only.
    QCOMPARE(QFileInfo(hecha.ruta).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(QFileInfo(hecha.ruta).fileName(), QStringLiteral("Corvan-20261218-213005-importacion.db"));

    const QList<backup::Copia> lista = backup::listarCopias(opciones().carpeta);
    QCOMPARE(lista.size(), 1);
    QCOMPARE(lista[0].ruta, hecha.ruta);
    QCOMPARE(lista[0].fecha, momento(18, 21, 30, 5));
    QCOMPARE(lista[0].motivo, Motivo::Importacion);
    QCOMPARE(lista[0].accion, QStringLiteral("Prueba"));
    QCOMPARE(lista[0].contenido.descargas, 2);
    QCOMPARE(lista[0].contenido.aplicaciones, 6);

    db::Database copia;
    QVERIFY2(db::openCellar(copia, hecha.ruta, testing::defaultKey()), qPrintable(copia.lastError().toString()));
    QCOMPARE(testing::everyRow(copia), testing::everyRow(m_db));
    QCOMPARE(testing::scalar(copia, QStringLiteral("PRAGMA user_version")), QString::number(db::kSchemaVersion));
    // No temporary file is left beside it.
    QCOMPARE(archivos(), (QStringList{QStringLiteral("Corvan-20261218-213005-importacion.db"),
                                      QStringLiteral("Corvan-20261218-213005-importacion.db.ini")}));
}

void TestCopias::theCopyIsEncryptedWithTheCellarsKey()
{
    const backup::Copia hecha = copiar(Motivo::Diaria, momento(18, 8));
    // A plain SQLite file begins with this text; an encrypted one has random-looking bytes there.
    QVERIFY(!testing::fileBytes(hecha.ruta).startsWith("SQLite format 3"));
    db::Database sinClave;
    QVERIFY(!db::openCellar(sinClave, hecha.ruta, QStringLiteral("otra")));
    // With a wrong key the first page does not decrypt to a database header, which SQLite reports
    // as not being a database. Checking the number tells this from a file that could not be opened
    // at all.
    QCOMPARE(sinClave.lastError().number, SQLITE_NOTADB);
}

void TestCopias::onlyTheNewestOfEachKindAreKept()
{
    // Five copies against a limit of three: those of 01:00 and 02:00 have to go.
    for (int h = 1; h <= 5; ++h)
        copiar(Motivo::Importacion, momento(10, h));
    // Two daily copies stay under the limit. If the kinds were pruned together, only three of all
    // these would be left.
    copiar(Motivo::Diaria, momento(9, 8));
    copiar(Motivo::Diaria, momento(10, 8));

    QStringList quedan;
    for (const backup::Copia& c : backup::listarCopias(opciones().carpeta))
        quedan << QFileInfo(c.ruta).fileName();
    // The list runs newest first across the kinds, so the two daily copies enclose the three
    // imports.
    QCOMPARE(quedan, (QStringList{QStringLiteral("Corvan-20261210-080000-diaria.db"),
                                  QStringLiteral("Corvan-20261210-050000-importacion.db"),
                                  QStringLiteral("Corvan-20261210-040000-importacion.db"),
                                  QStringLiteral("Corvan-20261210-030000-importacion.db"),
                                  QStringLiteral("Corvan-20261209-080000-diaria.db")}));
    // The pruned copies' records go with them.
    QCOMPARE(archivos().size(), 2 * quedan.size());
}

void TestCopias::copiesInTheSameSecondGetTheirOwnNames()
{
    agregarDescarga(1);
    const backup::Copia primera = copiar(Motivo::Importacion, momento(18, 9));
    // A second download between the copies gives them different counts, 1 and 2, which show which
    // is which when their dates are equal.
    agregarDescarga(2);
    const backup::Copia segunda = copiar(Motivo::Importacion, momento(18, 9));
    QVERIFY(primera.ruta != segunda.ruta);
    const QList<backup::Copia> lista = backup::listarCopias(opciones().carpeta);
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista[0].ruta, segunda.ruta);   // the later one first
    QCOMPARE(lista[0].contenido.descargas, 2);
    QCOMPARE(lista[1].contenido.descargas, 1);
}

void TestCopias::aCopyDatedBeforeTheOthersIsStillKept()
{
    // These fill the limit, so the next copy forces one out.
    for (int h = 1; h <= 3; ++h)
        copiar(Motivo::Importacion, momento(10, h));
    // The PC's clock was set back: the copy made now carries an older date than the others.
    const backup::Copia nueva = copiar(Motivo::Importacion, momento(9, 12));
    QVERIFY(QFileInfo::exists(nueva.ruta));
    QStringList quedan;
    for (const backup::Copia& c : backup::listarCopias(opciones().carpeta))
        quedan << QFileInfo(c.ruta).fileName();
    // Going by date alone, the new copy would be the oldest and be removed at once. It stays, and
    // the 01:00 copy goes in its place.
    QCOMPARE(quedan, (QStringList{QStringLiteral("Corvan-20261210-030000-importacion.db"),
                                  QStringLiteral("Corvan-20261210-020000-importacion.db"),
                                  QStringLiteral("Corvan-20261209-120000-importacion.db")}));
}

// Qt Test finds this slot by its _data suffix and runs the test once per row, with init() and
// cleanup() around every run. The column's value picks the failure to stage.
void TestCopias::aCopyThatFailsLeavesNoFileAndRemovesNothing_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("the disk fills during the copy") << QStringLiteral("lleno");
    QTest::newRow("the check finds the copy unsound") << QStringLiteral("comprobacion");
    QTest::newRow("the folder cannot be made") << QStringLiteral("carpeta");
}

void TestCopias::aCopyThatFailsLeavesNoFileAndRemovesNothing()
{
    QFETCH(QString, como);
    for (int h = 1; h <= 3; ++h)
        copiar(Motivo::Importacion, momento(10, h));
    const QStringList antes = archivos();
    QCOMPARE(antes.size(), 6);

    backup::Opciones o = opciones(momento(11, 1));
    if (como == QLatin1String("lleno")) {
        m_db.watchSteps([this](std::int64_t, const QString& sql) {
            if (sql == QLatin1String("BACKUP main"))
                m_db.failStepAfter(1, SQLITE_FULL);
        });
    } else if (como == QLatin1String("comprobacion")) {
        o.comprobar = [](const QString&, const QString&, db::DbError& error) {
            error.number = SQLITE_CORRUPT;
            error.text = QStringLiteral("*** in database main ***");
            return false;
        };
    } else {
        QFile estorbo(m_dir->path() + QStringLiteral("/archivo"));
        QVERIFY(estorbo.open(QIODevice::WriteOnly));
        o.carpeta = estorbo.fileName() + QStringLiteral("/copias/");
    }
    const backup::ResultadoCopia r = backup::hacerCopia(m_db, Motivo::Importacion, QStringLiteral("Prueba"), o);
    m_db.watchSteps({});
    QVERIFY(!r.hecha);
    QVERIFY(!r.problema.isEmpty());
    if (como == QLatin1String("lleno"))
        QCOMPARE(r.error.number, SQLITE_FULL);
    QCOMPARE(archivos(), antes);
    // The cellar is left usable, with nothing attached.
    QVERIFY(m_db.exec(QStringLiteral("SELECT count(*) FROM Lotes")));
    QVERIFY(m_db.exec(QStringLiteral("ATTACH DATABASE ':memory:' AS copia")));
    QVERIFY(m_db.exec(QStringLiteral("DETACH DATABASE copia")));
}

void TestCopias::aCorruptedCopyFailsTheCheck()
{
    // Enough rows for a file of several pages, so the damage below falls far from the header.
    for (int n = 1; n <= 30; ++n)
        agregarDescarga(n);
    const backup::Copia hecha = copiar(Motivo::Importacion, momento(18, 9));
    db::DbError error;
    // The copy has to pass untouched first; otherwise the later failure would not prove that the
    // changed bytes caused it.
    QVERIFY2(backup::comprobarCopia(hecha.ruta, testing::defaultKey(), error), qPrintable(error.toString()));

    QFile archivo(hecha.ruta);
    QVERIFY(archivo.open(QIODevice::ReadWrite));
    QVERIFY(archivo.size() > 8192);
    archivo.seek(archivo.size() - 100);   // inside the last page
    // Overwrites sixteen bytes in place. The size stays the same, so only a check that reads the
    // contents can notice.
    archivo.write(QByteArray(16, '\x5a'));
    archivo.close();
    QVERIFY(!backup::comprobarCopia(hecha.ruta, testing::defaultKey(), error));
    QVERIFY(error.isError());
}

void TestCopias::theDailyCopyIsFoundByItsDay()
{
    copiar(Motivo::Importacion, momento(18, 9));
    // A copy of another kind on the same day does not count as the daily one.
    QVERIFY(!backup::hayCopiaDiaria(opciones().carpeta, QDate(2026, 12, 18)));
    // The last second of the day before and, further down, midnight of the day itself mark both
    // sides of the boundary.
    copiar(Motivo::Diaria, momento(17, 23, 59, 59));
    QVERIFY(!backup::hayCopiaDiaria(opciones().carpeta, QDate(2026, 12, 18)));
    copiar(Motivo::Diaria, momento(18, 0));
    QVERIFY(backup::hayCopiaDiaria(opciones().carpeta, QDate(2026, 12, 18)));
}

// The copy chosen is the oldest of the copies made before restores, at the limit of the kind:
// the copy made before this restore does not push it out before it is read.
void TestCopias::theOldestRestoreCopyCanBeRestored()
{
    agregarDescarga(1);
    const QStringList entonces = testing::everyRow(m_db);
    backup::Opciones una = opciones(momento(18, 9));
    una.guardadas = 1;
    const backup::Copia copia = copiar(Motivo::Restauracion, momento(18, 9), &una);
    agregarDescarga(2);

    QString problema;
    db::DbError error;
    una.ahora = momento(18, 10);
    QVERIFY2(backup::restaurarCopia(m_db, copia, una, problema, error),
             qPrintable(problema + QLatin1Char(' ') + error.toString()));
    QCOMPARE(testing::everyRow(m_db), entonces);
    // Once restored, the rotation keeps its one copy: the one made before the restore.
    const QList<backup::Copia> lista = backup::listarCopias(una.carpeta);
    QCOMPARE(lista.size(), 1);
    QCOMPARE(lista[0].contenido.descargas, 2);
}

void TestCopias::aRestoreBringsBackExactlyWhatTheCopyHeld()
{
    agregarDescarga(1);
    const QStringList entonces = testing::everyRow(m_db);
    const backup::Copia copia = copiar(Motivo::Importacion, momento(18, 9));
    agregarDescarga(2);
    QVERIFY(m_db.exec(QStringLiteral("UPDATE DatosPropietario SET Propietario = 'Otra' WHERE ID = 1")));
    const QStringList despues = testing::everyRow(m_db);
    QVERIFY(entonces != despues);

    QVERIFY(QFile::setPermissions(m_ruta, QFile::ReadOwner | QFile::WriteOwner));

    QString problema;
    db::DbError error;
    QVERIFY2(backup::restaurarCopia(m_db, copia, opciones(momento(18, 10)), problema, error),
             qPrintable(problema + QLatin1Char(' ') + error.toString()));
    QVERIFY(m_db.isOpen());
    QCOMPARE(QFileInfo(m_ruta).permissions() & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(m_db.path(), m_ruta);
    QCOMPARE(testing::everyRow(m_db), entonces);

    // What the cellar held before the restore is one more copy.
    const QList<backup::Copia> lista = backup::listarCopias(opciones().carpeta);
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista[0].motivo, Motivo::Restauracion);
    QCOMPARE(lista[0].contenido.descargas, 2);
    db::Database previa;
    QVERIFY(db::openCellar(previa, lista[0].ruta, testing::defaultKey()));
    QCOMPARE(testing::everyRow(previa), despues);
    QVERIFY(!QFileInfo::exists(m_ruta + QStringLiteral(".restaurando")));
}

void TestCopias::aRestoreOfADamagedCopyLeavesTheCellarAlone()
{
    agregarDescarga(1);
    backup::Copia copia = copiar(Motivo::Importacion, momento(18, 9));
    agregarDescarga(2);
    const QStringList ahora = testing::everyRow(m_db);
    QFile archivo(copia.ruta);
    QVERIFY(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    archivo.write("not a cellar");
    archivo.close();

    QString problema;
    db::DbError error;
    QVERIFY(!backup::restaurarCopia(m_db, copia, opciones(momento(18, 10)), problema, error));
    QVERIFY(!problema.isEmpty());
    QVERIFY(m_db.isOpen());
    QCOMPARE(testing::everyRow(m_db), ahora);
    QVERIFY(!QFileInfo::exists(m_ruta + QStringLiteral(".restaurando")));
}

// Another process holds the cellar (here flock(1), as corvan-descarga would): the restore is
// refused, naming it, and nothing changes.
void TestCopias::aRestoreIsRefusedWhileAnotherProcessHasTheCellar()
{
    agregarDescarga(1);
    const backup::Copia copia = copiar(Motivo::Importacion, momento(18, 9));
    agregarDescarga(2);
    const QStringList antes = testing::everyRow(m_db);
    QProcess otro;
    otro.start(QStringLiteral("flock"), {QStringLiteral("--shared"), QStringLiteral("--no-fork"), db::rutaBloqueoBodega(m_ruta),
                                         QStringLiteral("sleep"), QStringLiteral("30")});
    QVERIFY(otro.waitForStarted());
    QTRY_VERIFY(!db::textoTitulares(m_ruta).isEmpty());

    QString problema;
    db::DbError error;
    QVERIFY(!backup::restaurarCopia(m_db, copia, opciones(momento(18, 10)), problema, error));
    otro.kill();
    otro.waitForFinished();
    QVERIFY2(problema.contains(QStringLiteral("La base de datos está en uso")), qPrintable(problema));
    QVERIFY2(problema.contains(QStringLiteral("Otro programa (sleep)")),
             qPrintable(problema));
    QVERIFY(m_db.isOpen());
    QCOMPARE(testing::everyRow(m_db), antes);
    QCOMPARE(backup::listarCopias(opciones().carpeta).size(), 1); // no copy before a restore
    QString despues;
    QVERIFY2(backup::restaurarCopia(m_db, copia, opciones(momento(18, 11)), despues, error), qPrintable(despues));
}

// A copy killed mid-way leaves its temporary file and journal; the next copy, run by a process
// that holds the cellar's lock, removes them, and what a live copy is writing is left alone.
void TestCopias::leftoversOfAnInterruptedCopyAreRemovedFirst()
{
    db::BloqueoBodega programa(m_ruta);
    QVERIFY(programa.tomar(0));
    const QString carpeta = opciones().carpeta;
    QVERIFY(QDir().mkpath(carpeta));
    const QString muerta = carpeta + QStringLiteral("Corvan-20261201-100000-importacion.db.parcial");
    escribir(muerta, QByteArray(1 << 20, 'x'));
    escribir(muerta + QStringLiteral("-journal"));
    escribir(carpeta + QStringLiteral("Corvan-20261201-100001-diaria.db.parcial-journal"));
    const QString restaurando = m_ruta + QStringLiteral(".restaurando");
    escribir(restaurando);
    db::ArchivoTemporal viva(carpeta + QStringLiteral("Corvan-20261201-100002-diaria.db.parcial"), 0600);
    QVERIFY(viva.creado());
    for (const QString& f : {muerta, muerta + QStringLiteral("-journal"), restaurando, viva.ruta()})
        envejecer(f);

    QVERIFY(!copiar(Motivo::Importacion, momento(18, 9)).ruta.isEmpty());
    QVERIFY(!QFileInfo::exists(muerta));
    QVERIFY(!QFileInfo::exists(muerta + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(carpeta + QStringLiteral("Corvan-20261201-100001-diaria.db.parcial-journal")));
    QVERIFY(!QFileInfo::exists(restaurando));
    QVERIFY(QFileInfo::exists(viva.ruta()));
}

// A link planted at a temporary name is never followed: the copy and the restore go where
// they must, the link's target is never written, and no link ends up under a copy's name.
void TestCopias::linksAtTheTemporaryNamesAreNeverFollowed()
{
    const QString fuera = m_dir->filePath(QStringLiteral("fuera.db"));
    const QString carpeta = opciones().carpeta;
    QVERIFY(QDir().mkpath(carpeta));
    const QString siguiente = carpeta + QStringLiteral("Corvan-20261218-090000-importacion.db");
    QVERIFY(QFile::link(fuera, siguiente + QStringLiteral(".parcial")));
    QVERIFY(QFile::link(fuera, m_ruta + QStringLiteral(".restaurando")));

    const backup::Copia copia = copiar(Motivo::Importacion, momento(18, 9));
    QVERIFY(!copia.ruta.isEmpty());
    QVERIFY(!QFileInfo::exists(fuera));
    for (const QString& nombre : QDir(carpeta).entryList(QDir::Files | QDir::System))
        QVERIFY2(!QFileInfo(carpeta + nombre).isSymLink(), qPrintable(nombre));

    QString problema;
    db::DbError error;
    QVERIFY2(backup::restaurarCopia(m_db, copia, opciones(momento(18, 10)), problema, error), qPrintable(problema));
    QVERIFY(!QFileInfo::exists(fuera));
    QVERIFY(!QFileInfo(m_ruta).isSymLink());
    QVERIFY(db::comprobarIntegridad(m_db));
}

// A cellar whose encrypted pages are of another size than a new file's: the engine's backup
// cannot copy it page by page (it would write a copy that does not read back, past its own
// buffers), so the copy is refused before it starts: no copy is kept, no file left.
void TestCopias::aCopyTheEngineWritesWrongIsNeverKept()
{
    const QString ruta = m_dir->filePath(QStringLiteral("Grande.db"));
    db::Database otra;
    QVERIFY(otra.create(ruta, testing::defaultKey()));
    QVERIFY(otra.exec(QStringLiteral("PRAGMA cipher_page_size = 4096")));
    QVERIFY2(db::createSchema(otra), qPrintable(otra.lastError().toString()));
    QVERIFY(db::insertAplicacion(otra, testing::aplicacion(db::TablaDetalle::Dosis,
                                                          testing::addDownload(otra, QStringLiteral("1234-56"), momento(1, 10)),
                                                          2.5f, 1, "2026-12-01 10:00:00", 1)));
    const backup::ResultadoCopia r = backup::hacerCopia(otra, Motivo::Importacion, QStringLiteral("Prueba"), opciones(momento(18, 9)));
    QVERIFY(!r.hecha);
    QVERIFY2(r.problema.contains(QStringLiteral("No se ha podido escribir la copia")), qPrintable(r.problema));
    QCOMPARE(r.error.number, SQLITE_MISMATCH);
    QVERIFY(archivos().isEmpty());
}

// A second folder, off this PC: the same copy there too, checked, listed, pruned per kind.
void TestCopias::eachCopyIsAlsoWrittenOffThisPc()
{
    agregarDescarga(1);
    backup::Opciones o = opciones(momento(18, 9));
    o.carpetaFuera = m_dir->filePath(QStringLiteral("usb/Corvan/"));
    o.guardadas = 2;
    backup::ResultadoCopia r;
    for (int h = 9; h <= 11; ++h) {
        o.ahora = momento(18, h);
        r = backup::hacerCopia(m_db, Motivo::Importacion, QStringLiteral("Prueba"), o);
        QVERIFY2(r.hecha && r.avisoFuera.isEmpty(), qPrintable(r.problema + r.avisoFuera));
    }
    const QList<backup::Copia> fuera = backup::listarCopias(o.carpetaFuera);
    QCOMPARE(fuera.size(), 2);
    QCOMPARE(fuera.first().fecha, momento(18, 11));
    QCOMPARE(fuera.first().contenido.aplicaciones, r.copia.contenido.aplicaciones);
    db::Database copia;
    QVERIFY(db::openCellar(copia, fuera.first().ruta, testing::defaultKey()));
    QCOMPARE(testing::everyRow(copia), testing::everyRow(m_db));
}

// A USB disk that is not plugged in: the copy on this PC is made and counts; the second one is
// a warning.
void TestCopias::aMissingSecondFolderOnlyWarns()
{
    const QString noHay = m_dir->filePath(QStringLiteral("archivo"));
    escribir(noHay); // a file where the folder should be: it cannot be made
    backup::Opciones o = opciones(momento(18, 9));
    o.carpetaFuera = noHay + QStringLiteral("/copias/");
    const backup::ResultadoCopia r = backup::hacerCopia(m_db, Motivo::Importacion, QStringLiteral("Prueba"), o);
    QVERIFY(r.hecha);
    QVERIFY(QFileInfo::exists(r.copia.ruta));
    QVERIFY2(r.avisoFuera.contains(QStringLiteral("no está disponible")), qPrintable(r.avisoFuera));
}

void TestCopias::theMainWindowSaysWhenTheCopiesOffThisPcAreOld_data()
{
    QTest::addColumn<bool>("ajuste");
    QTest::addColumn<int>("diasDesdeLaUltima"); // -1: none
    QTest::addColumn<QString>("aviso");
    QTest::newRow("no second folder") << false << 30 << QString();
    QTest::newRow("a copy from today") << true << 0 << QString();
    QTest::newRow("six days old") << true << 6 << QString();
    QTest::newRow("a week old") << true << 7 << QStringLiteral("La última copia fuera de este PC es del 11-dic-2026 09:00:00");
    QTest::newRow("none yet") << true << -1 << QStringLiteral("No hay ninguna copia fuera de este PC en ");
}

void TestCopias::theMainWindowSaysWhenTheCopiesOffThisPcAreOld()
{
    QFETCH(bool, ajuste);
    QFETCH(int, diasDesdeLaUltima);
    QFETCH(QString, aviso);
    testing::IsolatedSettings ajustes;
    const QString carpetaFuera = m_dir->filePath(QStringLiteral("usb"));
    if (ajuste) {
        QSettings archivo(corvan::settingsFile(), QSettings::IniFormat);
        archivo.setValue(QLatin1String(corvan::ajustes::kCopiasFuera), carpetaFuera);
        archivo.sync();
    }
    const QDateTime ahora = momento(18, 9);
    if (diasDesdeLaUltima >= 0) {
        backup::Opciones o = opciones(ahora.addDays(-diasDesdeLaUltima));
        o.carpetaFuera = carpetaFuera + QLatin1Char('/');
        QVERIFY(backup::hacerCopia(m_db, Motivo::Importacion, QStringLiteral("Prueba"), o).hecha);
    }
    const QString texto = custodia::avisoCopiasFuera(m_db, ahora);
    if (aviso.isEmpty())
        QVERIFY2(texto.isEmpty(), qPrintable(texto));
    else
        QVERIFY2(texto.startsWith(aviso), qPrintable(texto));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below is there because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCopias)
#include "tst_copias.moc"
