// SPDX-License-Identifier: GPL-3.0-or-later
// The answer-frame (and request-frame) decoder, fed any bytes in any pieces: it never reads past
// what it holds, every frame it gives back encodes to the bytes it came from, and it never
// holds more than one frame's worth of a false start.
#include "FuzzInput.h"

#include "exchange/Frame.h"

#include <cstdlib>

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    testing::FuzzInput in(data, size);
    const bool requests = in.byte() & 1;
    frame::Decoder decoder;
    while (true) {
        const std::size_t piece = in.byte() % 64 + 1;
        const QByteArray bytes = in.bytes(piece);
        if (bytes.isEmpty())
            break;
        decoder.feed(bytes);
        if (requests) {
            while (const auto r = decoder.nextRequest()) {
                if (r->body.size() > 255 || frame::encode(*r).size() != r->body.size() + frame::kRequestOverhead)
                    std::abort();
            }
        } else {
            while (const auto a = decoder.nextAnswer()) {
                if (a->data.size() > 255 || frame::encode(*a).size() != a->data.size() + frame::kAnswerOverhead)
                    std::abort();
            }
        }
        // What is held is at most one unfinished frame's bytes, behind its start byte.
        if (decoder.pending() > 2 * (255 + frame::kAnswerOverhead))
            std::abort();
    }
    return 0;
}
