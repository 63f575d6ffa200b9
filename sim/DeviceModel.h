// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual Corvan's state and its answer to every request of docs/protocol.md. No I/O: the
// in-process link and the pseudo-terminal server both hand it decoded requests.
#pragma once

#include "exchange/Frame.h"
#include "sim/DeviceText.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvan::sim {

constexpr int kModes = 5;
constexpr int kMemoryDoses = 10;
constexpr int kKeys = 16;
constexpr int kTableCapacity = 251;   // records 0-250
constexpr int kLogCapacity = 1001;    // records 0-1000
constexpr int kLogPairs = 13;
constexpr std::uint8_t kRefusal = 127;

// The 13 (mode, storage) pairs that have a gas log, in the host's download order.
bool isLogPair(int mode, int storage);
int logPairIndex(int mode, int storage);   // 0-12; -1 for a pair without a log
bool isTableStorage(int storage);          // 2 lots, 3 barrels

struct TableRecord
{
    Code code = blankCode();
    std::uint8_t dose = 0;
    std::uint16_t total = 0;        // lots only
    std::uint16_t parcialGas = 0;   // lots only
    bool operator==(const TableRecord&) const = default;
};

struct GasRecord
{
    std::uint8_t dose = 0;
    std::uint8_t operatorNumber = 0;   // 0-15, as the device stores it
    std::uint32_t seconds = 0;         // since 2000-01-01 00:00:00
    Code code = blankCode();           // the device keeps none in storage mode 1
    bool operator==(const GasRecord&) const = default;
};

// The three values of answer 38.
struct LogHeader
{
    std::uint32_t start = 0;
    std::uint32_t write = 0;
    std::uint32_t read = 0;
};

class DeviceModel
{
public:
    // The PC's wall clock, read into the UTC carrier; the device clock runs from it.
    using WallClock = std::function<QDateTime()>;

    DeviceModel();

    // The device's answer; nothing for an empty request, which names no command to refuse.
    std::optional<frame::Answer> answer(const frame::Request& request);

    using Identity = std::array<std::uint8_t, 6>;
    Identity identity() const { return identity_; }
    bool setIdentity(const Identity& digits);   // false: a value above 9

    using Firmware = std::array<std::uint8_t, 2>;   // major, minor
    Firmware firmware() const { return firmware_; }
    void setFirmware(const Firmware& version) { firmware_ = version; }

    // The device clock to the second; it advances with the wall clock unless stopped.
    QDateTime clock() const;
    // false: outside 2000-01-01 00:00:00 .. 2099-12-31 23:59:59, which the clock block cannot hold.
    bool setClock(const QDateTime& time);
    void setClockRunning(bool running);
    bool clockRunning() const { return running_; }
    void setWallClock(WallClock wallClock);
    static QDateTime pcWallClock();

    using KeyBytes = std::array<std::uint8_t, 2 * kKeys>;
    KeyBytes keyBytes() const { return keys_; }
    // Raw, as answer 24 carries them; a test may store bytes that are not BCD here.
    void setKeyBytes(const KeyBytes& bytes) { keys_ = bytes; }
    bool setKey(int k, const QString& fourDigits);   // k 0-15

    using MemoryDoses = std::array<std::uint8_t, kMemoryDoses>;
    MemoryDoses memoryDoses(int mode) const;
    void setMemoryDoses(int mode, const MemoryDoses& doses);

    const std::vector<TableRecord>& table(int mode, int storage) const;
    bool addTableRecord(int mode, int storage, const TableRecord& record);   // false: full
    void clearTable(int mode, int storage);

    const std::vector<GasRecord>& gasLog(int mode, int storage) const;
    bool addGasRecord(int mode, int storage, const GasRecord& record);   // false: full
    LogHeader logHeader(int mode, int storage) const;

    // Kind 1 the gas log, 2 the lot and barrel tables, 3 both; false for any other kind.
    bool clear(int kind);

    // The records a clearing of the log erased that arrived after their pair's last header
    // answer: those no host could have known of when it cleared. Kept across clearings.
    struct ErasedUnseen
    {
        int mode = 0;
        int storage = 0;
        GasRecord record;
        qint64 msBeforeClearing = 0;   // how long before the clearing request it was recorded
    };
    const std::vector<ErasedUnseen>& erasedUnseen() const { return erasedUnseen_; }
    // Told of each of them as the clearing erases it (corvan-sim --libro writes them down).
    std::function<void(const ErasedUnseen&)> onErasedUnseen;

    // The sequence number the next answer carries.
    std::uint8_t nextSequence() const { return sequence_; }
    void setNextSequence(std::uint8_t value) { sequence_ = value; }

    static std::uint32_t secondsSince2000(const QDateTime& time);
    static QDateTime fromSecondsSince2000(std::uint32_t seconds);

private:
    struct Log
    {
        std::vector<GasRecord> records;
        std::uint32_t start = 0;
        std::uint32_t read = 0;
        std::size_t counted = 0;   // records the host was last told of, by a header answer
        std::vector<qint64> arrivedMs;   // when each record was added, on a steady clock
    };
    struct Table
    {
        std::vector<TableRecord> records;
        bool writing = false;   // opened by request 47
    };

    frame::Answer make(std::uint8_t code, const QByteArray& data);
    frame::Answer refuse(std::uint8_t command);
    QByteArray clockBlock() const;

    std::optional<frame::Answer> presence(const QByteArray& body);
    std::optional<frame::Answer> setClockFrom(const QByteArray& body);
    std::optional<frame::Answer> readClock(const QByteArray& body);
    std::optional<frame::Answer> setKeys(const QByteArray& body);
    std::optional<frame::Answer> readKeys(const QByteArray& body);
    std::optional<frame::Answer> writeIdentity(const QByteArray& body);
    std::optional<frame::Answer> writeMemoryDoses(const QByteArray& body);
    std::optional<frame::Answer> readMemoryDoses(const QByteArray& body);
    std::optional<frame::Answer> readHeader(const QByteArray& body);
    std::optional<frame::Answer> clearBy(const QByteArray& body);
    std::optional<frame::Answer> readGasRecord(const QByteArray& body);
    std::optional<frame::Answer> writeTableRecord(const QByteArray& body);
    std::optional<frame::Answer> readTableRecord(const QByteArray& body);
    std::optional<frame::Answer> startTableWrite(const QByteArray& body);
    std::optional<frame::Answer> countTable(const QByteArray& body);
    std::optional<frame::Answer> addGasRecordFrom(const QByteArray& body);

    Table& tableOf(int mode, int storage);
    const Table& tableOf(int mode, int storage) const;
    static std::uint32_t recordSize(int storage);

    Identity identity_{1, 0, 0, 0, 0, 1};
    std::vector<ErasedUnseen> erasedUnseen_;
    Firmware firmware_{0x01, 0x00};
    WallClock wallClock_;
    QDateTime clockBase_;     // the device clock at wallAtBase_
    QDateTime wallAtBase_;
    bool running_ = true;
    KeyBytes keys_{};
    std::array<MemoryDoses, kModes> memory_{};
    std::array<std::array<Table, 2>, kModes> tables_;
    std::array<Log, kLogPairs> logs_;
    std::uint8_t sequence_ = 0;
};

} // namespace corvan::sim
