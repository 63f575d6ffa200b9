// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/NewRecords.h"

#include <algorithm>

namespace corvan::sim {

namespace {

// Adds invented applications to the device's gas log at a steady rate. Each timer tick calls
// addOne, which draws a mode and a storage mode, takes dose and code from the model's own memory
// doses or tables where it can, and hands the record to the model. One seeded generator makes the
// draws, so their order matters for repeating a run.
constexpr int kStoredModes = 3;   // the operation and storage modes the program stores

} // namespace

NewRecords::NewRecords(DeviceModel& model, int perMinute, std::uint32_t seed, QObject* parent)
    : QObject(parent), model_(model), draws_(seed)
{
    // 120 a minute gives 500 ms. The inner max prevents a division by zero, the outer one an
    // interval of 0 for rates above 60000.
    timer_.setInterval(std::max(1, 60000 / std::max(1, perMinute)));
    connect(&timer_, &QTimer::timeout, this, [this] { addOne(); });
}

bool NewRecords::addOne()
{
    const auto below = [this](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(draws_)); };
    const int mode = 1 + below(kStoredModes);
    const int storage = 1 + below(kStoredModes);

    GasRecord record;
    record.operatorNumber = std::uint8_t(below(16));
    record.seconds = DeviceModel::secondsSince2000(model_.clock());
    if (storage == 1) {
        record.dose = model_.memoryDoses(mode)[std::size_t(below(kMemoryDoses))];
    } else {
        const auto& table = model_.table(mode, storage);
        if (!table.empty()) {
            const TableRecord& r = table[std::size_t(below(int(table.size())))];
            record.code = r.code;
            record.dose = r.dose;
        } else {
            const QString number = QStringLiteral("%1").arg(1 + below(999), 10, 10, QLatin1Char('0'));
            record.code = codeFromText(number).value_or(blankCode());
            record.dose = std::uint8_t(below(256));
        }
    }
    if (!model_.addGasRecord(mode, storage, record))
        return false;
    if (onRecorded)
        onRecorded(mode, storage, model_.gasLog(mode, storage).back());
    return true;
}

} // namespace corvan::sim
