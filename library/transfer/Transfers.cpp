// SPDX-License-Identifier: LGPL-2.1-or-later
#include "transfer/Transfers.h"

#include <functional>

#include "exchange/DeviceData.h"
#include "codecs/Codecs.h"
#include "exchange/Exchange.h"

#include <algorithm>

namespace corvan::transfer {

namespace {

int clearingPauseMs = 500;
constexpr int kClearingSteps = 20;   // 21 pauses: steps 0 to 20

// One transfer's use of the link. Every exchange goes through check() or send(), which then
// ask whether the user cancelled meanwhile: the cancel is recorded before anything the
// exchange's outcome may record, as it happened first.
class Run
{
public:
    Run(DeviceData& s, SerialLink& link, Progress& progress)
        : s_(s), link_(link), progress_(progress) {}

    DeviceData& s() { return s_; }
    Progress& progress() { return progress_; }
    SerialLink& link() { return link_; }
    bool communicationFailure() { return corvan::communicationFailure(link_, s_); }
    bool cancelled() const { return cancelled_; }

    bool check()
    {
        const bool ok = link().CheckDevice();
        poll();
        return ok;
    }

    Sent send(std::uint8_t announced, std::uint8_t command, std::initializer_list<RequestPart> parts)
    {
        const Sent sent = sendRequest(link(), announced, true, command, parts);
        poll();
        return sent;
    }

    // The result of a transfer: false once the user cancelled.
    bool result(bool ok) const { return cancelled_ ? false : ok; }

    // Puts the error code back to what it was before a try that has now been mended; a cancel
    // seen meanwhile is recorded again, since it came before the withdrawn error.
    void withdrawErrorsSince(std::uint8_t before)
    {
        s_.errorCode = before;
        if (cancelled_)
            s_.recordError(error::Cancelled);
    }

private:
    void poll()
    {
        if (!cancelled_ && progress_.cancelled()) {
            cancelled_ = true;
            s_.recordError(error::Cancelled);
        }
    }

    DeviceData& s_;
    SerialLink& link_;
    Progress& progress_;
    bool cancelled_ = false;
};

// The count (read) or start (write) exchange that opens a lot or barrel table transfer; a
// failure of any part of it is a communication failure.
bool doseTableFirstStep(Run& run, std::uint8_t command, std::uint8_t op, std::uint8_t alm)
{
    const Asked asked{op, alm};
    const bool ok = run.check() && run.send(2, command, {op, alm}) == Sent::Answered
        && Dispatch(run.link(), run.s(), command, &asked);
    if (!ok)
        run.communicationFailure();
    return ok;
}

// The pairs a cellar keeps: operation and storage modes 1 to 3.
constexpr std::uint8_t kStoredModes = 3;

// Records from..count-1 of one pair of the gas log, each with up to three tries: an answer
// naming another pair or record, a "no record" inside the count and a short answer are each one
// failed try of that record. tries counts the failed tries of the record being asked (three
// end the pair, and the caller records error 3). fetched(r) is told after each record.
// This is the one loop that tries again: what a failed try of a record recorded (an invalid
// operator byte, say) is withdrawn once a try succeeds; an error pending before the first try
// stays, the first error winning.
bool fetchGasRecords(Run& run, std::uint8_t op, std::uint8_t alm, int from, int count, int& tries,
                     const std::function<void(int)>& fetched)
{
    bool ok = true;
    int r = from;
    std::uint8_t errorBeforeTries = error::None;
    while (!run.cancelled() && tries < 3 && r < count) {
        // A count beyond the log's records would otherwise ask for numbers nothing can hold.
        if (r >= kGasRecords) {
            run.s().recordError(error::Data);
            return false;
        }
        if (tries == 0)
            errorBeforeTries = run.s().errorCode;
        const Asked record{op, alm, r};
        ok = run.send(4, command::GasRecord,
                      {op, alm, codecs::GetByte(std::uint64_t(r), 1), codecs::GetByte(std::uint64_t(r), 0)})
                == Sent::Answered
            && Dispatch(run.link(), run.s(), command::GasRecord, &record);
        if (ok) {
            if (tries > 0)
                run.withdrawErrorsSince(errorBeforeTries);
            ++r;
            tries = 0;
            fetched(r);
        } else {
            ++tries;
        }
    }
    return ok;
}

} // namespace

void setClearingPause(int milliseconds)
{
    clearingPauseMs = milliseconds;
}

int clearingPause()
{
    return clearingPauseMs;
}

int clearingDuration()
{
    return (kClearingSteps + 1) * clearingPauseMs;
}

bool readDoseRecords(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t op, std::uint8_t alm)
{
    Run run(s, link, progress);
    // Nothing of an earlier read may pass for a record of this one.
    s.startDoseRead(op);
    if (!doseTableFirstStep(run, command::DoseRecordCount, op, alm))
        return false;
    bool ok = true;
    const int count = isOperationMode(op) ? s.doseCounts[std::size_t(op - 1)] : 0;
    const int maximum = count + 1;
    progress.overall(0, maximum);
    bool go = true;
    int r = 0;
    while (go && !run.cancelled()) {
        // After record 250 the device can only say it has no more; anything else never ends.
        if (r > kDoseRecords) {
            s.recordError(error::Data);
            ok = false;
            break;
        }
        ok = run.check();
        if (!ok) {
            run.communicationFailure();
        } else {
            const std::uint8_t number[] = {codecs::GetByte(std::uint64_t(r), 1),
                                           codecs::GetByte(std::uint64_t(r), 0)};
            switch (run.send(4, command::ReadDoseRecord, {op, alm, std::span<const std::uint8_t>(number)})) {
            case Sent::Refused:
                ok = false;
                break;
            case Sent::Failed:
                ok = run.communicationFailure();
                break;
            case Sent::Answered: {
                const Asked asked{op, alm, r};
                ok = Dispatch(run.link(), s, command::ReadDoseRecord, &asked);
                if (!ok)
                    run.communicationFailure();
                break;
            }
            }
        }
        if (ok && run.link().AnswerLength() == kNoRecordLength) {
            go = false;
            progress.overall(maximum, maximum);
        } else if (ok) {
            ++r;
            progress.overall(std::min(r, maximum), maximum);
        } else {
            go = false;
        }
    }
    return run.result(ok);
}

bool writeDoseRecords(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t op, std::uint8_t alm)
{
    Run run(s, link, progress);
    if (!doseTableFirstStep(run, command::StartDoseWrite, op, alm))
        return false;
    bool ok = true;
    const auto& buffer = s.writeBuffer[std::size_t(op - 1)];
    const int c = s.writeCounts[std::size_t(op - 1)] + 1;
    progress.overall(0, c);
    const std::uint8_t blockSize = alm == 2 ? 13 : 11;
    int i = 0;
    while (!run.cancelled()) {
        ok = run.check();
        if (!ok)
            run.communicationFailure();
        if (ok) {
            // The member checked every dose and code before the table was touched.
            const DoseRecord& record = buffer[std::size_t(i)];
            std::array<std::uint8_t, 13> block{};
            const auto code = codecs::CodigoToBytes(record.id);
            if (code)
                std::copy(code->begin(), code->end(), block.begin());
            if (!code || !codecs::DosisTextToByte(op, record.dosis, block[10])) {
                s.recordError(error::Arguments);
                ok = false;
            } else {
                block[11] = codecs::GetByte(std::uint64_t(record.total), 1);
                block[12] = codecs::GetByte(std::uint64_t(record.total), 0);
                const std::span<const std::uint8_t> part(block.data(), blockSize);
                switch (run.send(16, command::WriteDoseRecord, {op, alm, part})) {
                case Sent::Refused:
                    ok = false;
                    break;
                case Sent::Failed:
                    ok = run.communicationFailure();
                    break;
                case Sent::Answered:
                    if (!Dispatch(run.link(), s, command::WriteDoseRecord))
                        ok = run.communicationFailure();
                    break;
                }
            }
        }
        if (!ok)
            break;
        ++i;
        if (i == c) {
            progress.overall(c, c);
            break;
        }
        progress.overall(i, c);
    }
    return run.result(ok);
}

bool downloadGasLog(DeviceData& s, SerialLink& link, Progress& progress)
{
    Run run(s, link, progress);
    bool go = true;
    int p = 0;
    int tries = 0;
    int pairsDone = 0;
    progress.overall(0, kModeRows);
    std::uint8_t op = 0;
    std::uint8_t alm = 0;
    GetModo(0, op, alm);
    bool ok = false;
    // Nothing of an earlier download may pass for a record of this one.
    s.startGasDownload();
    while (go && !run.cancelled()) {
        const int position = p;   // the pair's row of the mode table
        ok = run.check();
        if (!ok)
            run.communicationFailure();
        const Asked pair{op, alm};
        ok = ok && run.send(2, command::GasHeader, {op, alm}) == Sent::Answered
            && Dispatch(run.link(), s, command::GasHeader, &pair);
        const std::int32_t count = s.gasHeaders[std::size_t(op - 1)][std::size_t(alm - 1)].count;
        const int pairMaximum = std::max(count, 0) + 1;
        if (ok)
            progress.pair(position, 0, pairMaximum);
        else
            go = false;
        if (go) {
            ok = fetchGasRecords(run, op, alm, 0, count, tries, [&](int r) {
                progress.pair(position, std::min(r, pairMaximum), pairMaximum);
            });
        }
        progress.overall(++pairsDone, kModeRows);
        if (ok) {
            ++p;
            // A cancel during the pair's exchanges stops the download before the next pair.
            go = GetModo(p, op, alm);
            progress.pair(position, pairMaximum, pairMaximum);
        }
        if (tries >= 3) {
            ok = false;
            s.recordError(error::Data);
        }
        if (!ok)
            go = false;
    }
    return run.result(ok);
}

bool fetchNewGasRecords(DeviceData& s, SerialLink& link, Progress& progress)
{
    Run run(s, link, progress);
    int tries = 0;
    for (std::uint8_t op = 1; op <= kStoredModes; ++op) {
        for (std::uint8_t alm = 1; alm <= kStoredModes; ++alm) {
            GasHeader& header = s.gasHeaders[std::size_t(op - 1)][std::size_t(alm - 1)];
            const GasHeader fetched = header;
            if (!run.check())
                return run.communicationFailure();
            const Asked pair{op, alm};
            if (run.send(2, command::GasHeader, {op, alm}) != Sent::Answered
                || !Dispatch(run.link(), s, command::GasHeader, &pair)) {
                header = fetched;
                return run.result(false);
            }
            // Fewer records than were fetched: the log was cleared since, and what it recorded
            // in between cannot be told apart.
            if (header.count < fetched.count) {
                header = fetched;
                s.recordError(error::Data);
                return false;
            }
            if (!fetchGasRecords(run, op, alm, fetched.count, header.count, tries, [](int) {})) {
                header = fetched;
                if (tries >= 3)
                    s.recordError(error::Data);
                return run.result(false);
            }
            if (run.cancelled()) {
                header = fetched;
                return run.result(false);
            }
        }
    }
    return run.result(true);
}

bool clearGasLog(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t tipo)
{
    Run run(s, link, progress);
    if (!run.check())
        return run.communicationFailure();
    const Sent sent = sendRequest(run.link(), 1, true, command::ClearGasLog, {tipo});
    if (sent == Sent::Refused)
        return false;

    // The device erases its memory after the request; the host waits 21 pauses (10.5 s)
    // whatever the answer was, and a cancel then would leave the log half erased.
    progress.clearingStarted();
    progress.overall(0, kClearingSteps);
    for (int i = 0; i <= kClearingSteps; ++i) {
        progress.pause(clearingPauseMs);
        progress.overall(i, kClearingSteps);
    }
    return sent == Sent::Answered && Dispatch(run.link(), s, command::ClearGasLog);
}

bool run(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t cmd,
         std::uint8_t op, std::uint8_t alm)
{
    switch (cmd) {
    case command::ReadDoseRecord:
        return readDoseRecords(s, link, progress, op, alm);
    case command::WriteDoseRecord:
        return writeDoseRecords(s, link, progress, op, alm);
    case command::GasRecord:
        return downloadGasLog(s, link, progress);
    case command::ClearGasLog:
        return clearGasLog(s, link, progress, op);
    default:
        return false;
    }
}

} // namespace corvan::transfer
