// SPDX-License-Identifier: GPL-3.0-or-later
// A device in use: as time passes it records new applications in its gas log, so that a later
// download has something to bring. Opt-in (corvan-sim --nuevos-por-minuto N); tests and
// benchmarks start from their fixed scenarios.
#pragma once

#include "sim/DeviceModel.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <random>

namespace corvan::sim {

class NewRecords : public QObject
{
public:
    // perMinute new records a minute, spread evenly, from start() on.
    NewRecords(DeviceModel& model, int perMinute, std::uint32_t seed, QObject* parent = nullptr);

    void start() { timer_.start(); }
    int intervalMs() const { return timer_.interval(); }

    // One application at the device clock's time, in one of the nine pairs of operation modes
    // 1-3 and storage modes 1-3: a memory dose of the mode, or a lot or barrel of its table
    // with that record's dose (an invented code when the table is empty). False when that
    // pair's log is full.
    bool addOne();

    // Told of each application recorded, as the log holds it (corvan-sim --libro writes them down).
    std::function<void(int mode, int storage, const GasRecord& record)> onRecorded;

private:
    DeviceModel& model_;
    std::mt19937 draws_;
    QTimer timer_;
};

} // namespace corvan::sim
