// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/DeviceData.h"

#include "codecs/Codecs.h"

#include <algorithm>

namespace corvan {

namespace {

// Row-major index into the flat vector: op and alm count from 1, record from 0. Op 2, alm 3,
// record 5 gives ((1 * 3) + 2) * 1001 + 5 = 5010. Arguments must be in range beforehand: record
// 1001 would be slot 0 of the next pair, and at() stops only indexes outside the whole vector.
int gasIndex(int op, int alm, int record)
{
    return ((op - 1) * kStorageModes + (alm - 1)) * kGasRecords + record;
}

} // namespace

DeviceData::DeviceData()
    : identity(noIdentity()),
      version(noVersion()),
      clock(codecs::zeroDateTime()),
      gasRecords_(std::size_t(kOperationModes) * kStorageModes * kGasRecords)
{
}

GasRecord& DeviceData::gasRecord(int op, int alm, int record)
{
    return gasRecords_.at(std::size_t(gasIndex(op, alm, record)));
}

const GasRecord& DeviceData::gasRecord(int op, int alm, int record) const
{
    return gasRecords_.at(std::size_t(gasIndex(op, alm, record)));
}

// Only the counts go to zero; the three header values and the stored records keep their contents.
void DeviceData::clearGasCounts()
{
    for (auto& row : gasHeaders)
        for (auto& header : row)
            header.count = 0;
}

void DeviceData::startGasDownload()
{
    for (auto& row : gasHeaders)
        row.fill(GasHeader{});
    std::fill(gasRecords_.begin(), gasRecords_.end(), GasRecord{});
}

void DeviceData::startDoseRead(int op)
{
    if (!isOperationMode(op))
        return;
    doses[std::size_t(op - 1)].fill(DoseRecord{});
    doseCounts[std::size_t(op - 1)] = 0;
}

// Memory doses share records 0 to 9 of the mode's dose table, so only their dose texts are
// emptied; ids, totals and the mode's count stay.
void DeviceData::startMemoryDoseRead(int op)
{
    if (!isOperationMode(op))
        return;
    for (int i = 0; i < kMemoryDoses; ++i)
        doses[std::size_t(op - 1)][std::size_t(i)].dosis.clear();
}

} // namespace corvan
