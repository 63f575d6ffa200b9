// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's state: one set per thread, shared by every CorvanComm object of that thread.
// It holds what the device members fetched until the getters hand it out, the error code with
// its first-error-wins rule, and the serial link component the members talk through.
#pragma once

#include "exchange/SerialLink.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvan {

class CorvanCommForm;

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

struct LibraryState
{
    LibraryState();
    ~LibraryState();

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

    std::unique_ptr<SerialLink> link;
    int linkUsers = 0;                                // > 0 while an exchange or transfer runs
    CorvanCommForm* progressWindow = nullptr;         // created on first use

    // The end of an exchange whose answer was lost: the link drops what it holds and error 2
    // is recorded. Always false, for the caller to return.
    bool communicationFailure();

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
    CorvanCommForm& progress();
    // Replaces the serial link component with a fresh one from the link factory.
    void replaceLink();

    static QString noIdentity() { return QStringLiteral("0000-00"); }
    static QString noVersion() { return QStringLiteral("0.0"); }

    // Set while the application object will release the window and the link when it goes.
    bool releaseRegistered = false;

private:
    void releaseWithApplication();
    std::vector<GasRecord> gasRecords_;               // [op - 1][alm - 1][record], flattened
};

LibraryState& state();

// Holds the link for one device member; a member that finds the link already held (a timer
// that fired during another member's wait) must not start an exchange of its own.
class LinkUse
{
public:
    explicit LinkUse(LibraryState& s) : s_(s) { ++s_.linkUsers; }
    ~LinkUse() { --s_.linkUsers; }
    LinkUse(const LinkUse&) = delete;
    LinkUse& operator=(const LinkUse&) = delete;

private:
    LibraryState& s_;
};

// Creates the serial link component for each new CorvanComm object. The default makes the
// real serial port link; tests and the simulator put their own link in its place.
using LinkFactory = std::function<std::unique_ptr<SerialLink>()>;
void setLinkFactory(LinkFactory factory);
void resetLinkFactory();
std::unique_ptr<SerialLink> makeLink();

} // namespace corvan
