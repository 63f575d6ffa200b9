// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/VirtualDevice.h"

namespace corvan::sim {

Delivery VirtualDevice::serve(const frame::Request& request)
{
    Delivery delivery;
    if (!connected_) {
        delivery.disconnect = true;
        return delivery;
    }
    ++exchanges_;
    const auto rule = faults_.strike(request, exchanges_);
    if (rule)
        delivery.fault = rule->kind;
    if (rule && rule->kind == FaultKind::Disconnect) {
        connected_ = false;
        delivery.disconnect = true;
        return delivery;
    }
    const bool misplaces = rule
        && (rule->kind == FaultKind::WrongPair || rule->kind == FaultKind::WrongRecord);
    auto answer = model_.answer(misplaces ? misplaced(request, rule->kind) : request);
    if (!answer || (rule && rule->kind == FaultKind::NoAnswer))
        return delivery;
    if (rule && rule->kind == FaultKind::WrongCode)
        answer->code = rule->code ? *rule->code : std::uint8_t(answer->code + 1);
    if (rule && rule->kind == FaultKind::NoRecord && isRecordRead(request)) {
        answer->length = 2;
        answer->data = request.body.mid(1, 2);
    }
    if (rule && rule->kind == FaultKind::ShortData)
        answer->data.truncate(faults_.keptData(*rule, int(answer->data.size())));
    delivery.bytes = frame::encode(*answer);
    if (rule && (rule->kind == FaultKind::Corrupt || rule->kind == FaultKind::Short))
        delivery.bytes = faults_.damage(*rule, delivery.bytes);
    if (rule && rule->kind == FaultKind::Slow)
        delivery.delayMs = rule->delayMs;
    if (rule && rule->kind == FaultKind::StrayStart)
        delivery.bytes.prepend(char(frame::kAnswerStart));
    if (rule && rule->kind == FaultKind::Duplicate && rule->delayMs > 0) {
        delivery.echo = delivery.bytes;
        delivery.echoDelayMs = rule->delayMs;
    } else if (rule && rule->kind == FaultKind::Duplicate) {
        delivery.bytes += delivery.bytes;
    }
    return delivery;
}

bool VirtualDevice::isRecordRead(const frame::Request& request)
{
    // The cast keeps bytes above 127 positive where char is signed.
    const int command = request.body.isEmpty() ? 0 : std::uint8_t(request.body.at(0));
    return (command == 41 || command == 43) && request.body.size() >= 5;
}

frame::Request VirtualDevice::misplaced(const frame::Request& request, FaultKind kind)
{
    // Only reads are answered for something else: a write must not land elsewhere.
    frame::Request other = request;
    const int command = request.body.isEmpty() ? 0 : std::uint8_t(request.body.at(0));
    if (kind == FaultKind::WrongRecord) {
        if (isRecordRead(request)) {
            // The record number is high byte first: 0x01 0xFF is 511, so 512 goes back as 0x02
            // 0x00. 65535 wraps to 0.
            const int k = (std::uint8_t(request.body.at(3)) << 8 | std::uint8_t(request.body.at(4))) + 1;
            other.body[3] = char(k >> 8);
            other.body[4] = char(k & 0xFF);
        }
        return other;
    }
    if (command == 37 && request.body.size() >= 2) {
        other.body[1] = char(std::uint8_t(request.body.at(1)) % kModes + 1);
    } else if ((command == 38 || command == 41 || command == 43 || command == 49)
               && request.body.size() >= 3) {
        // The next pair of the download order; the last one goes back to the first.
        const int mode = std::uint8_t(request.body.at(1));
        const int storage = std::uint8_t(request.body.at(2));
        const int index = (logPairIndex(mode, storage) + 1) % kLogPairs;
        // Three storages to a mode, both counted from 1: index 4 is mode 2, storage 2, and index
        // 12 is mode 5, storage 1.
        const int nextMode = index == 12 ? 5 : index / 3 + 1;
        const int nextStorage = index == 12 ? 1 : index % 3 + 1;
        other.body[1] = char(nextMode);
        other.body[2] = char(nextStorage);
    }
    return other;
}

} // namespace corvan::sim
