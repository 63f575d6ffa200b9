// SPDX-License-Identifier: LGPL-2.1-or-later
// The wire framing shared by every implementation that speaks to a device or plays one:
// one encoder and one resynchronising decoder for each direction. Layout in docs/protocol.md.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <utility>

namespace corvan::frame {

constexpr std::uint8_t kRequestStart = 0xA5;
constexpr std::uint8_t kAnswerStart = 0x5A;
constexpr int kRequestOverhead = 5;   // start, count, announced length, two CRC bytes
constexpr int kAnswerOverhead = 7;    // start, count, code, length field, extra, two CRC bytes

struct Request
{
    std::uint8_t announced = 0;   // the length passed to BeginRequest
    QByteArray body;              // command code, then its parameter bytes
    bool operator==(const Request&) const = default;
};

struct Answer
{
    std::uint8_t code = 0;
    std::uint8_t length = 0;      // the device's data-length field
    std::uint8_t extra = 0;       // the device's answer sequence number
    QByteArray data;
    bool operator==(const Answer&) const = default;
};

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection).
std::uint16_t crc16(const QByteArray& bytes);

QByteArray encode(const Request& request);
QByteArray encode(const Answer& answer);

// Accumulates received bytes and takes whole frames out of them. Bytes before a start byte,
// and frames whose CRC does not match, are skipped. Every start byte held is tried, so a
// whole frame after garbage, or after a false start that announces more bytes than have
// arrived, is found at once.
class Decoder
{
public:
    void feed(const QByteArray& bytes) { buffer_.append(bytes); }
    void clear() { buffer_.clear(); dropped_.clear(); }
    std::optional<Request> nextRequest();
    std::optional<Answer> nextAnswer();
    qsizetype pending() const { return buffer_.size(); }
    // What is held of a frame not yet whole.
    const QByteArray& held() const { return buffer_; }
    // The bytes skipped since the last call: noise, and frames cut short or failing the CRC.
    QByteArray takeDropped() { return std::exchange(dropped_, {}); }

private:
    // Finds the next whole frame with the given start byte and overhead; returns its bytes.
    std::optional<QByteArray> nextFrame(std::uint8_t start, int headerSize);
    void drop(const QByteArray& bytes);
    QByteArray buffer_;
    QByteArray dropped_;
};

} // namespace corvan::frame
