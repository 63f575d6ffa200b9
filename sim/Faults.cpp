// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Faults.h"

#include <algorithm>

namespace corvan::sim {

namespace {

// Decides which exchanges of the virtual device go wrong and how much of an answer survives. For a
// request, strike walks the rules in order, passes over those used up, lets RequestMatch compare
// the request and draws against the rule's chance; the first rule left is counted and returned.
// damage and keptData then work out the bytes lost. All draws come from one seeded generator, so
// an added or dropped draw shifts every later one.
struct KindName
{
    FaultKind kind;
    const char* name;
};

// Both name lookups search this table, so a new kind needs a row here; without one its name comes
// out empty and cannot be read back.
constexpr KindName kKindNames[] = {
    {FaultKind::NoAnswer, "noAnswer"}, {FaultKind::WrongCode, "wrongCode"},
    {FaultKind::Corrupt, "corrupt"},   {FaultKind::Short, "short"},
    {FaultKind::Disconnect, "disconnect"}, {FaultKind::Slow, "slow"},
    {FaultKind::ShortData, "shortData"}, {FaultKind::WrongPair, "wrongPair"},
    {FaultKind::WrongRecord, "wrongRecord"}, {FaultKind::NoRecord, "noRecord"},
    {FaultKind::StrayStart, "strayStart"}, {FaultKind::Duplicate, "duplicate"},
};

// Needs a body that is not empty; the callers check the size first.
std::uint8_t command(const frame::Request& request)
{
    return std::uint8_t(request.body.at(0));
}

// For a code outside this list the second body byte is not taken as a mode, whatever it holds.
bool carriesMode(std::uint8_t code)
{
    switch (code) {
    case 36: case 37: case 38: case 41: case 42: case 43: case 47: case 49: case 50:
        return true;
    default:
        return false;
    }
}

bool carriesStorage(std::uint8_t code)
{
    // 36 and 37 carry a mode but no storage mode, so a rule that names a storage mode does not
    // match them.
    return carriesMode(code) && code != 36 && code != 37;
}

} // namespace

QString faultKindName(FaultKind kind)
{
    for (const auto& k : kKindNames) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return {};
}

std::optional<FaultKind> faultKindFromName(const QString& name)
{
    for (const auto& k : kKindNames) {
        if (name == QLatin1String(k.name))
            return k.kind;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> requestMode(const frame::Request& request)
{
    if (request.body.size() < 2 || !carriesMode(command(request)))
        return std::nullopt;
    return std::uint8_t(request.body.at(1));
}

std::optional<std::uint8_t> requestStorage(const frame::Request& request)
{
    if (request.body.size() < 3 || !carriesStorage(command(request)))
        return std::nullopt;
    return std::uint8_t(request.body.at(2));
}

std::optional<int> requestRecord(const frame::Request& request)
{
    const bool read = !request.body.isEmpty() && (command(request) == 41 || command(request) == 43);
    if (!read || request.body.size() < 5)
        return std::nullopt;
    // High byte first: 0x01 0x2C gives 256 + 44 = 300. The casts keep a byte above 0x7F from
    // turning negative.
    return std::uint8_t(request.body.at(3)) << 8 | std::uint8_t(request.body.at(4));
}

bool RequestMatch::matches(const frame::Request& request, int exchangeNumber) const
{
    if (request.body.isEmpty())
        return false;
    if (exchange && *exchange != exchangeNumber)
        return false;
    // With after set to 3, exchange 4 is the first that can match.
    if (after && exchangeNumber <= *after)
        return false;
    if (command && *command != std::uint8_t(request.body.at(0)))
        return false;
    // An empty optional differs from a filled one, so a request without a mode fails here too;
    // storage and record work the same way.
    if (mode && requestMode(request) != mode)
        return false;
    if (storage && requestStorage(request) != storage)
        return false;
    if (record && requestRecord(request) != record)
        return false;
    return true;
}

FaultPlan::FaultPlan(std::uint32_t seed)
    : seed_(seed), generator_(seed)
{
}

void FaultPlan::setSeed(std::uint32_t seed)
{
    seed_ = seed;
    generator_.seed(seed);
    std::fill(struck_.begin(), struck_.end(), 0);
}

void FaultPlan::add(const FaultRule& rule)
{
    rules_.push_back(rule);
    // struck_ shares its index with rules_, so the two must grow and be cleared together.
    struck_.push_back(0);
}

void FaultPlan::clear()
{
    rules_.clear();
    struck_.clear();
}

std::uint32_t FaultPlan::draw(std::uint32_t bound)
{
    // Plain modulo rather than a standard distribution: mt19937's output is the same in every
    // standard library, a distribution's is not, and repeatability is the point.
    return bound == 0 ? 0 : std::uint32_t(generator_() % bound);
}

std::optional<FaultRule> FaultPlan::strike(const frame::Request& request, int exchangeNumber)
{
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const FaultRule& rule = rules_[i];
        if (rule.times != kAlways && struck_[i] >= rule.times)
            continue;
        if (!rule.where.matches(request, exchangeNumber))
            continue;
        // The quotient lies from 0 up to but not including 1, so chance 0 does not strike and 0.25
        // strikes for outputs below 1073741824. A chance of 1 takes no draw.
        if (rule.chance < 1.0 && double(generator_()) / 4294967296.0 >= rule.chance)
            continue;
        ++struck_[i];
        return rule;
    }
    return std::nullopt;
}

QByteArray FaultPlan::damage(const FaultRule& rule, const QByteArray& frame)
{
    QByteArray bytes = frame;
    if (rule.kind == FaultKind::Corrupt && bytes.size() > 2) {
        // Never byte 1, the count: a changed count would make a frame of another length
        // rather than a frame with a bad CRC.
        const qsizetype at = 2 + qsizetype(draw(std::uint32_t(bytes.size() - 2)));
        // Flips a single bit: a draw of 3 gives the mask 0x08 and turns 0x41 into 0x49.
        bytes[at] = char(std::uint8_t(bytes.at(at)) ^ (1u << draw(8)));
    } else if (rule.kind == FaultKind::Short && !bytes.isEmpty()) {
        // For a frame of 10 bytes the draw gives 0 to 8, so 1 to 9 bytes are kept.
        const int keep = rule.keep ? *rule.keep : 1 + int(draw(std::uint32_t(bytes.size() - 1)));
        // At least one byte is lost even when keep asks for the whole frame; a frame of one byte
        // ends up empty.
        bytes.truncate(std::clamp<qsizetype>(keep, 0, bytes.size() - 1));
    }
    return bytes;
}

int FaultPlan::keptData(const FaultRule& rule, int size)
{
    if (size <= 0)
        return 0;
    const int keep = rule.keep ? *rule.keep : int(draw(std::uint32_t(size)));
    // A keep of 20 for an answer of 8 data bytes becomes 7, so the result stays below size.
    return std::clamp(keep, 0, size - 1);
}

} // namespace corvan::sim
