// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/FramedLink.h"

#include "exchange/Exchange.h"
#include "exchange/FrameTrace.h"

#include <algorithm>

namespace corvan {

std::optional<frame::Answer> FramedLink::tracedExchange(const frame::Request& request, int timeoutMs)
{
    trace::requestOut(traceName(), request);
    auto answer = exchange(request, timeoutMs);
    if (answer)
        trace::answerIn(traceName(), *answer);
    else
        trace::noAnswer(traceName(), timeoutMs);
    return answer;
}

std::optional<frame::Answer> FramedLink::takeAnswer(frame::Decoder& decoder,
                                                    const frame::Request& request,
                                                    std::optional<frame::Answer>& skipped) const
{
    std::optional<frame::Answer> found;
    while (!found) {
        auto next = decoder.nextAnswer();
        trace::bytesDropped(traceName(), decoder.takeDropped(), QStringLiteral("not a whole frame"));
        if (!next)
            break;
        if (belongsTo(*next, request)) {
            found = std::move(next);
        } else {
            trace::answerSkipped(traceName(), *next);
            skipped = std::move(next);
        }
    }
    return found;
}

void FramedLink::traceDropped(const QByteArray& bytes, const QString& why) const
{
    trace::bytesDropped(traceName(), bytes, why);
}

std::int32_t FramedLink::ResetLink()
{
    request_.reset();
    answer_ = {};
    discardInput();
    return 0;
}

std::int32_t FramedLink::ConfigA(const std::uint8_t& attempts, const QString& baud)
{
    // Zero attempts would make CheckDevice fail without sending anything.
    presenceAttempts_ = std::max<int>(1, attempts);
    bool ok = false;
    const int value = baud.toInt(&ok);
    if (ok && value > 0)
        baud_ = value;
    return 0;
}

void FramedLink::ConfigB(const QString& presenceCommand, const std::uint8_t& presenceAnswer)
{
    bool ok = false;
    // Read as hexadecimal: "1F" gives 31. Text that does not parse or exceeds FF keeps the
    // previous command, while the answer code below is replaced in either case.
    const uint value = presenceCommand.toUInt(&ok, 16);
    if (ok && value <= 0xFF)
        presenceCommand_ = std::uint8_t(value);
    presenceAnswer_ = presenceAnswer;
}

std::int32_t FramedLink::ConfigC(const std::uint8_t& timeoutSeconds)
{
    timeoutMs_ = std::max<int>(1, timeoutSeconds) * 1000;
    // The trace settings are read as the link is set up, once per device object.
    trace::configure();
    return 0;
}

bool FramedLink::BeginRequest(const std::uint8_t& n)
{
    // Dropped before ready() is asked, so a refused call leaves no earlier request for SendRequest
    // to send.
    request_.reset();
    if (!ready())
        return false;
    request_ = frame::Request{n, {}};
    return true;
}

void FramedLink::PutByte(const std::uint8_t& b)
{
    if (request_)
        request_->body.append(char(b));
}

void FramedLink::PutBytes(std::span<const std::uint8_t> bytes, const std::uint8_t& count)
{
    if (!request_)
        return;
    // The shorter of count and the span wins, so a count of 32 with 16 bytes given appends 16.
    const auto n = std::min<std::size_t>(count, bytes.size());
    request_->body.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(n));
}

bool FramedLink::SendRequest(const bool& flag, const std::uint8_t& command)
{
    // Cleared first, so after a failure the readers give zeros and not the previous answer.
    answer_ = {};
    if (!request_)
        return false;
    const frame::Request request = std::move(*request_);
    // Moving out of an optional leaves it engaged; the reset is what makes a second SendRequest
    // fail.
    request_.reset();
    // A request that does not start with the command it claims to be is never sent.
    if (request.body.isEmpty() || std::uint8_t(request.body.at(0)) != command
        || request.body.size() > 255)
        return false;
    // A false flag doubles the wait: 4000 ms with the default timeout of 2000.
    const auto answer = tracedExchange(request, flag ? timeoutMs_ : 2 * timeoutMs_);
    if (!answer)
        return false;
    answer_ = *answer;
    return true;
}

bool FramedLink::belongsTo(const frame::Answer& answer, const frame::Request& request) const
{
    constexpr std::uint8_t kRefusal = 127;
    if (request.body.isEmpty())
        return false;
    const std::uint8_t command = std::uint8_t(request.body.at(0));
    if (answer.code == kRefusal)
        return !answer.data.isEmpty() && std::uint8_t(answer.data.at(0)) == command;
    if (request.body.size() == 1 && command == presenceCommand_)
        return answer.code == presenceAnswer_;
    // The keys write is answered under the code of the keys read.
    if (answer.code != (command == command::WriteKeys ? command::ReadKeys : command))
        return false;
    // A late or repeated answer to an earlier read names another pair or record.
    return answerNamesRequest(answer, request);
}

frame::Request FramedLink::presenceRequest() const
{
    return frame::Request{1, QByteArray(1, char(presenceCommand_))};
}

// True means that some answer came, not that its code is the presence code: exchange may give back
// a skipped one, so the caller still has to look at AnswerCode.
bool FramedLink::CheckDevice()
{
    answer_ = {};
    request_.reset();
    if (!ready())
        return false;
    for (int attempt = 0; attempt < presenceAttempts_; ++attempt) {
        if (const auto answer = tracedExchange(presenceRequest(), timeoutMs_)) {
            answer_ = *answer;
            return true;
        }
        // A failed exchange may have closed the port; ready() can open it again before the next
        // attempt.
        if (!ready())
            return false;
    }
    return false;
}

std::uint8_t FramedLink::AnswerByte(const std::uint8_t& k)
{
    return k < answer_.data.size() ? std::uint8_t(answer_.data.at(k)) : 0;
}

void FramedLink::AnswerBytes(std::span<std::uint8_t> out, const std::uint8_t& first,
                             const std::uint8_t& last)
{
    // k is an int because a byte counter would wrap at last = 255 and never end the loop.
    // Positions past the data give 0, and elements of out beyond the range stay untouched.
    for (int k = first, i = 0; k <= last && std::size_t(i) < out.size(); ++k, ++i)
        out[i] = AnswerByte(std::uint8_t(k));
}

std::uint8_t FramedLink::AnswerCode()
{
    return answer_.code;
}

std::uint8_t FramedLink::AnswerLength()
{
    return answer_.length;
}

std::uint8_t FramedLink::AnswerExtra()
{
    return answer_.extra;
}

std::uint8_t FramedLink::AnswerCount()
{
    // Counts the data bytes actually held, whereas AnswerLength repeats the device's own field;
    // the two may differ.
    return std::uint8_t(answer_.data.size());
}

} // namespace corvan
