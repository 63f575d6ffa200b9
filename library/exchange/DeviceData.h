// SPDX-License-Identifier: LGPL-2.1-or-later
// What the device members and the transfers fetch and hold until the getters hand it out: the
// identity, clock, keys, dose tables and gas log, and the error code with its first-error-wins
// rule. The answer dispatch stores into the DeviceData its caller gives it; the library keeps
// one per thread (class/LibraryState.h).
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace corvan {

// The five error codes; DESCRIPTOR_ERROR gives their texts.
namespace error {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Arguments = 1;
constexpr std::uint8_t Communication = 2;
constexpr std::uint8_t Data = 3;
constexpr std::uint8_t Cancelled = 4;
} // namespace error

// Limits of the tables the library holds.
constexpr int kOperationModes = 5;      // 1 full barrel, 2 empty barrel, 3 vat, 4 continuous, 5 purge
constexpr int kStorageModes = 3;        // 1 by dose, 2 by lot, 3 by barrel
constexpr int kDoseRecords = 251;       // record numbers 0 to 250 per operation mode
constexpr int kGasRecords = 1001;       // record numbers 0 to 1000 per pair
constexpr int kMemoryDoses = 10;

inline bool isOperationMode(int op) { return op >= 1 && op <= kOperationModes; }
inline bool isStorageMode(int alm) { return alm >= 1 && alm <= kStorageModes; }

struct DoseRecord
{
    QString dosis;
    QString id;
    std::int32_t total = 0;
    std::int32_t parcial_gas = 0;
    bool flag_gas = false;
};

struct GasHeader
{
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    std::int32_t count = 0;
};

struct GasRecord
{
    bool fetched = false;         // filled by the current download
    std::uint8_t doseByte = 0;    // data 0 of the answer, as the device sent it
    QString dosis;
    std::uint8_t operador = 0;
    QDateTime reloj;
    QString id;
};

using DoseTable = std::array<std::array<DoseRecord, kDoseRecords>, kOperationModes>;

struct DeviceData
{
    DeviceData();

    std::uint8_t errorCode = error::None;
    QString identity;
    QString version;
    QDateTime clock;
    std::array<QString, 16> keys;

    DoseTable doses;                                  // [op - 1][record]
    DoseTable writeBuffer;                            // [op - 1][record]
    std::array<std::int32_t, kOperationModes> doseCounts{};
    std::array<std::int32_t, kOperationModes> writeCounts{};

    std::array<std::array<GasHeader, kStorageModes>, kOperationModes> gasHeaders{};

    // First error wins: a code is stored only while none is pending.
    void recordError(std::uint8_t code)
    {
        if (errorCode == error::None)
            errorCode = code;
    }
    bool errorPending() const { return errorCode != error::None; }

    GasRecord& gasRecord(int op, int alm, int record);
    const GasRecord& gasRecord(int op, int alm, int record) const;
    void clearGasCounts();
    // A gas download starts from empty headers, counts and records: a slot it does not fill
    // can never be read as one of its records.
    void startGasDownload();
    // A dose read of an operation mode starts from an empty table and count of that mode.
    void startDoseRead(int op);
    // A memory dose read starts from empty memory doses of its mode.
    void startMemoryDoseRead(int op);

    static QString noIdentity() { return QStringLiteral("0000-00"); }
    static QString noVersion() { return QStringLiteral("0.0"); }

private:
    std::vector<GasRecord> gasRecords_;               // [op - 1][alm - 1][record], flattened
};

} // namespace corvan
