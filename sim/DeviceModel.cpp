// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/DeviceModel.h"

#include <QElapsedTimer>


namespace corvan::sim {

namespace {

constexpr std::uint8_t kPresence = 0x04;
// Milliseconds on a clock that only goes forward, for how long ago a record was added.
qint64 steadyMs()
{
    static const QElapsedTimer since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since.elapsed();
}

constexpr std::uint8_t kDeviceType = 0x43;
constexpr std::uint8_t kClockControl = 0x13;
constexpr std::uint8_t kEndMarker = 0x0D;
constexpr std::uint8_t kDone = 255;
constexpr std::uint8_t kAddRefused = 254;

// Where the log memory begins; the pairs' areas follow one another in download order.
constexpr std::uint32_t kLogMemoryBase = 0x1000;

// A pair's position here is also its index in logs_, and the constructor lays out the log areas in
// this order, so reordering the entries moves the addresses that answer 38 reports. Mode 5 has
// storage 1 only.
constexpr std::array<std::array<int, 2>, kLogPairs> kLogPairOrder{{
    {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1},
    {3, 2}, {3, 3}, {4, 1}, {4, 2}, {4, 3}, {5, 1},
}};

// The cast keeps bytes from 0x80 up positive where char is signed. There is no length check here:
// callers compare the body size first.
std::uint8_t at(const QByteArray& bytes, int i)
{
    return std::uint8_t(bytes.at(i));
}

// Needs a value of 0 to 99: 47 gives 4 << 4 | 7, which is 0x47.
std::uint8_t toBcd(int value)
{
    return std::uint8_t((value / 10) << 4 | (value % 10));
}

// -1 when the byte is not two decimal digits.
int fromBcd(std::uint8_t byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool validMode(int mode)
{
    return mode >= 1 && mode <= kModes;
}

// Least significant byte first, as the header addresses and record times travel; counts and record
// indexes go the other way, through appendBe16.
void appendLe32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendBe16(QByteArray& out, std::uint32_t value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void appendCode(QByteArray& out, const Code& code)
{
    out.append(reinterpret_cast<const char*>(code.data()), kCodeSize);
}

// The caller must have checked that kCodeSize bytes follow first.
Code codeAt(const QByteArray& bytes, int first)
{
    Code code;
    for (int i = 0; i < kCodeSize; ++i)
        code[i] = at(bytes, first + i);
    return code;
}

// The earliest time the device clock accepts, and the zero point of the seconds stored in gas
// records.
const QDateTime& clockMinimum()
{
    static const QDateTime t(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::UTC);
    return t;
}

const QDateTime& clockMaximum()
{
    static const QDateTime t(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC);
    return t;
}

} // namespace

bool isLogPair(int mode, int storage)
{
    return logPairIndex(mode, storage) >= 0;
}

// A linear search over the 13 entries; the result indexes logs_ directly, so callers must test for
// -1 before using it.
int logPairIndex(int mode, int storage)
{
    for (int i = 0; i < kLogPairs; ++i) {
        if (kLogPairOrder[i][0] == mode && kLogPairOrder[i][1] == storage)
            return i;
    }
    return -1;
}

bool isTableStorage(int storage)
{
    return storage == 2 || storage == 3;
}

DeviceModel::DeviceModel()
    : wallClock_(&DeviceModel::pcWallClock)
{
    for (auto& doses : memory_)
        doses.fill(0);
    // Each area holds a full log of its pair, so the areas never overlap. Pair (1, 1) starts at
    // 4096 and takes 1001 * 8 = 8008 bytes, so (1, 2) starts at 12104 and, with 16-byte records,
    // (1, 3) at 28120.
    std::uint32_t address = kLogMemoryBase;
    for (int i = 0; i < kLogPairs; ++i) {
        logs_[i].start = address;
        logs_[i].read = address;
        address += kLogCapacity * recordSize(kLogPairOrder[i][1]);
    }
    // The wall clock is read once and copied, so the device clock starts exactly equal to it.
    wallAtBase_ = wallClock_();
    clockBase_ = wallAtBase_;
}

// The local date and time are relabelled as UTC, not converted: 14:00 local stays 14:00. Later
// arithmetic on the value then involves no time zone offset.
QDateTime DeviceModel::pcWallClock()
{
    const QDateTime local = QDateTime::currentDateTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

std::uint32_t DeviceModel::recordSize(int storage)
{
    return storage == 1 ? 8 : 16;
}

// Needs a time from 2000 on, as an earlier one would wrap. The whole range up to the end of 2099
// is under 3.16 billion seconds, which fits 32 bits unsigned but not signed.
std::uint32_t DeviceModel::secondsSince2000(const QDateTime& time)
{
    return std::uint32_t(clockMinimum().secsTo(time));
}

QDateTime DeviceModel::fromSecondsSince2000(std::uint32_t seconds)
{
    return clockMinimum().addSecs(seconds);
}

// --- state -----------------------------------------------------------------------------------

bool DeviceModel::setIdentity(const Identity& digits)
{
    // Every digit is checked before anything is stored, so a rejected identity leaves the old one
    // in place.
    for (std::uint8_t d : digits) {
        if (d > 9)
            return false;
    }
    identity_ = digits;
    return true;
}

// The clock is not ticked: it is the base time plus the wall time elapsed since the base was
// taken, or the base alone while stopped. Milliseconds are cut off, not rounded.
QDateTime DeviceModel::clock() const
{
    QDateTime now = clockBase_;
    if (running_)
        now = clockBase_.addMSecs(wallAtBase_.msecsTo(wallClock_()));
    const QTime t = now.time();
    return QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
}

bool DeviceModel::setClock(const QDateTime& time)
{
    // Takes the date and time as displayed and drops the caller's time zone, so the comparisons
    // with the UTC limits are between like values.
    const QDateTime t(time.date(), time.time(), Qt::UTC);
    if (!t.isValid() || t < clockMinimum() || t > clockMaximum())
        return false;
    // Both bases must change together, or the time elapsed since the old base would be added to
    // the new setting.
    clockBase_ = t;
    wallAtBase_ = wallClock_();
    return true;
}

void DeviceModel::setClockRunning(bool running)
{
    if (running == running_)
        return;
    // The clock is read before running_ changes, because clock() depends on it. Rebasing then
    // freezes the time on a stop, and on a start keeps the stopped period from being counted.
    const QDateTime now = clock();
    running_ = running;
    clockBase_ = now;
    wallAtBase_ = wallClock_();
}

void DeviceModel::setWallClock(WallClock wallClock)
{
    // Read through the old source first; rebasing on the new one keeps the device clock from
    // jumping by the difference between the two.
    const QDateTime now = clock();
    wallClock_ = std::move(wallClock);
    clockBase_ = now;
    wallAtBase_ = wallClock_();
}

// Takes exactly four ASCII digits. The last two go into the first byte: "1234" is stored as 0x34,
// 0x12.
bool DeviceModel::setKey(int k, const QString& fourDigits)
{
    if (k < 0 || k >= kKeys || fourDigits.size() != 4)
        return false;
    int digits[4];
    for (int i = 0; i < 4; ++i) {
        const char16_t c = fourDigits.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        digits[i] = c - u'0';
    }
    keys_[2 * k] = toBcd(digits[2] * 10 + digits[3]);
    keys_[2 * k + 1] = toBcd(digits[0] * 10 + digits[1]);
    return true;
}

// An invalid mode reads as all zeros, and the setter ignores one.
DeviceModel::MemoryDoses DeviceModel::memoryDoses(int mode) const
{
    return validMode(mode) ? memory_[mode - 1] : MemoryDoses{};
}

void DeviceModel::setMemoryDoses(int mode, const MemoryDoses& doses)
{
    if (validMode(mode))
        memory_[mode - 1] = doses;
}

// Storage 2 is at index 0 and storage 3 at index 1. The assertion is absent from release builds,
// so callers must check both arguments themselves.
DeviceModel::Table& DeviceModel::tableOf(int mode, int storage)
{
    Q_ASSERT(validMode(mode) && isTableStorage(storage));
    return tables_[mode - 1][storage - 2];
}

const DeviceModel::Table& DeviceModel::tableOf(int mode, int storage) const
{
    Q_ASSERT(validMode(mode) && isTableStorage(storage));
    return tables_[mode - 1][storage - 2];
}

const std::vector<TableRecord>& DeviceModel::table(int mode, int storage) const
{
    // Static because the function returns a reference, which must stay valid after the call for an
    // invalid pair too.
    static const std::vector<TableRecord> none;
    return validMode(mode) && isTableStorage(storage) ? tableOf(mode, storage).records : none;
}

// Unlike request 42, this does not need the table to be opened for writing. It also returns false
// for an invalid mode or storage.
bool DeviceModel::addTableRecord(int mode, int storage, const TableRecord& record)
{
    if (!validMode(mode) || !isTableStorage(storage))
        return false;
    auto& records = tableOf(mode, storage).records;
    if (int(records.size()) >= kTableCapacity)
        return false;
    TableRecord stored = record;
    if (storage == 3)
        stored.total = stored.parcialGas = 0;   // a barrel record holds a code and a dose
    records.push_back(stored);
    return true;
}

void DeviceModel::clearTable(int mode, int storage)
{
    // Replacing the whole Table also drops its writing flag, so request 42 is refused until
    // request 47 opens the table again.
    if (validMode(mode) && isTableStorage(storage))
        tableOf(mode, storage) = Table{};
}

const std::vector<GasRecord>& DeviceModel::gasLog(int mode, int storage) const
{
    static const std::vector<GasRecord> none;
    const int pair = logPairIndex(mode, storage);
    return pair < 0 ? none : logs_[pair].records;
}

bool DeviceModel::addGasRecord(int mode, int storage, const GasRecord& record)
{
    const int pair = logPairIndex(mode, storage);
    if (pair < 0 || record.operatorNumber > 15)
        return false;
    auto& records = logs_[pair].records;
    if (int(records.size()) >= kLogCapacity)
        return false;
    GasRecord stored = record;
    if (storage == 1)
        stored.code = blankCode();   // an 8-byte storage-1 record has no room for a code
    records.push_back(stored);
    logs_[pair].arrivedMs.resize(records.size() - 1, 0);
    logs_[pair].arrivedMs.push_back(steadyMs());
    return true;
}

// The write address is not stored but worked out from the read address and the record count. Three
// records in a fresh (1, 1) log give start 4096, read 4096 and write 4096 + 3 * 8 = 4120.
LogHeader DeviceModel::logHeader(int mode, int storage) const
{
    const int pair = logPairIndex(mode, storage);
    if (pair < 0)
        return {};
    const Log& log = logs_[pair];
    return {log.start, log.read + std::uint32_t(log.records.size()) * recordSize(storage),
            log.read};
}

bool DeviceModel::clear(int kind)
{
    if (kind < 1 || kind > 3)
        return false;
    if (kind & 1) {
        // The read address moves up to the write address, as the device's erase leaves it;
        // it goes back to the area's start once it has passed a whole area.
        for (int i = 0; i < kLogPairs; ++i) {
            Log& log = logs_[i];
            const qint64 now = steadyMs();
            log.arrivedMs.resize(log.records.size(), now);
            for (std::size_t k = log.counted; k < log.records.size(); ++k) {
                erasedUnseen_.push_back({kLogPairOrder[i][0], kLogPairOrder[i][1], log.records[k],
                                         now - log.arrivedMs[k]});
                if (onErasedUnseen)
                    onErasedUnseen(erasedUnseen_.back());
            }
            log.counted = 0;
            const std::uint32_t size = recordSize(kLogPairOrder[i][1]);
            log.read += std::uint32_t(log.records.size()) * size;
            if (log.read - log.start >= kLogCapacity * size)
                log.read = log.start;
            log.records.clear();
            log.arrivedMs.clear();
        }
    }
    if (kind & 2) {
        for (auto& mode : tables_) {
            for (auto& table : mode)
                table = Table{};
        }
    }
    return true;
}

// --- answers ---------------------------------------------------------------------------------

frame::Answer DeviceModel::make(std::uint8_t code, const QByteArray& data)
{
    // Each answer made, refusals included, uses up one sequence number; the counter wraps from 255
    // to 0. The length field is one byte, so data must stay within 255 bytes.
    return frame::Answer{code, std::uint8_t(data.size()), sequence_++, data};
}

frame::Answer DeviceModel::refuse(std::uint8_t command)
{
    // The refusal's data is the command it refuses, so the host can match it to its request.
    return make(kRefusal, QByteArray(1, char(command)));
}

// The first body byte selects the handler, which checks the length and arguments before it changes
// state. A handler returns nothing to reject a request, and that, like an unknown command, becomes
// a refusal at the end.
std::optional<frame::Answer> DeviceModel::answer(const frame::Request& request)
{
    const QByteArray& body = request.body;
    if (body.isEmpty())
        return std::nullopt;
    const std::uint8_t command = at(body, 0);
    std::optional<frame::Answer> result;
    switch (command) {
    case kPresence: result = presence(body); break;
    case 21: result = setClockFrom(body); break;
    case 22: result = readClock(body); break;
    case 23: result = setKeys(body); break;
    case 24: result = readKeys(body); break;
    case 25: result = writeIdentity(body); break;
    case 36: result = writeMemoryDoses(body); break;
    case 37: result = readMemoryDoses(body); break;
    case 38: result = readHeader(body); break;
    case 39: result = clearBy(body); break;
    case 41: result = readGasRecord(body); break;
    case 42: result = writeTableRecord(body); break;
    case 43: result = readTableRecord(body); break;
    case 47: result = startTableWrite(body); break;
    case 49: result = countTable(body); break;
    case 50: result = addGasRecordFrom(body); break;
    default: break;
    }
    return result ? result : refuse(command);
}

// The only handler whose answer code is unrelated to the request: command 4 is answered with 20.
// The data is four leading bytes and the six identity digits.
std::optional<frame::Answer> DeviceModel::presence(const QByteArray& body)
{
    if (body.size() != 1)
        return std::nullopt;
    QByteArray data;
    data.append(char(kDeviceType));
    data.append(char(0));
    data.append(char(firmware_[0]));
    data.append(char(firmware_[1]));
    for (std::uint8_t d : identity_)
        data.append(char(d));
    return make(20, data);
}

QByteArray DeviceModel::clockBlock() const
{
    const QDateTime now = clock();
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray block;
    block.append(char(toBcd(t.second())));
    block.append(char(toBcd(t.minute())));
    block.append(char(toBcd(t.hour())));
    // The block counts from Sunday 1 to Saturday 7: Qt's Sunday 7 gives 7 % 7 + 1 = 1, and Monday
    // 1 gives 2.
    block.append(char(d.dayOfWeek() % 7 + 1));   // Qt counts Monday 1 .. Sunday 7
    block.append(char(toBcd(d.day())));
    block.append(char(toBcd(d.month())));
    block.append(char(toBcd(d.year() % 100)));   // a two-digit year rolls 99 to 00
    block.append(char(kClockControl));
    block.append(char(0));
    return block;
}

// Bytes 1 to 7 follow the order of clockBlock; byte 8 is required by the length check but not
// read.
std::optional<frame::Answer> DeviceModel::setClockFrom(const QByteArray& body)
{
    if (body.size() != 9)
        return std::nullopt;
    const int second = fromBcd(at(body, 1));
    const int minute = fromBcd(at(body, 2));
    const int hour = fromBcd(at(body, 3));
    const int day = fromBcd(at(body, 5));
    const int month = fromBcd(at(body, 6));
    const int year = fromBcd(at(body, 7));
    // The day of the week (byte 4) is not kept: the device derives it from the date.
    const QDate date(2000 + year, month, day);
    // A field that is not BCD is -1 here. Building the date and time from it is harmless, but the
    // sign tests below are still needed: a year of -1 would otherwise pass as 1999 or a valid
    // date.
    const QTime time(hour, minute, second);
    if (second < 0 || minute < 0 || hour < 0 || day < 0 || month < 0 || year < 0
        || !date.isValid() || !time.isValid())
        return std::nullopt;
    if (!setClock(QDateTime(date, time, Qt::UTC)))
        return std::nullopt;
    // The block is built after the clock is set, so the host gets back the new time with the
    // weekday worked out from its date.
    return make(21, clockBlock());
}

std::optional<frame::Answer> DeviceModel::readClock(const QByteArray& body)
{
    // The second byte must be present, but its value is not looked at.
    if (body.size() != 2)
        return std::nullopt;
    return make(22, clockBlock());
}

std::optional<frame::Answer> DeviceModel::setKeys(const QByteArray& body)
{
    if (body.size() != 1 + 2 * kKeys)
        return std::nullopt;
    // Collected in a local copy first, so one byte that is not BCD rejects the request without
    // changing any stored key.
    KeyBytes keys;
    for (int i = 0; i < 2 * kKeys; ++i) {
        keys[i] = at(body, 1 + i);
        if (fromBcd(keys[i]) < 0)
            return std::nullopt;
    }
    keys_ = keys;
    // The reply is a full answer 24 with the keys as now stored. The argument is just a two-byte
    // body that meets the length check of readKeys.
    return readKeys(QByteArray(2, char(24)));
}

std::optional<frame::Answer> DeviceModel::readKeys(const QByteArray& body)
{
    if (body.size() != 2)
        return std::nullopt;
    QByteArray data(reinterpret_cast<const char*>(keys_.data()), qsizetype(keys_.size()));
    data.append(char(0));
    return make(24, data);
}

std::optional<frame::Answer> DeviceModel::writeIdentity(const QByteArray& body)
{
    if (body.size() != 7)
        return std::nullopt;
    Identity digits;
    for (int i = 0; i < 6; ++i)
        digits[i] = at(body, 1 + i);
    if (!setIdentity(digits))
        return std::nullopt;
    return make(25, QByteArray(1, char(kDone)));
}

std::optional<frame::Answer> DeviceModel::writeMemoryDoses(const QByteArray& body)
{
    // The size test must come first, since reading byte 1 of a shorter body would run past its
    // end.
    if (body.size() != 2 + kMemoryDoses || !validMode(at(body, 1)))
        return std::nullopt;
    MemoryDoses doses;
    for (int i = 0; i < kMemoryDoses; ++i)
        doses[i] = at(body, 2 + i);
    memory_[at(body, 1) - 1] = doses;
    return make(36, QByteArray(1, char(kDone)));
}

std::optional<frame::Answer> DeviceModel::readMemoryDoses(const QByteArray& body)
{
    if (body.size() != 2 || !validMode(at(body, 1)))
        return std::nullopt;
    const int mode = at(body, 1);
    QByteArray data(1, char(mode));
    for (std::uint8_t dose : memory_[mode - 1])
        data.append(char(dose));
    return make(37, data);
}

std::optional<frame::Answer> DeviceModel::readHeader(const QByteArray& body)
{
    if (body.size() != 3 || !isLogPair(at(body, 1), at(body, 2)))
        return std::nullopt;
    const LogHeader header = logHeader(at(body, 1), at(body, 2));
    Log& log = logs_[logPairIndex(at(body, 1), at(body, 2))];
    log.counted = log.records.size();
    QByteArray data = body.mid(1, 2);
    appendLe32(data, header.start);
    appendLe32(data, header.write);
    appendLe32(data, header.read);
    return make(38, data);
}

std::optional<frame::Answer> DeviceModel::clearBy(const QByteArray& body)
{
    if (body.size() != 2 || !clear(at(body, 1)))
        return std::nullopt;
    return make(39, QByteArray(1, char(kDone)));
}

std::optional<frame::Answer> DeviceModel::readGasRecord(const QByteArray& body)
{
    if (body.size() != 5 || !isLogPair(at(body, 1), at(body, 2)))
        return std::nullopt;
    const int mode = at(body, 1);
    const int storage = at(body, 2);
    // The index is sent high byte first: 0x01, 0x2C is 300.
    const int k = at(body, 3) << 8 | at(body, 4);
    const auto& records = gasLog(mode, storage);
    // An index past the end is not refused: the reply holds the mode and storage alone, and its
    // short length marks that there is no such record.
    if (k >= int(records.size()))
        return make(41, body.mid(1, 2));
    const GasRecord& r = records[k];
    QByteArray data;
    data.append(char(r.dose));
    data.append(char(r.operatorNumber));
    appendLe32(data, r.seconds);
    appendCode(data, storage == 1 ? blankCode() : r.code);
    data.append(char(mode));
    data.append(char(storage));
    appendBe16(data, std::uint32_t(k));
    data.append(char(kEndMarker));
    return make(41, data);
}

// Appends to a table that request 47 has opened; records carry no index, so their order of arrival
// becomes their position. A closed or full table is refused.
std::optional<frame::Answer> DeviceModel::writeTableRecord(const QByteArray& body)
{
    if (body.size() < 3 || !validMode(at(body, 1)) || !isTableStorage(at(body, 2)))
        return std::nullopt;
    const int mode = at(body, 1);
    const int storage = at(body, 2);
    // Both blocks start with the code and the dose; a lot adds a two-byte total. The whole body is
    // thus 16 bytes for a lot and 14 for a barrel.
    const int blockSize = storage == 2 ? 13 : 11;
    Table& table = tableOf(mode, storage);
    if (body.size() != 3 + blockSize || !table.writing
        || int(table.records.size()) >= kTableCapacity)
        return std::nullopt;
    TableRecord record;
    record.code = codeAt(body, 3);
    record.dose = at(body, 13);
    if (storage == 2)
        record.total = std::uint16_t(at(body, 14) << 8 | at(body, 15));
    table.records.push_back(record);
    return make(42, QByteArray(1, char(kDone)));
}

std::optional<frame::Answer> DeviceModel::readTableRecord(const QByteArray& body)
{
    if (body.size() != 5 || !validMode(at(body, 1)) || !isTableStorage(at(body, 2)))
        return std::nullopt;
    const int mode = at(body, 1);
    const int storage = at(body, 2);
    const int k = at(body, 3) << 8 | at(body, 4);
    const auto& records = tableOf(mode, storage).records;
    if (k >= int(records.size()))
        return make(43, body.mid(1, 2));
    const TableRecord& r = records[k];
    QByteArray data;
    appendCode(data, r.code);
    data.append(char(r.dose));
    // A barrel sends zeros for these two fields, so both storages share one layout and the bytes
    // after them keep their positions.
    appendBe16(data, storage == 2 ? r.total : 0);
    appendBe16(data, storage == 2 ? r.parcialGas : 0);
    data.append(char(0));
    appendBe16(data, std::uint32_t(k));
    data.append(char(mode));
    data.append(char(storage));
    data.append(char(kEndMarker));
    return make(43, data);
}

std::optional<frame::Answer> DeviceModel::startTableWrite(const QByteArray& body)
{
    if (body.size() != 3 || !validMode(at(body, 1)) || !isTableStorage(at(body, 2)))
        return std::nullopt;
    Table& table = tableOf(at(body, 1), at(body, 2));
    // Opening a table empties it at once, before any new record arrives. It then stays open, as
    // request 42 does not close it, until the table is cleared.
    table.records.clear();
    table.writing = true;
    return make(47, QByteArray(1, char(kDone)));
}

std::optional<frame::Answer> DeviceModel::countTable(const QByteArray& body)
{
    if (body.size() != 3 || !validMode(at(body, 1)) || !isTableStorage(at(body, 2)))
        return std::nullopt;
    QByteArray data = body.mid(1, 2);
    // High byte first, like the record indexes; a full table of 251 records gives 0x00, 0xFB.
    appendBe16(data, std::uint32_t(tableOf(at(body, 1), at(body, 2)).records.size()));
    return make(49, data);
}

std::optional<frame::Answer> DeviceModel::addGasRecordFrom(const QByteArray& body)
{
    if (body.size() != 3 + 12 || !isLogPair(at(body, 1), at(body, 2)))
        return std::nullopt;
    GasRecord record;
    record.dose = at(body, 3);
    record.operatorNumber = at(body, 4);
    // The request carries no time: the record is stamped with the device clock, so a stopped or
    // reset clock shows in the log.
    record.seconds = secondsSince2000(clock());
    record.code = codeAt(body, 5);
    // A full log or an operator above 15 still gets an answer 50, holding 254; only a wrong length
    // or a pair without a log is refused.
    const bool added = addGasRecord(at(body, 1), at(body, 2), record);
    return make(50, QByteArray(1, char(added ? kDone : kAddRefused)));
}

} // namespace corvan::sim
