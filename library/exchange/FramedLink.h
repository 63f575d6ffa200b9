// SPDX-License-Identifier: LGPL-2.1-or-later
// The part of a serial link component that is the same whatever carries the frames: building
// the request from BeginRequest/PutByte/PutBytes, the presence exchange with its attempts, and
// reading the last answer. A concrete link only moves one request frame out and one answer
// frame in (exchange), and says whether it can make a request at all (ready).
#pragma once

#include "exchange/Frame.h"
#include "exchange/SerialLink.h"

#include <optional>

namespace corvan {

class FramedLink : public SerialLink
{
public:
    std::int32_t ResetLink() override;
    std::int32_t ConfigA(const std::uint8_t& attempts, const QString& baud) override;
    void ConfigB(const QString& presenceCommand, const std::uint8_t& presenceAnswer) override;
    std::int32_t ConfigC(const std::uint8_t& timeoutSeconds) override;
    bool BeginRequest(const std::uint8_t& n) override;
    void PutByte(const std::uint8_t& b) override;
    void PutBytes(std::span<const std::uint8_t> bytes, const std::uint8_t& count) override;
    bool SendRequest(const bool& flag, const std::uint8_t& command) override;
    bool CheckDevice() override;
    std::uint8_t AnswerByte(const std::uint8_t& k) override;
    void AnswerBytes(std::span<std::uint8_t> out, const std::uint8_t& first,
                     const std::uint8_t& last) override;
    std::uint8_t AnswerCode() override;
    std::uint8_t AnswerLength() override;
    std::uint8_t AnswerExtra() override;
    std::uint8_t AnswerCount() override;

    frame::Request presenceRequest() const;
    std::uint8_t presenceAnswerCode() const { return presenceAnswer_; }
    int baudRate() const { return baud_; }
    int answerTimeoutMs() const { return timeoutMs_; }

    // Whether an answer can be the one to this request: its own answer code naming what the
    // request asked for (answerNamesRequest), or the refusal (code 127) naming its command.
    // Anything else is a late or repeated answer to an earlier request.
    bool belongsTo(const frame::Answer& answer, const frame::Request& request) const;

protected:
    // Can a request be made now (the port is open, or could be opened)?
    virtual bool ready() = 0;
    // Sends one request frame and waits up to timeoutMs for its answer. An answer that does
    // not belong to the request (belongsTo) is skipped and the wait goes on; when nothing
    // else comes by the deadline, the last one skipped is given, so that the member sees the
    // wrong answer code as such.
    virtual std::optional<frame::Answer> exchange(const frame::Request& request, int timeoutMs) = 0;
    // Drops whatever was received and not yet taken.
    virtual void discardInput() = 0;
    // What the frame trace calls this link (the port's device, for one).
    virtual QString traceName() const { return QStringLiteral("link"); }

    // One exchange through exchange(), with the frame trace when the settings ask for it
    // (Equipo/Traza; Equipo/TrazaArchivo also appends it to a file). Every link traces so.
    std::optional<frame::Answer> tracedExchange(const frame::Request& request, int timeoutMs);

    // For exchange() while it waits: takes the whole answers the decoder holds, in order, and
    // gives the first that belongs to the request. Each one that does not is traced as skipped
    // and kept in `skipped` (the last one wins); bytes that made no frame are traced as such.
    std::optional<frame::Answer> takeAnswer(frame::Decoder& decoder, const frame::Request& request,
                                            std::optional<frame::Answer>& skipped) const;
    // Traces bytes a link drops without decoding them (what arrived before a request).
    void traceDropped(const QByteArray& bytes, const QString& why) const;

private:
    std::optional<frame::Request> request_;
    frame::Answer answer_;
    int presenceAttempts_ = 3;
    int baud_ = 115200;
    std::uint8_t presenceCommand_ = 0x04;
    std::uint8_t presenceAnswer_ = 20;
    int timeoutMs_ = 2000;
};

} // namespace corvan
