// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process serial link component that talks to a virtual device instead of a port. The
// library's tests put it where the real link would be; the request and answer bytes take the
// same frames as on the wire, so a corrupt or short answer is lost in the frame decoder just
// as it would be on a port.
#pragma once

#include "exchange/FramedLink.h"
#include "sim/VirtualDevice.h"

#include <QElapsedTimer>
#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace corvan::sim {

class SimLink : public FramedLink
{
public:
    using Hook = std::function<void(const frame::Request&)>;

    // A link to a device of its own, or to one shared with other links (a device that keeps
    // its state while the host replaces its link).
    SimLink();
    explicit SimLink(std::shared_ptr<VirtualDevice> device);

    VirtualDevice& device() { return *device_; }
    DeviceModel& model() { return device_->model(); }
    FaultPlan& faults() { return device_->faults(); }

    // Runs hook when a matching request arrives, before the device answers it (a test presses
    // a window's cancel button during record k). times: how often, or kAlways.
    void addHook(const RequestMatch& where, Hook hook, int times = kAlways);
    void clearHooks() { hooks_.clear(); }

    // Every request sent so far, in order.
    const QList<frame::Request>& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }

    // A port waits its whole time-out for an answer that never comes; by default this link
    // gives up at once, to keep tests quick.
    void setSilenceWaitsForTimeout(bool wait) { silenceWaits_ = wait; }

protected:
    bool ready() override;
    std::optional<frame::Answer> exchange(const frame::Request& request, int timeoutMs) override;
    void discardInput() override;
    QString traceName() const override { return QStringLiteral("sim"); }

private:
    struct HookEntry
    {
        RequestMatch where;
        Hook hook;
        int times;
    };
    struct InFlight
    {
        qint64 arrivesAtMs;
        QByteArray bytes;
    };

    void runHooks(const frame::Request& request);
    void takeArrived();
    // Lets window events run meanwhile, as a real port's wait does.
    static void wait(qint64 ms);

    std::shared_ptr<VirtualDevice> device_;
    std::vector<HookEntry> hooks_;
    QList<frame::Request> sent_;
    std::deque<InFlight> inFlight_;   // answers still on their way (slow ones)
    frame::Decoder decoder_;
    QElapsedTimer clock_;
    bool silenceWaits_ = false;
};

} // namespace corvan::sim
