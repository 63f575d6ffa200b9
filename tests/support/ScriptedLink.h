// SPDX-License-Identifier: GPL-3.0-or-later
// A serial link component that plays back scripted answers and records every call the
// library makes, in order, so that tests can compare the exact conversation.
#pragma once

#include "exchange/Frame.h"
#include "exchange/SerialLink.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace corvan::testing {

class ScriptedLink : public SerialLink
{
public:
    // The answers given, in order, to SendRequest and CheckDevice; nullopt makes that call
    // return false. When the script runs out, the calls return false.
    std::deque<std::optional<frame::Answer>> replies;
    // Results of BeginRequest, in order; true once the script runs out.
    std::deque<bool> beginResults;
    // Every call, e.g. "BeginRequest(2)", "PutByte(22)", "PutBytes(09 05 14,3)",
    // "SendRequest(1,22)", "CheckDevice", "ResetLink", "AnswerCode".
    QStringList calls;
    // Runs at every SendRequest and CheckDevice, before the answer is taken (tests use it to
    // press a button in the middle of a transfer).
    std::function<void()> onExchange;

    // The calls that carry bytes to the device: BeginRequest, PutByte, PutBytes, SendRequest.
    QStringList requestCalls() const;
    int count(const QString& call) const { return int(calls.count(call)); }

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
    // Not part of the recorded conversation: the dispatcher's own check of the answer's size.
    std::uint8_t AnswerCount() override;

private:
    bool takeReply();
    frame::Answer answer_;
};

// An answer with the data-length field equal to the number of data bytes.
frame::Answer answer(std::uint8_t code, QByteArray data);
// The presence answer of a device with the given identity digits and version bytes.
frame::Answer presence(QByteArray identity = QByteArray("\x01\x02\x03\x04\x05\x06", 6),
                       QByteArray version = QByteArray("\x01\x05", 2));

// Installs a factory that hands the next CorvanComm object the given link, and keeps a
// pointer to it for the test (the library owns it).
ScriptedLink* installScriptedLink();

} // namespace corvan::testing
