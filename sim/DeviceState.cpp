// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/DeviceState.h"

#include "sim/Scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

namespace corvan::sim {

namespace {

// Turns a device model into the JSON entries of a scenario and back, and keeps that JSON in a file
// between runs. Saving goes from stateAsScenario through stateFileText, which adds the PC time, to
// saveStateFile. Loading reads that text, moves a running clock on and hands the entries to
// loadScenario. StateKeeper looks at the model once a second and writes when its fingerprint
// differs from the last one written. Both directions share the time format below, so files already
// saved depend on it.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeText(const QDateTime& t)
{
    return t.toString(kTimeFormat);
}

// Two BCD digits; nothing for a byte that is not.
std::optional<int> bcd(std::uint8_t byte)
{
    if ((byte >> 4) > 9 || (byte & 0x0f) > 9)
        return std::nullopt;
    // The high nibble holds the tens: 0x47 gives 4 * 10 + 7 = 47, while 0x4A is refused above
    // because its low nibble is 10.
    return (byte >> 4) * 10 + (byte & 0x0f);
}

QJsonArray keysOf(const DeviceModel& model)
{
    // Keys are stored low pair first (setKey); a key whose bytes are not BCD is left at 0000.
    const DeviceModel::KeyBytes bytes = model.keyBytes();
    QJsonArray keys;
    for (int k = 0; k < kKeys; ++k) {
        const auto low = bcd(bytes[2 * k]);
        const auto high = bcd(bytes[2 * k + 1]);
        // The pair stored second is printed first: bytes 0x34 0x12 give "1234". Zero padding keeps
        // every key at four digits.
        keys.append(low && high ? QStringLiteral("%1%2").arg(*high, 2, 10, QLatin1Char('0'))
                                      .arg(*low, 2, 10, QLatin1Char('0'))
                                : QStringLiteral("0000"));
    }
    return keys;
}

QJsonObject tablesOf(const DeviceModel& model, int storage)
{
    QJsonObject modes;
    for (int mode = 1; mode <= kModes; ++mode) {
        const auto& records = model.table(mode, storage);
        // A mode without records gets no entry, so a missing mode stands for an empty table.
        if (records.empty())
            continue;
        QJsonArray rows;
        for (const TableRecord& r : records) {
            QJsonObject o{{QStringLiteral("code"), codeToText(r.code)},
                          {QStringLiteral("dose"), doseToText(mode, r.dose)}};
            // Only the lots, storage 2, carry these two values; barrels are written with code and
            // dose alone.
            if (storage == 2) {
                o.insert(QStringLiteral("total"), int(r.total));
                o.insert(QStringLiteral("parcial_gas"), int(r.parcialGas));
            }
            rows.append(o);
        }
        modes.insert(QString::number(mode), rows);
    }
    return modes;
}

QJsonObject gasLogOf(const DeviceModel& model)
{
    QJsonObject pairs;
    for (int mode = 1; mode <= kModes; ++mode) {
        for (int storage = 1; storage <= 3; ++storage) {
            // isLogPair comes first so that gasLog is reached only for a pair it accepts.
            if (!isLogPair(mode, storage) || model.gasLog(mode, storage).empty())
                continue;
            QJsonArray rows;
            for (const GasRecord& r : model.gasLog(mode, storage)) {
                // Operators are stored from 0 and written from 1, so a stored 15 appears as 16.
                QJsonObject o{{QStringLiteral("dose"), doseToText(mode, r.dose)},
                              {QStringLiteral("operator"), int(r.operatorNumber) + 1},
                              {QStringLiteral("time"),
                               timeText(DeviceModel::fromSecondsSince2000(r.seconds))}};
                // Entries of storage 1 are written without a code; the others carry theirs even
                // when it is blank.
                if (storage != 1)
                    o.insert(QStringLiteral("code"), codeToText(r.code));
                rows.append(o);
            }
            pairs.insert(QStringLiteral("%1,%2").arg(mode).arg(storage), rows);
        }
    }
    return pairs;
}

} // namespace

QJsonObject stateAsScenario(const DeviceModel& model)
{
    const DeviceModel::Identity id = model.identity();
    QString identity;
    // The identity is six digit values, not characters, with a dash after the fourth: 1 2 3 4 5 6
    // becomes "1234-56".
    for (int i = 0; i < 6; ++i) {
        if (i == 4)
            identity += QLatin1Char('-');
        identity += QChar(u'0' + id[i]);
    }
    const DeviceModel::Firmware fw = model.firmware();
    QJsonObject memory;
    for (int mode = 1; mode <= kModes; ++mode) {
        QJsonArray doses;
        for (std::uint8_t d : model.memoryDoses(mode))
            doses.append(doseToText(mode, d));
        memory.insert(QString::number(mode), doses);
    }
    // The firmware bytes are printed in base 16 without padding, so 0x02 and 0x10 give "2.10".
    return QJsonObject{
        {QStringLiteral("identity"), identity},
        {QStringLiteral("firmware"), QStringLiteral("%1.%2").arg(fw[0], 0, 16).arg(fw[1], 0, 16)},
        {QStringLiteral("clock"), timeText(model.clock())},
        {QStringLiteral("clockRuns"), model.clockRunning()},
        {QStringLiteral("sequence"), int(model.nextSequence())},
        {QStringLiteral("keys"), keysOf(model)},
        {QStringLiteral("memoryDoses"), memory},
        {QStringLiteral("lots"), tablesOf(model, 2)},
        {QStringLiteral("barrels"), tablesOf(model, 3)},
        {QStringLiteral("gasLog"), gasLogOf(model)},
    };
}

QByteArray stateFileText(const DeviceModel& model, const QDateTime& savedAt)
{
    // The save time sits beside the device entries, not among them, so that "device" can go to
    // loadScenario as it is.
    const QJsonObject file{{QStringLiteral("savedAt"), timeText(savedAt)},
                           {QStringLiteral("device"), stateAsScenario(model)}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

bool loadStateFile(const QString& path, VirtualDevice& device, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = document.object();
    const QDateTime savedAt = QDateTime::fromString(root.value(QStringLiteral("savedAt")).toString(), kTimeFormat);
    // Text that is not JSON gives a null document and an empty root, so this one check covers a
    // parse failure, a missing entry and a bad time.
    if (!document.isObject() || !root.value(QStringLiteral("device")).isObject() || !savedAt.isValid()) {
        error = QStringLiteral("%1: not a device state file (\"savedAt\" and \"device\" are expected)").arg(path);
        return false;
    }
    QJsonObject state = root.value(QStringLiteral("device")).toObject();
    // The device's clock ran while the simulator was off, as a real one does on its battery.
    const QDateTime clock = QDateTime::fromString(state.value(QStringLiteral("clock")).toString(), kTimeFormat);
    // A missing clockRuns counts as running. A stopped clock is loaded with the time it was saved
    // with.
    if (clock.isValid() && state.value(QStringLiteral("clockRuns")).toBool(true)) {
        const QDateTime now = DeviceModel::pcWallClock();
        // fromString gives a local time; rebuilding it from its date and time as UTC keeps the
        // digits and drops the zone.
        const QDateTime saved(savedAt.date(), savedAt.time(), Qt::UTC);
        // A PC clock set back since the save counts as no time passed. Saved at 10:00:00 and
        // loaded at 10:05:00, the device's clock moves on by 300 seconds.
        const qint64 off = std::max<qint64>(0, saved.secsTo(now));
        state.insert(QStringLiteral("clock"), timeText(clock.addSecs(off)));
    }

    // The entries go into a scratch device first, so one that fails halfway through does not touch
    // the caller's.
    VirtualDevice loaded;
    if (!loadScenario(QJsonDocument(state).toJson(QJsonDocument::Compact), loaded, error)) {
        error = QStringLiteral("%1: device.%2").arg(path, error);
        return false;
    }
    // Assigning into the existing model, rather than replacing it, keeps references held to it
    // valid.
    device.model() = loaded.model();
    return true;
}

bool saveStateFile(const QString& path, const QByteArray& text, QString& error)
{
    QSaveFile file(path);
    // The steps stop at the first failure, a short write included. Without commit, QSaveFile
    // discards its temporary file and the earlier state stays in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The model is held by reference and must outlive the keeper. Nothing is written until start() or
// save(), and as written_ begins empty, the first save always tries to write.
StateKeeper::StateKeeper(const DeviceModel& model, QString path, QObject* parent)
    : QObject(parent), model_(model), path_(std::move(path))
{
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { save(); });
}

QByteArray StateKeeper::fingerprint() const
{
    // The clock as its distance from the PC clock: it changes only when the clock is set.
    QJsonObject state = stateAsScenario(model_);
    // Only the fingerprint holds this number; the file keeps the time. A running clock two minutes
    // ahead of the PC gives 120 however long it runs.
    state.insert(QStringLiteral("clock"), DeviceModel::pcWallClock().secsTo(model_.clock()));
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

bool StateKeeper::save()
{
    const QByteArray now = fingerprint();
    if (now == written_)
        return true;
    QString error;
    if (!saveStateFile(path_, stateFileText(model_, DeviceModel::pcWallClock()), error)) {
        std::fprintf(stderr, "corvan-sim: the device state was not saved: %s\n", qPrintable(error));
        return false;
    }
    // Remembered only after a successful write, so a failed one is tried again at the next tick.
    written_ = now;
    return true;
}

} // namespace corvan::sim
