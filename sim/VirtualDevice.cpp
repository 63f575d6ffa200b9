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
    auto answer = model_.answer(request);
    if (!answer || (rule && rule->kind == FaultKind::NoAnswer))
        return delivery;
    if (rule && rule->kind == FaultKind::WrongCode)
        answer->code = rule->code ? *rule->code : std::uint8_t(answer->code + 1);
    delivery.bytes = frame::encode(*answer);
    if (rule && (rule->kind == FaultKind::Corrupt || rule->kind == FaultKind::Short))
        delivery.bytes = faults_.damage(*rule, delivery.bytes);
    if (rule && rule->kind == FaultKind::Slow)
        delivery.delayMs = rule->delayMs;
    return delivery;
}

} // namespace corvan::sim
