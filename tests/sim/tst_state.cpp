// SPDX-License-Identifier: GPL-3.0-or-later
// The device state that corvan-sim keeps between runs (--estado) and the applications it records
// as time passes (--nuevos-por-minuto).
#include "sim/DeviceState.h"
#include "sim/NewRecords.h"
#include "sim/Scenario.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvan::sim;

namespace {

// Parses the text, then rebuilds the same date and time as UTC. Differences taken with secsTo are
// then plain seconds, with no daylight saving change of the PC's zone in between.
QDateTime at(const char* text)
{
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(),
                     QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")).time(),
                     Qt::UTC);
}

// Everything the device keeps, compared field by field.
void compareModels(const DeviceModel& a, const DeviceModel& b)
{
    // A failing QCOMPARE returns from this function only. The test is marked as failed, but the
    // caller carries on with its next line.
    QCOMPARE(a.identity(), b.identity());
    QCOMPARE(a.firmware(), b.firmware());
    QCOMPARE(a.keyBytes(), b.keyBytes());
    QCOMPARE(a.nextSequence(), b.nextSequence());
    QCOMPARE(a.clockRunning(), b.clockRunning());
    // The clock is left out here, and stateComesBackAsItWasSaved checks it separately. The table
    // and log checks build their own message so that a failure names the mode and storage.
    for (int mode = 1; mode <= kModes; ++mode) {
        QCOMPARE(a.memoryDoses(mode), b.memoryDoses(mode));
        for (int storage = 2; storage <= 3; ++storage)
            QVERIFY2(a.table(mode, storage) == b.table(mode, storage), qPrintable(QStringLiteral("table %1,%2").arg(mode).arg(storage)));
        for (int storage = 1; storage <= 3; ++storage) {
            // Not every mode has a log in every storage, so pairs without one are skipped before
            // gasLog is called.
            if (isLogPair(mode, storage))
                QVERIFY2(a.gasLog(mode, storage) == b.gasLog(mode, storage), qPrintable(QStringLiteral("log %1,%2").arg(mode).arg(storage)));
        }
    }
}

// Gives each kind of entry a value that a faulty round trip could lose: letters outside ASCII, an
// apostrophe, a dose of zero, the highest operator and a key with leading zeros. The stopped clock
// makes exact time comparisons possible. The text has no "savedAt", so it also serves as an
// example of a file that is not a state.
const QByteArray kScenario = R"({
  "identity": "2024-07", "firmware": "1a.2", "clock": "2026-03-01 10:00:00", "clockRuns": false,
  "sequence": 200, "keys": ["1234", "0001", "9999"],
  "memoryDoses": {"1": ["05.0", "25.5"], "3": ["255", "001"]},
  "lots": {"1": [{"code": "AÑADA'09", "dose": "12.5", "total": 30, "parcial_gas": 12}],
           "3": {"generate": 4, "seed": 3}},
  "barrels": {"2": [{"code": "0000000001", "dose": "08.0"}, {"code": "Café", "dose": "00.0"}]},
  "gasLog": {"1,1": {"generate": 30, "seed": 1, "from": "2026-01-01 08:00:00"},
             "1,2": [{"dose": "12.5", "operator": 16, "time": "2026-02-01 00:00:00", "code": "AÑADA'09"}],
             "3,3": {"generate": 7, "seed": 2}, "5,1": {"generate": 2, "seed": 4}},
  "seed": 9, "faults": [{"kind": "noAnswer", "command": 38}]
})";

} // namespace

// Most tests follow the path of one simulator run: a scenario fills the device, stateFileText and
// saveStateFile write what it keeps, and loadStateFile puts that into another device. The last two
// use NewRecords, which adds records to the model. Files go into a QTemporaryDir that is deleted
// when the test function ends.
class StateTest : public QObject
{
    Q_OBJECT

private slots:
    void stateComesBackAsItWasSaved()
    {
        VirtualDevice saved;
        QString error;
        QVERIFY2(loadScenario(kScenario, saved, error), qPrintable(error));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("equipo.json"));
        QVERIFY2(saveStateFile(path, stateFileText(saved.model(), DeviceModel::pcWallClock()), error), qPrintable(error));

        VirtualDevice loaded;
        // The scenario's seed is 9 and this one is 77, so a state file that carried the fault plan
        // would be noticed below.
        loaded.faults().setSeed(77);
        QVERIFY2(loadStateFile(path, loaded, error), qPrintable(error));
        compareModels(saved.model(), loaded.model());
        QCOMPARE(loaded.model().clock(), at("2026-03-01 10:00:00"));   // a stopped clock stays put
        // The fault plan is the scenario's business, not the state's.
        QCOMPARE(loaded.faults().seed(), 77u);
        QVERIFY(loaded.faults().rules().empty());
    }

    // Loads the state over a device whose logs the scenario has just filled again. The file must
    // therefore say that a log is empty: if it left empty logs out, the scenario's records would
    // still be there after the load.
    void aClearedLogStaysCleared()
    {
        VirtualDevice device;
        QString error;
        QVERIFY(loadScenario(kScenario, device, error));
        QVERIFY(device.model().clear(1));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("equipo.json"));
        QVERIFY(saveStateFile(path, stateFileText(device.model(), DeviceModel::pcWallClock()), error));
        VirtualDevice again;
        QVERIFY(loadScenario(kScenario, again, error));   // the run starts from its scenario
        QVERIFY(loadStateFile(path, again, error));       // and then from what the device kept
        // One call of clear(1) empties the logs of every mode, not just those of mode 1. The lot
        // table checked afterwards must survive it.
        for (int mode = 1; mode <= kModes; ++mode) {
            for (int storage = 1; storage <= 3; ++storage) {
                if (isLogPair(mode, storage))
                    QVERIFY(again.model().gasLog(mode, storage).empty());
            }
        }
        QCOMPARE(again.model().table(1, 2).size(), std::size_t(1));
    }

    // A running clock gets the time between "savedAt" and the load added to it. Saved an hour ago
    // at 10:00:00, it must now show 11:00:00.
    void aRunningClockWentOnWhileOff()
    {
        const QDateTime now = DeviceModel::pcWallClock();
        // The file is put together by hand because only then can "savedAt" lie in the past without
        // waiting. It also shows that a state may leave out every entry except the clock's.
        const QJsonObject file{{QStringLiteral("savedAt"), now.addSecs(-3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                               {QStringLiteral("device"), QJsonObject{{QStringLiteral("clock"), QStringLiteral("2026-03-01 10:00:00")},
                                                                     {QStringLiteral("clockRuns"), true}}}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("equipo.json"));
        QString error;
        QVERIFY(saveStateFile(path, QJsonDocument(file).toJson(), error));
        VirtualDevice device;
        QVERIFY2(loadStateFile(path, device, error), qPrintable(error));
        const qint64 ran = at("2026-03-01 10:00:00").secsTo(device.model().clock());
        // Allows five seconds for the time that passes between taking "now" and reading the clock.
        QVERIFY2(ran >= 3600 && ran <= 3605, qPrintable(QString::number(ran)));
    }

    // Text that is not JSON and a valid scenario must both be reported as lacking "savedAt". The
    // third row is a proper state around a bad key, so the error has to come from the entry
    // itself.
    void filesThatAreNotAStateLeaveTheDeviceAlone_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("names");
        QTest::newRow("not JSON") << QByteArray("log cleared") << "savedAt";
        QTest::newRow("a scenario, not a state") << kScenario << "savedAt";
        QTest::newRow("a wrong entry")
            << QByteArray(R"({"savedAt": "2026-01-01 00:00:00", "device": {"keys": ["12x4"]}})") << "keys[0]";
    }
    void filesThatAreNotAStateLeaveTheDeviceAlone()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, names);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("equipo.json"));
        QString error;
        // saveStateFile writes the bytes it is given without checking them, which lets the test
        // use it to create broken files.
        QVERIFY(saveStateFile(path, text, error));
        VirtualDevice device;
        // Gives the device an identity that none of the files contain, so that any change made by
        // the failed load shows.
        QVERIFY(device.model().setIdentity({5, 5, 5, 5, 0, 5}));
        QVERIFY(!loadStateFile(path, device, error));
        QVERIFY2(error.contains(path) && error.contains(names), qPrintable(error));
        QCOMPARE(device.model().identity(), (DeviceModel::Identity{5, 5, 5, 5, 0, 5}));
    }

    // The first save writes even though the model has not changed since the keeper was made. After
    // that the file is deleted, so its absence or return tells whether a save wrote anything.
    void keeperWritesOnlyWhatChanged()
    {
        VirtualDevice device;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("equipo.json"));
        StateKeeper keeper(device.model(), path);
        QVERIFY(keeper.save());
        QVERIFY(QFile::exists(path));
        QVERIFY(QFile::remove(path));
        QVERIFY(keeper.save());   // nothing changed: nothing written
        QVERIFY(!QFile::exists(path));
        QVERIFY(device.model().setKey(3, QStringLiteral("4321")));
        QVERIFY(keeper.save());
        // Reads the new file into another device, because a save that only reported success would
        // pass the check above.
        VirtualDevice loaded;
        QString error;
        QVERIFY2(loadStateFile(path, loaded, error), qPrintable(error));
        QCOMPARE(loaded.model().keyBytes(), device.model().keyBytes());
    }

    void newApplicationsComeFromTheDevicesOwnTables()
    {
        VirtualDevice device;
        QString error;
        QVERIFY(loadScenario(kScenario, device, error));
        DeviceModel& model = device.model();
        // Removes the scenario's generated records, so that everything counted below comes from
        // the recorder. This includes the two records of mode 5, storage 1, which must be empty at
        // the end.
        model.clear(1);
        NewRecords recorder(model, 60, 5);
        // The second argument is a rate per minute: 60000 ms / 60 = 1000 ms between records. A
        // rate of 600 gives 100 ms in the next test.
        QCOMPARE(recorder.intervalMs(), 1000);
        // Calls addOne directly instead of waiting for the interval. The 300 records are spread
        // over nine pairs, modes 1 to 3 with storages 1 to 3, and each pair must get at least one.
        for (int i = 0; i < 300; ++i)
            QVERIFY(recorder.addOne());
        int total = 0;
        for (int mode = 1; mode <= 3; ++mode) {
            for (int storage = 1; storage <= 3; ++storage) {
                const auto& log = model.gasLog(mode, storage);
                total += int(log.size());
                QVERIFY2(!log.empty(), qPrintable(QStringLiteral("pair %1,%2 never chosen").arg(mode).arg(storage)));
                for (const GasRecord& r : log) {
                    // Exact equality holds only because the scenario stops the clock, so all the
                    // records carry the same second.
                    QCOMPARE(DeviceModel::fromSecondsSince2000(r.seconds), model.clock());
                    QVERIFY(r.operatorNumber <= 15);
                    // Storage 1 has no table to take a dose from, so the dose must be one of the
                    // mode's memory doses.
                    if (storage == 1) {
                        const auto doses = model.memoryDoses(mode);
                        QVERIFY(std::find(doses.begin(), doses.end(), r.dose) != doses.end());
                    }
                }
            }
        }
        QCOMPARE(total, 300);
        // Lots of mode 1 have one record: its code and dose.
        for (const GasRecord& r : model.gasLog(1, 2)) {
            QCOMPARE(r.code, model.table(1, 2).front().code);
            QCOMPARE(r.dose, model.table(1, 2).front().dose);
        }
        QVERIFY(model.gasLog(4, 1).empty() && model.gasLog(5, 1).empty());
    }

    // Uses a bare model without lots or barrels, so it also shows that records can be added when
    // the tables are empty.
    void aFullLogTakesNoMore()
    {
        DeviceModel model;
        model.setClockRunning(false);
        NewRecords recorder(model, 600, 1);
        QCOMPARE(recorder.intervalMs(), 100);
        int added = 0;
        // Ends at the first refusal. The limit, nine logs of kLogCapacity records, keeps the loop
        // finite if addOne never refuses.
        while (added < 9 * kLogCapacity && recorder.addOne())
            ++added;
        int held = 0;
        int full = 0;
        for (int mode = 1; mode <= 3; ++mode) {
            for (int storage = 1; storage <= 3; ++storage) {
                const int size = int(model.gasLog(mode, storage).size());
                held += size;
                full += size == kLogCapacity;
                QVERIFY(size <= kLogCapacity);
            }
        }
        // The refused record must not have been stored anywhere: the logs together hold exactly as
        // many records as addOne accepted.
        QCOMPARE(held, added);
        QCOMPARE(full, 1);   // the pair that refused the record
    }
};

QTEST_MAIN(StateTest)
#include "tst_state.moc"
