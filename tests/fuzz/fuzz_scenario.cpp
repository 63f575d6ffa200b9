// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's scenario loader with any text: it loads or says why not, never more.
#include "sim/Scenario.h"
#include "sim/VirtualDevice.h"

#include <QByteArray>

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Generated logs and tables are bounded by the loader; the fuzzer needs no more than this.
    if (size > 4096)
        return 0;
    sim::VirtualDevice device;
    QString error;
    (void)sim::loadScenario(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), device, error);
    return 0;
}
