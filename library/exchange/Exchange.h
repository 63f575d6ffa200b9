// SPDX-License-Identifier: LGPL-2.1-or-later
// The command exchange: one request cycle through the serial link component, the answer
// dispatcher that routes each answer code to its handler, and the table of the thirteen
// pairs of operation mode and storage mode that the gas download walks through.
#pragma once

#include "exchange/Frame.h"
#include "exchange/SerialLink.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <variant>

namespace corvan {

struct DeviceData;

namespace command {
constexpr std::uint8_t WriteClock = 21;
constexpr std::uint8_t ReadClock = 22;
constexpr std::uint8_t WriteKeys = 23;
constexpr std::uint8_t ReadKeys = 24;
constexpr std::uint8_t WriteIdentity = 25;
constexpr std::uint8_t WriteMemoryDoses = 36;   // "$"
constexpr std::uint8_t ReadMemoryDoses = 37;    // "%"
constexpr std::uint8_t GasHeader = 38;          // "&"
constexpr std::uint8_t ClearGasLog = 39;        // "'"
constexpr std::uint8_t GasRecord = 41;          // ")"
constexpr std::uint8_t WriteDoseRecord = 42;    // "*"
constexpr std::uint8_t ReadDoseRecord = 43;     // "+"
constexpr std::uint8_t StartDoseWrite = 47;     // "/"
constexpr std::uint8_t DoseRecordCount = 49;    // "1"
constexpr std::uint8_t AddGasRecord = 50;       // "2"
} // namespace command

// The presence exchange's answer code.
constexpr std::uint8_t kPresenceAnswer = 20;
// The data-length field of an answer that carries no record.
constexpr std::uint8_t kNoRecordLength = 2;

// One parameter of a request: a single byte goes through PutByte, a block through PutBytes.
using RequestPart = std::variant<std::uint8_t, std::span<const std::uint8_t>>;

enum class Sent {
    Refused,    // BeginRequest said no request can be made now; nothing was sent
    Failed,     // SendRequest got no answer
    Answered,   // an answer is ready for Dispatch
};

// BeginRequest(announced); PutByte(command); the parts in order; SendRequest(flag, command).
Sent sendRequest(SerialLink& link, std::uint8_t announced, bool flag, std::uint8_t command,
                 std::initializer_list<RequestPart> parts);

// What a transfer asked for: an answer to a header or record read must name this pair and
// record, or it is an answer to some other request.
struct Asked
{
    std::uint8_t operation = 0;
    std::uint8_t storage = 0;
    int record = -1;   // -1: the request names no record
};

enum class Reply {
    Accepted,   // the handler took the answer
    Refused,    // another answer code, or the handler refused what it read
    Failed,     // shorter than the layout its handler reads, or naming another pair or record
                // than the one asked for: the exchange failed, as if no answer had come
};

// Reads the answer header (code, data-length field, extra, in this order); an answer whose
// code is not the expected one is Refused and stores nothing. An answer shorter than the
// positions its handler reads, or whose data-length field points past its data, is Failed.
// Otherwise the code's handler runs and gives the result. With `asked`, the answers 37, 38,
// 41, 43 and 49 must name what was asked, and a "no record" answer to a gas record read
// (which asks only for records inside the pair's count) is Failed.
Reply dispatch(SerialLink& link, DeviceData& s, std::uint8_t expected,
               const Asked* asked = nullptr);
// Whether an answer names what its request asked for, read from the request's own bytes: the
// mode of 37 and 49, the pair of 38, the pair and record number of 41 and 43. An answer with
// another code, or too short to carry what it would name, is not judged here. A link that
// waits for an answer skips one that names something else (a late or repeated answer to an
// earlier request), as it skips another command's answer; dispatch checks again.
bool answerNamesRequest(const frame::Answer& answer, const frame::Request& request);

inline bool Dispatch(SerialLink& link, DeviceData& s, std::uint8_t expected,
                     const Asked* asked = nullptr)
{
    return dispatch(link, s, expected, asked) == Reply::Accepted;
}

// The end of an exchange whose answer was lost: the link drops what it holds and error 2 is
// recorded. Always false, for the caller to return.
bool communicationFailure(SerialLink& link, DeviceData& data);

struct ModeRow
{
    std::uint8_t operation;
    std::uint8_t storage;
    const char* label;          // UTF-8
};
constexpr int kModeRows = 13;
extern const std::array<ModeRow, kModeRows> kModeTable;

// The pair at a position 0 to 12; any other position gives false and leaves the outputs.
bool GetModo(int position, std::uint8_t& operation, std::uint8_t& storage);
QString modeLabel(int position);

} // namespace corvan
