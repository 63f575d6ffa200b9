// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-sim's state file with any text: it loads or says why not, and leaves the device as it
// was when it does not. A state that loads is saved and loaded again to the same state.
#include "sim/DeviceState.h"
#include "sim/VirtualDevice.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace corvan;

namespace {

// The state without its clock, which runs on between a save and a load.
QByteArray withoutClock(const sim::DeviceModel& model)
{
    QJsonObject state = sim::stateAsScenario(model);
    state.remove(QStringLiteral("clock"));
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

void write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Generated logs and tables are bounded by the loader; the fuzzer needs no more than this.
    if (size > 8192)
        return 0;
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("equipo.json"));
    write(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString error;

    sim::VirtualDevice device;
    const QByteArray before = withoutClock(device.model());
    if (!sim::loadStateFile(path, device, error)) {
        if (error.isEmpty() || withoutClock(device.model()) != before)
            std::abort();
        return 0;
    }
    const QByteArray loaded = withoutClock(device.model());
    write(path, sim::stateFileText(device.model(), sim::DeviceModel::pcWallClock()));
    sim::VirtualDevice again;
    if (!sim::loadStateFile(path, again, error) || withoutClock(again.model()) != loaded)
        std::abort();
    return 0;
}
