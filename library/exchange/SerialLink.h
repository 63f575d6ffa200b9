// SPDX-License-Identifier: LGPL-2.1-or-later
// The serial link component: the one seam between the library and whatever carries its
// bytes. The library talks to the device only through these fourteen operations; the real
// port (QtSerialLink), the simulator's in-process link and the tests' scripted link are
// implementations of it.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace corvan {

class SerialLink
{
public:
    virtual ~SerialLink() = default;

    // Drops whatever the link holds of the last exchange (buffered input, a half-built request).
    virtual std::int32_t ResetLink() = 0;
    // Set-up: ConfigA(presence attempts, line speed), ConfigB(presence command in hex,
    // presence answer code), ConfigC(answer time-out in seconds). See docs/protocol.md.
    virtual std::int32_t ConfigA(const std::uint8_t& attempts, const QString& baud) = 0;
    virtual void ConfigB(const QString& presenceCommand, const std::uint8_t& presenceAnswer) = 0;
    virtual std::int32_t ConfigC(const std::uint8_t& timeoutSeconds) = 0;

    // Starts a request whose length is announced as n; false: no request can be made now.
    virtual bool BeginRequest(const std::uint8_t& n) = 0;
    virtual void PutByte(const std::uint8_t& b) = 0;
    // Appends elements 0 to count - 1 of bytes.
    virtual void PutBytes(std::span<const std::uint8_t> bytes, const std::uint8_t& count) = 0;
    // Sends the request and waits for the answer. flag true: an ordinary answer time-out;
    // false: the device commits a setting before it answers, so the long time-out applies.
    // true: an answer arrived, readable through the Answer* operations until the next exchange.
    virtual bool SendRequest(const bool& flag, const std::uint8_t& command) = 0;
    // A whole presence exchange of its own, tried as often as ConfigA says; true: an answer
    // arrived (the caller checks that its code is the presence code).
    virtual bool CheckDevice() = 0;

    // Data byte k of the last answer (0 beyond its data).
    virtual std::uint8_t AnswerByte(const std::uint8_t& k) = 0;
    // Data bytes first..last (inclusive) into out[0 .. last - first].
    virtual void AnswerBytes(std::span<std::uint8_t> out, const std::uint8_t& first,
                             const std::uint8_t& last) = 0;
    virtual std::uint8_t AnswerCode() = 0;
    // The answer's data-length field; 2 means the device had no record to give.
    virtual std::uint8_t AnswerLength() = 0;
    // The answer's third header field (the device's answer sequence number).
    virtual std::uint8_t AnswerExtra() = 0;
    // How many data bytes the last answer actually carries (its data-length field may say
    // otherwise); the dispatcher refuses an answer shorter than the layout it reads.
    virtual std::uint8_t AnswerCount() = 0;
};

} // namespace corvan
