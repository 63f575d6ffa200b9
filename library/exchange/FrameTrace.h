// SPDX-License-Identifier: LGPL-2.1-or-later
// The frame trace, for a support case: with Equipo/Traza on, every frame in and out in
// hexadecimal (logging category "corvan.link"; Equipo/TrazaArchivo also appends it to a file).
// Each line carries the time to the millisecond and the device member running; each member's
// run has a line where it begins and one where it ends; answers skipped while waiting and
// bytes that made no frame are shown as such. The operator keys never show: in request 23 and
// answer 24 the key bytes, the byte count and the checksum are masked.
#pragma once

#include "exchange/Frame.h"

#include <QString>

#include <cstdint>

namespace corvan::trace {

// Reads the trace settings for this thread's links; called as a link is set up.
void configure();
bool enabled();

// A request going out and an answer coming in on `link`.
void requestOut(const QString& link, const frame::Request& request);
void answerIn(const QString& link, const frame::Answer& answer);
// An answer that came while waiting and does not answer the request (another command's, or
// one naming another pair or record): skipped, the wait goes on.
void answerSkipped(const QString& link, const frame::Answer& answer);
// Bytes that made no whole frame (noise, a frame cut short or failing its checksum), or that
// were dropped before a request went out. Shown in hexadecimal unless they may hold keys
// (during a keys exchange or the one after it, or when they carry the head of a keys
// answer): then only counted.
void bytesDropped(const QString& link, const QByteArray& bytes, const QString& why);
void noAnswer(const QString& link, int timeoutMs);

// The frame as the trace shows it: keys, count and checksum of 23 and 24 masked.
QString shown(const QByteArray& frame);

// One run of a device member: names the member in every line written meanwhile, and writes
// where it begins and, through ended, where it ends.
class MemberRun
{
public:
    explicit MemberRun(const char* member);
    ~MemberRun();
    MemberRun(const MemberRun&) = delete;
    MemberRun& operator=(const MemberRun&) = delete;

    // The member's result and the error code pending after it.
    void ended(bool result, std::uint8_t errorCode);

private:
    const char* member_;
    const char* outer_;
};

} // namespace corvan::trace
