// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedLink.h"

#include "class/LibraryState.h"

namespace corvan::testing {

namespace {

// Plays the device's side of a conversation from queues the test fills beforehand, and writes the
// calls it gets, except AnswerCount, to one list as text. SendRequest and CheckDevice draw on the
// same queue through takeReply, which leaves the current reply in answer_; the Answer getters read
// from there until the next exchange. installScriptedLink puts such a link behind the library's
// factory, so it has to run before the library asks for its link.
QString hex(std::span<const std::uint8_t> bytes)
{
    QStringList parts;
    for (std::uint8_t b : bytes)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(' '));
}

} // namespace

QStringList ScriptedLink::requestCalls() const
{
    QStringList out;
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("BeginRequest")) || call.startsWith(QLatin1String("Put"))
            || call.startsWith(QLatin1String("SendRequest")))
            out << call;
    return out;
}

std::int32_t ScriptedLink::ResetLink()
{
    calls << QStringLiteral("ResetLink");
    return 0;
}

std::int32_t ScriptedLink::ConfigA(const std::uint8_t& attempts, const QString& baud)
{
    calls << QStringLiteral("ConfigA(%1,%2)").arg(attempts).arg(baud);
    return 0;
}

void ScriptedLink::ConfigB(const QString& presenceCommand, const std::uint8_t& presenceAnswer)
{
    calls << QStringLiteral("ConfigB(%1,%2)").arg(presenceCommand).arg(presenceAnswer);
}

std::int32_t ScriptedLink::ConfigC(const std::uint8_t& timeoutSeconds)
{
    calls << QStringLiteral("ConfigC(%1)").arg(timeoutSeconds);
    return 0;
}

bool ScriptedLink::BeginRequest(const std::uint8_t& n)
{
    calls << QStringLiteral("BeginRequest(%1)").arg(n);
    if (beginResults.empty())
        return true;
    const bool result = beginResults.front();
    beginResults.pop_front();
    return result;
}

void ScriptedLink::PutByte(const std::uint8_t& b)
{
    calls << QStringLiteral("PutByte(%1)").arg(b);
}

void ScriptedLink::PutBytes(std::span<const std::uint8_t> bytes, const std::uint8_t& count)
{
    // Records just the first count bytes, so count must not exceed the span's size.
    calls << QStringLiteral("PutBytes(%1,%2)").arg(hex(bytes.first(count))).arg(count);
}

bool ScriptedLink::takeReply()
{
    // The hook runs before the queue is looked at, so it can still add or change the reply to this
    // very call.
    if (onExchange)
        onExchange();
    // Emptied first, so that a failed exchange does not leave the previous reply's data to be
    // read.
    answer_ = {};
    if (replies.empty())
        return false;
    const auto reply = replies.front();
    replies.pop_front();
    // The nullopt entry is already taken off the queue: one entry fails one exchange.
    if (!reply)
        return false;
    answer_ = *reply;
    return true;
}

bool ScriptedLink::SendRequest(const bool& flag, const std::uint8_t& command)
{
    calls << QStringLiteral("SendRequest(%1,%2)").arg(flag ? 1 : 0).arg(command);
    return takeReply();
}

bool ScriptedLink::CheckDevice()
{
    calls << QStringLiteral("CheckDevice");
    return takeReply();
}

std::uint8_t ScriptedLink::AnswerByte(const std::uint8_t& k)
{
    calls << QStringLiteral("AnswerByte(%1)").arg(k);
    return k < answer_.data.size() ? std::uint8_t(answer_.data.at(k)) : 0;
}

void ScriptedLink::AnswerBytes(std::span<std::uint8_t> out, const std::uint8_t& first,
                               const std::uint8_t& last)
{
    calls << QStringLiteral("AnswerBytes(%1,%2)").arg(first).arg(last);
    // Both ends are included: first 2 and last 4 put data bytes 2, 3 and 4 in out[0] to out[2].
    // Places past the data get 0. The counter is an int so that the loop also ends when last is
    // 255.
    for (int k = first, i = 0; k <= last && std::size_t(i) < out.size(); ++k, ++i)
        out[std::size_t(i)] = k < answer_.data.size() ? std::uint8_t(answer_.data.at(k)) : 0;
}

std::uint8_t ScriptedLink::AnswerCode()
{
    calls << QStringLiteral("AnswerCode");
    return answer_.code;
}

std::uint8_t ScriptedLink::AnswerLength()
{
    calls << QStringLiteral("AnswerLength");
    return answer_.length;
}

std::uint8_t ScriptedLink::AnswerExtra()
{
    calls << QStringLiteral("AnswerExtra");
    return answer_.extra;
}

std::uint8_t ScriptedLink::AnswerCount()
{
    return std::uint8_t(answer_.data.size());
}

frame::Answer answer(std::uint8_t code, QByteArray data)
{
    return frame::Answer{code, std::uint8_t(data.size()), 0, data};
}

frame::Answer presence(QByteArray identity, QByteArray version)
{
    // The size is given because the second byte is zero, where a plain C string would end. With
    // the default arguments the data is 43 00 01 05 01 02 03 04 05 06, ten bytes.
    QByteArray data("\x43\x00", 2);
    data += version + identity;
    return answer(20, data);
}

ScriptedLink* installScriptedLink()
{
    auto* link = new ScriptedLink;
    // std::function needs a copyable callable and a unique_ptr cannot be copied, hence the
    // shared_ptr around it.
    auto owned = std::make_shared<std::unique_ptr<SerialLink>>(link);
    setLinkFactory([owned]() mutable -> std::unique_ptr<SerialLink> {
        // True for the first call only, as moving leaves the pointer null. Later calls get a new
        // link with no script, whose exchanges return false.
        if (*owned)
            return std::move(*owned);
        return std::make_unique<ScriptedLink>();
    });
    return link;
}

} // namespace corvan::testing
