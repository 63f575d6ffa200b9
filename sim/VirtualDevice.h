// SPDX-License-Identifier: GPL-3.0-or-later
// The device as seen from the wire: its state, its fault plan and the count of requests it
// has received. Both the in-process link and the pseudo-terminal server serve requests
// through it, so a fault strikes the same exchange whichever carries the bytes.
#pragma once

#include "sim/DeviceModel.h"
#include "sim/Faults.h"

#include <QByteArray>

#include <optional>

namespace corvan::sim {

// What the device puts on the wire for one request.
struct Delivery
{
    QByteArray bytes;                  // an encoded answer frame, damaged or cut short; or none
    int delayMs = 0;                   // before the first byte leaves
    QByteArray echo;                   // the same answer again, echoDelayMs after the first
    int echoDelayMs = 0;
    bool disconnect = false;           // the device is gone (and sent nothing)
    std::optional<FaultKind> fault;    // what struck, for traces
};

class VirtualDevice
{
public:
    DeviceModel& model() { return model_; }
    const DeviceModel& model() const { return model_; }
    FaultPlan& faults() { return faults_; }

    // Requests received so far; the next one is number exchanges() + 1.
    int exchanges() const { return exchanges_; }
    bool connected() const { return connected_; }
    // Plugs a disconnected device back in; the exchange count goes on.
    void reconnect() { connected_ = true; }

    // The device carries the request out (unless a disconnect strikes first) and answers,
    // with whatever fault strikes this exchange applied to the answer.
    Delivery serve(const frame::Request& request);

private:
    static bool isRecordRead(const frame::Request& request);
    // The request a WrongPair or WrongRecord fault answers instead of this one.
    static frame::Request misplaced(const frame::Request& request, FaultKind kind);

    DeviceModel model_;
    FaultPlan faults_;
    int exchanges_ = 0;
    bool connected_ = true;
};

} // namespace corvan::sim
