// SPDX-License-Identifier: GPL-3.0-or-later
// Fault injection: rules that make the virtual device fail in chosen exchanges, the same way
// in every run with the same seed. The in-process link and the pseudo-terminal server share
// them, so a fault written in a scenario file strikes the same request on either.
#pragma once

#include "exchange/Frame.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace corvan::sim {

enum class FaultKind {
    NoAnswer,     // the device carries the request out, its answer never arrives
    WrongCode,    // the answer arrives with another answer code
    Corrupt,      // one bit of the answer frame is flipped, so its CRC fails
    Short,        // only the first bytes of the answer frame arrive
    Disconnect,   // the device is gone from this request on
    Slow,         // the answer arrives after a delay
    ShortData,    // a whole frame with a right CRC, but fewer data bytes than the answer has
    WrongPair,    // a read answered for the next pair (or mode) instead of the one asked for
    WrongRecord,  // a record read answered with the next record
    NoRecord,     // a record read answered "no record" (data-length 2)
    StrayStart,   // an answer start byte of noise goes out before the answer
    Duplicate,    // the answer goes out twice
};

QString faultKindName(FaultKind kind);
std::optional<FaultKind> faultKindFromName(const QString& name);

constexpr int kAlways = -1;

// Which requests a rule or a hook applies to. Every field that is set must match; a request
// that does not carry a selected field (a mode, a record number) does not match.
struct RequestMatch
{
    std::optional<int> exchange;   // 1: the first request the device receives
    std::optional<int> after;      // only requests after the first `after`
    std::optional<std::uint8_t> command;
    std::optional<std::uint8_t> mode;
    std::optional<std::uint8_t> storage;
    std::optional<int> record;     // record number k of the reads 41 and 43

    bool matches(const frame::Request& request, int exchangeNumber) const;
};

// The operation mode, storage mode and record number a request carries, where it has them.
std::optional<std::uint8_t> requestMode(const frame::Request& request);
std::optional<std::uint8_t> requestStorage(const frame::Request& request);
std::optional<int> requestRecord(const frame::Request& request);

struct FaultRule
{
    FaultKind kind = FaultKind::NoAnswer;
    RequestMatch where;
    int times = 1;                      // how many matching requests it strikes; kAlways
    double chance = 1.0;                // of striking a matching request, drawn from the seed
    int delayMs = 0;                    // Slow
    std::optional<std::uint8_t> code;   // WrongCode: the code sent instead (default: code + 1)
    std::optional<int> keep;            // Short: bytes of the frame that arrive; ShortData: data
                                        // bytes kept (default: drawn)
};

class FaultPlan
{
public:
    explicit FaultPlan(std::uint32_t seed = 1);

    // Restarts the generator and the strike counts; the rules stay.
    void setSeed(std::uint32_t seed);
    std::uint32_t seed() const { return seed_; }

    void add(const FaultRule& rule);
    void clear();
    const std::vector<FaultRule>& rules() const { return rules_; }
    int struck(std::size_t rule) const { return struck_.at(rule); }

    // The first rule, in the order added, that strikes this request; counts the strike.
    std::optional<FaultRule> strike(const frame::Request& request, int exchangeNumber);
    // The bytes a Corrupt or Short rule lets arrive of an encoded answer frame.
    QByteArray damage(const FaultRule& rule, const QByteArray& frame);
    // How many data bytes a ShortData rule keeps of an answer of `size` (fewer than size).
    int keptData(const FaultRule& rule, int size);

private:
    std::uint32_t draw(std::uint32_t bound);   // 0 .. bound - 1

    std::uint32_t seed_;
    std::mt19937 generator_;
    std::vector<FaultRule> rules_;
    std::vector<int> struck_;
};

} // namespace corvan::sim
