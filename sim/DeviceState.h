// SPDX-License-Identifier: GPL-3.0-or-later
// The device's state kept in a file between runs of corvan-sim, as a real device keeps it while
// it is switched off: identity, firmware, clock, keys, memory doses, tables and gas log. The
// file holds them as scenario entries (docs/simulator.md) with the PC time they were saved at,
// so that a running clock has gone on meanwhile. Faults are not state: they come from the
// scenario every run.
#pragma once

#include "sim/VirtualDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

namespace corvan::sim {

// The model's state as scenario entries; loading them gives the same state (log addresses
// start again from their areas, as on a cleared device).
QJsonObject stateAsScenario(const DeviceModel& model);

// The file's text: {"savedAt": PC time, "device": the scenario entries}.
QByteArray stateFileText(const DeviceModel& model, const QDateTime& savedAt);

// Replaces the device's model with the file's state, the clock moved on by the time since it
// was saved when it runs; the fault plan stays. On failure the device is unchanged and error
// names the file and the entry.
bool loadStateFile(const QString& path, VirtualDevice& device, QString& error);

// Written whole or not at all (a new file renamed over the old one).
bool saveStateFile(const QString& path, const QByteArray& text, QString& error);

// Keeps the file up to date while the simulator runs: it writes the state each second in which
// it changed (a clock that merely runs is no change), and once more when asked at the end.
class StateKeeper : public QObject
{
public:
    StateKeeper(const DeviceModel& model, QString path, QObject* parent = nullptr);

    void start() { timer_.start(); }
    // Writes now if the state changed since the last write; false (and a message on stderr)
    // when the file cannot be written.
    bool save();

private:
    QByteArray fingerprint() const;

    const DeviceModel& model_;
    QString path_;
    QByteArray written_;
    QTimer timer_;
};

} // namespace corvan::sim
