// SPDX-License-Identifier: GPL-3.0-or-later
// The answer dispatch with any code, data-length field and data, for any expected code and any
// pair and record asked for: it reads only what the answer holds, never stores beyond the
// library's tables, and a record it accepts from a download is the record asked for.
#include "FuzzInput.h"

#include "class/LibraryState.h"
#include "exchange/Exchange.h"
#include "exchange/FramedLink.h"

#include <cstdlib>

using namespace corvan;

namespace {

// A framed link whose one answer is the fuzzer's.
class FuzzLink : public FramedLink
{
public:
    frame::Answer next;

protected:
    bool ready() override { return true; }
    std::optional<frame::Answer> exchange(const frame::Request&, int) override { return next; }
    void discardInput() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testing::FuzzInput in(data, size);
    static const std::uint8_t kCodes[] = {20, 21, 22, 23, 24, 25, 36, 37, 38, 39, 41, 42, 43, 47, 49, 50, 127};
    const std::uint8_t expected = kCodes[in.byte() % std::size(kCodes)];
    const std::uint8_t choice = in.byte();
    Asked asked{std::uint8_t(in.byte() % 7), std::uint8_t(in.byte() % 5),
                int(in.byte() | (in.byte() << 8)) % 1100};
    FuzzLink link;
    link.next.code = (choice & 0x80) ? in.byte() : expected;
    link.next.length = in.byte();
    link.next.extra = in.byte();
    link.next.data = in.bytes(255);
    if (!link.BeginRequest(1))
        return 0;
    link.PutByte(expected);
    if (!link.SendRequest(true, expected))
        return 0;
    LibraryState& s = state();
    s.errorCode = error::None;
    const bool withAsked = choice & 1;
    const Reply reply = dispatch(link, s, expected, withAsked ? &asked : nullptr);
    if (reply == Reply::Accepted && withAsked && expected == command::GasRecord
        && link.next.length != kNoRecordLength) {
        if (!isOperationMode(asked.operation) || !isStorageMode(asked.storage)
            || asked.record >= kGasRecords)
            std::abort();   // stored where no table is
        if (!s.gasRecord(asked.operation, asked.storage, asked.record).fetched)
            std::abort();
    }
    return 0;
}
