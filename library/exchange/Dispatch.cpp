// SPDX-License-Identifier: LGPL-2.1-or-later
// The answer handlers: each reads the data positions of its answer, converts them with the
// codecs and stores them in the library state. A conversion that fails records error 3.
#include "exchange/Exchange.h"

#include "exchange/DeviceData.h"
#include "codecs/Codecs.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvan {

namespace {

using codecs::Bytes2ToValor;
using codecs::Bytes4ToValor;

// Copies N consecutive answer bytes; the last position passed to AnswerBytes is inclusive, hence
// first + N - 1.
template <std::size_t N>
std::array<std::uint8_t, N> answerBlock(SerialLink& link, std::uint8_t first)
{
    std::array<std::uint8_t, N> block{};
    link.AnswerBytes(block, first, std::uint8_t(first + N - 1));
    return block;
}

// The false result lets a handler record the error and leave in one statement; an error already
// pending is kept.
bool failData(DeviceData& s)
{
    s.recordError(error::Data);
    return false;
}

// The version sits at positions 2-3, ahead of the identity digits at 4-9, so the answer needs ten
// bytes, as layoutSize demands.
bool onIdentity(SerialLink& link, DeviceData& s)
{
    const auto id = answerBlock<6>(link, 4);
    if (!codecs::BytesToId(id, s.identity))
        return false;
    const auto version = answerBlock<2>(link, 2);
    return codecs::BytesToVer(version, s.version);
}

bool onClock(SerialLink& link, DeviceData& s)
{
    // Nine bytes are fetched, the whole layout that layoutSize requires, but only the first seven
    // are decoded as clock fields.
    const auto block = answerBlock<9>(link, 0);
    if (!codecs::RtcToFecha(std::span<const std::uint8_t, 7>(block.data(), 7), s.clock))
        return failData(s);
    return true;
}

bool onKeys(SerialLink& link, DeviceData& s)
{
    const auto block = answerBlock<33>(link, 0);
    // Decoding goes into a copy, so that a failure would leave the held keys as they were.
    std::array<QString, 16> keys = s.keys;
    if (!codecs::BytesToClaves(std::span<const std::uint8_t, 32>(block.data(), 32), keys))
        return failData(s);
    s.keys = keys;
    return true;
}

// Byte 0 names the operation mode and bytes 1 to 10 hold the doses, which land in records 0 to 9
// of that mode's table. The mode also picks the text form: byte 125 reads "125" in mode 3 and
// "12.5" in the others.
bool onMemoryDoses(SerialLink& link, DeviceData& s)
{
    const int m = link.AnswerByte(0);
    if (!isOperationMode(m))
        return failData(s);
    for (int i = 0; i < kMemoryDoses; ++i) {
        QString& dosis = s.doses[std::size_t(m - 1)][std::size_t(i)].dosis;
        if (!codecs::DosisByteToText(std::uint8_t(m), link.AnswerByte(std::uint8_t(1 + i)), dosis))
            return failData(s);
    }
    return true;
}

bool onDoseCount(SerialLink& link, DeviceData& s)
{
    const int m = link.AnswerByte(0);
    if (!isOperationMode(m))
        return failData(s);
    // High byte first: bytes 0x01 and 0x2C give 300. Byte 1, the storage mode, is compared only in
    // namesWhatWasAsked.
    s.doseCounts[std::size_t(m - 1)] = Bytes2ToValor(link.AnswerByte(2), link.AnswerByte(3));
    return true;
}

bool onDoseRecord(SerialLink& link, DeviceData& s, std::uint8_t length)
{
    if (length == kNoRecordLength)
        return true;
    const int m = link.AnswerByte(18);
    const int a = link.AnswerByte(19);
    const int k = Bytes2ToValor(link.AnswerByte(16), link.AnswerByte(17));
    // A record the table cannot hold ends the transfer instead of being dropped.
    if (!isOperationMode(m) || k >= kDoseRecords)
        return failData(s);
    // A dose that cannot be converted fails the read: a table taken with one record missing
    // its dose would be written back wrong.
    QString dosis;
    if (!codecs::DosisByteToText(std::uint8_t(m), link.AnswerByte(10), dosis))
        return failData(s);
    DoseRecord& record = s.doses[std::size_t(m - 1)][std::size_t(k)];
    record.id = codecs::BytesToCodigo(answerBlock<10>(link, 0));
    record.dosis = dosis;
    if (a == 2) {
        record.total = Bytes2ToValor(link.AnswerByte(11), link.AnswerByte(12));
        record.parcial_gas = Bytes2ToValor(link.AnswerByte(13), link.AnswerByte(14));
    }
    return true;
}

// A header value: four bytes, least significant first; false when it does not fit 32 bits signed.
bool headerValue(SerialLink& link, std::uint8_t first, std::int32_t& value)
{
    const std::uint64_t v = Bytes4ToValor(link.AnswerByte(first + 3), link.AnswerByte(first + 2),
                                          link.AnswerByte(first + 1), link.AnswerByte(first));
    // Compared while still 64 bits wide, so 0x80000000 and above is turned down before the
    // narrowing cast could make it negative.
    if (v > std::uint64_t(INT32_MAX))
        return false;
    value = std::int32_t(v);
    return true;
}

// Failures here return false without recording an error code, so the caller learns of them only
// through Reply::Refused. The values are written straight into the stored header: when a later one
// fails, the earlier ones stay.
bool onGasHeader(SerialLink& link, DeviceData& s)
{
    const int m = link.AnswerByte(0);
    const int a = link.AnswerByte(1);
    if (!isOperationMode(m) || !isStorageMode(a))
        return false;
    GasHeader& header = s.gasHeaders[std::size_t(m - 1)][std::size_t(a - 1)];
    if (!headerValue(link, 2, header.value1) || !headerValue(link, 6, header.value2)
        || !headerValue(link, 10, header.value3))
        return false;
    const std::int64_t difference = std::int64_t(header.value2) - header.value3;
    if (difference < INT32_MIN || difference > INT32_MAX)
        return false;
    // The count is the distance from value3 to value2 divided by the record size, 8 bytes in
    // storage mode 1 and 16 otherwise. In mode 1 a difference of 800 gives 100 records; 20 gives
    // 2.5 and so 2, while 28 gives 3.5 and so 4.
    const double bytesPerRecord = a == 1 ? 8.0 : 16.0;
    // Halves go to the even neighbour, as the device's own arithmetic does.
    header.count = std::int32_t(std::nearbyint(double(difference) / bytesPerRecord));
    return true;
}

bool onGasRecord(SerialLink& link, DeviceData& s, std::uint8_t length)
{
    if (length == kNoRecordLength)
        return true;
    // The trailer is located by counting back from the length; below 5 the subtraction would go
    // negative and wrap in the cast to a byte.
    if (length < 5)
        return failData(s);
    // With length 21 the mode is at position 16, the storage mode at 17 and the record number at
    // 18-19, high byte first.
    const int m = link.AnswerByte(std::uint8_t(length - 5));
    const int a = link.AnswerByte(std::uint8_t(length - 4));
    const int k = Bytes2ToValor(link.AnswerByte(std::uint8_t(length - 3)),
                                link.AnswerByte(std::uint8_t(length - 2)));
    // A record the log cannot hold ends the transfer instead of being dropped.
    if (!isOperationMode(m) || !isStorageMode(a) || k >= kGasRecords)
        return failData(s);
    // Filled as a local and stored only after every check has passed, so a refused answer leaves
    // its slot as it was, not half written or marked as fetched.
    GasRecord record;
    record.fetched = true;
    record.doseByte = link.AnswerByte(0);
    if (!codecs::DosisByteToText(std::uint8_t(m), record.doseByte, record.dosis))
        return failData(s);
    // The answer counts operators from 0 and the record from 1: 0 to 15 become 1 to 16. The sum is
    // an int, so 255 becomes 256 and is refused rather than wrapping to 0.
    const int operador = link.AnswerByte(1) + 1;
    if (operador > 16)
        return failData(s);
    record.operador = std::uint8_t(operador);
    if (!codecs::SegundosToFecha(answerBlock<4>(link, 2), record.reloj))
        return failData(s);
    record.id = codecs::BytesToCodigo(answerBlock<10>(link, 6));
    s.gasRecord(m, a, k) = record;
    return true;
}

// The data bytes an answer must carry for its handler: the positions it reads.
int layoutSize(std::uint8_t code, std::uint8_t length)
{
    // Each size is the highest position read plus one. A code not listed needs no data bytes. A
    // handler that starts reading further must have its size raised here, since dispatch relies on
    // this check before calling it.
    switch (code) {
    case kPresenceAnswer:
        return 10;
    case command::WriteClock:
    case command::ReadClock:
        return 9;
    case command::WriteKeys:
    case command::ReadKeys:
        return 33;
    case command::ReadMemoryDoses:
        return 1 + kMemoryDoses;
    case command::ReadDoseRecord:
        return length == kNoRecordLength ? 0 : 20;
    case command::DoseRecordCount:
        return 4;
    case command::GasHeader:
        return 14;
    case command::GasRecord:
        // The record, and the trailer found from the data-length field.
        return length == kNoRecordLength ? 0 : std::max<int>(16, length - 1);
    case command::AddGasRecord:
        return 1;
    default:
        return 0;
    }
}

// Whether an answer names the mode, storage mode and record that were asked for. `byte(k)`
// reads data byte k, `count` is how many the answer carries: a position it does not carry is
// not judged here (the layout check refuses such an answer).
template <typename ByteAt>
bool namesAsked(ByteAt byte, int count, std::uint8_t code, std::uint8_t length, const Asked& asked)
{
    const auto pair = [&](int first) {
        return first + 1 >= count
            || (byte(first) == asked.operation && byte(first + 1) == asked.storage);
    };
    const auto number = [&](int first) {
        return first + 1 >= count || Bytes2ToValor(byte(first), byte(first + 1)) == asked.record;
    };
    switch (code) {
    case command::ReadMemoryDoses:
        return count < 1 || byte(0) == asked.operation;
    case command::DoseRecordCount:
        // Only the mode is checked: the count answer's byte 1 is not defined as the storage
        // mode, and devices send other values there. What makes a table read safe is that
        // every record answer after it names its pair (data 18 and 19) and its number, and
        // that the read ends only at "no record". Do not add byte 1 back to this check.
        return count < 1 || byte(0) == asked.operation;
    case command::GasHeader:
        return pair(0);
    case command::ReadDoseRecord:
        return length == kNoRecordLength ? pair(0) : pair(18) && number(16);
    case command::GasRecord:
        return length < 5 || (pair(length - 5) && number(length - 3));
    default:
        return true;
    }
}

bool namesWhatWasAsked(SerialLink& link, std::uint8_t code, std::uint8_t length,
                       const Asked& asked)
{
    const auto byte = [&](int k) { return link.AnswerByte(std::uint8_t(k)); };
    return namesAsked(byte, link.AnswerCount(), code, length, asked);
}

// What a request asks for, from its own bytes: the command, then (for the reads that name
// something) the operation mode, the storage mode and the record number, high byte first.
std::optional<Asked> askedBy(const frame::Request& request)
{
    const QByteArray& body = request.body;
    if (body.isEmpty())
        return std::nullopt;
    const auto at = [&](int i) { return std::uint8_t(body.at(i)); };
    switch (at(0)) {
    case command::ReadMemoryDoses:
        return body.size() >= 2 ? std::optional(Asked{at(1), 0}) : std::nullopt;
    case command::DoseRecordCount:
    case command::GasHeader:
        return body.size() >= 3 ? std::optional(Asked{at(1), at(2)}) : std::nullopt;
    case command::ReadDoseRecord:
    case command::GasRecord:
        return body.size() >= 5 ? std::optional(Asked{at(1), at(2), at(3) << 8 | at(4)})
                                : std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

bool answerNamesRequest(const frame::Answer& answer, const frame::Request& request)
{
    const auto asked = askedBy(request);
    if (!asked || request.body.isEmpty() || answer.code != std::uint8_t(request.body.at(0)))
        return true;
    const auto byte = [&](int k) {
        return k < answer.data.size() ? std::uint8_t(answer.data.at(k)) : std::uint8_t(0);
    };
    return namesAsked(byte, int(answer.data.size()), answer.code, answer.length, *asked);
}

// Checks run from the code to the byte count to the request's own numbers, and only then does a
// handler store anything. Failed means a short answer or one that does not match what was asked;
// Refused means an unexpected code or a handler that returned false. With a null asked, the
// comparison with the request is skipped, and a gas answer without a record is accepted.
Reply dispatch(SerialLink& link, DeviceData& s, std::uint8_t expected, const Asked* asked)
{
    const std::uint8_t code = link.AnswerCode();
    const std::uint8_t length = link.AnswerLength();
    (void)link.AnswerExtra();
    if (code != expected)
        return Reply::Refused;
    // Must come before namesWhatWasAsked and the handlers, which read positions without checking
    // the count themselves.
    if (link.AnswerCount() < layoutSize(code, length))
        return Reply::Failed;
    // Every record a download asks for lies inside its pair's count.
    if (asked && code == command::GasRecord && length == kNoRecordLength)
        return Reply::Failed;

    if (asked && !namesWhatWasAsked(link, code, length, *asked))
        return Reply::Failed;

    const auto reply = [](bool taken) { return taken ? Reply::Accepted : Reply::Refused; };
    switch (code) {
    case kPresenceAnswer:
        return reply(onIdentity(link, s));
    case command::WriteClock:
    case command::ReadClock:
        return reply(onClock(link, s));
    case command::WriteKeys:
    case command::ReadKeys:
        return reply(onKeys(link, s));
    case command::ReadMemoryDoses:
        return reply(onMemoryDoses(link, s));
    case command::ReadDoseRecord:
        return reply(onDoseRecord(link, s, length));
    case command::DoseRecordCount:
        return reply(onDoseCount(link, s));
    case command::GasHeader:
        return reply(onGasHeader(link, s));
    case command::GasRecord:
        return reply(onGasRecord(link, s, length));
    case command::AddGasRecord:
        // The single data byte is the verdict: 255 accepts the added record, any other value
        // refuses it.
        return link.AnswerByte(0) == 255 ? Reply::Accepted : Reply::Refused;
    default:
        return Reply::Accepted;   // 25, 36, 39, 42, 47: the code alone is the answer
    }
}

} // namespace corvan
