// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimLink.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace corvan::sim {

SimLink::SimLink()
    : SimLink(std::make_shared<VirtualDevice>())
{
}

SimLink::SimLink(std::shared_ptr<VirtualDevice> device)
    : device_(std::move(device))
{
    clock_.start();
}

void SimLink::addHook(const RequestMatch& where, Hook hook, int times)
{
    hooks_.push_back({where, std::move(hook), times});
}

bool SimLink::ready()
{
    return device_->connected();
}

void SimLink::runHooks(const frame::Request& request)
{
    const int number = device_->exchanges() + 1;
    // A hook may add or clear hooks: work on what was there when the request arrived.
    std::vector<Hook> due;
    for (auto& entry : hooks_) {
        if (entry.times != 0 && entry.where.matches(request, number)) {
            if (entry.times != kAlways)
                --entry.times;
            due.push_back(entry.hook);
        }
    }
    for (const auto& hook : due)
        hook(request);
}

void SimLink::takeArrived()
{
    const qint64 now = clock_.elapsed();
    while (!inFlight_.empty() && inFlight_.front().arrivesAtMs <= now) {
        decoder_.feed(inFlight_.front().bytes);
        inFlight_.pop_front();
    }
}

void SimLink::wait(qint64 ms)
{
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<frame::Answer> SimLink::exchange(const frame::Request& request, int timeoutMs)
{
    // As the serial link does: whatever arrived before the request went out cannot be its
    // answer. Answers still on their way arrive during this exchange.
    discardInput();
    sent_.append(request);
    runHooks(request);
    const qint64 start = clock_.elapsed();
    const qint64 deadline = start + timeoutMs;
    const Delivery delivery = device_->serve(request);
    if (delivery.disconnect)
        return std::nullopt;   // the port is gone: the write fails at once
    if (!delivery.bytes.isEmpty()) {
        // The device answers one request after another: an answer still on its way holds
        // back the ones after it, as on the wire.
        qint64 arrives = start + delivery.delayMs;
        if (!inFlight_.empty())
            arrives = std::max(arrives, inFlight_.back().arrivesAtMs);
        inFlight_.push_back(InFlight{arrives, delivery.bytes});
        if (!delivery.echo.isEmpty())
            inFlight_.push_back(InFlight{arrives + delivery.echoDelayMs, delivery.echo});
    }
    std::optional<frame::Answer> stray;   // a late answer to an earlier request
    for (;;) {
        takeArrived();
        if (auto answer = takeAnswer(decoder_, request, stray))
            return answer;
        if (!inFlight_.empty()) {
            const qint64 next = inFlight_.front().arrivesAtMs;
            wait(std::min(next, deadline) - clock_.elapsed());
            if (next <= deadline)
                continue;
            return stray;   // too late: it lands in whatever exchange comes next
        }
        if (silenceWaits_)
            wait(deadline - clock_.elapsed());
        return stray;
    }
}

void SimLink::discardInput()
{
    takeArrived();
    traceDropped(decoder_.held(), QStringLiteral("left from an earlier exchange"));
    decoder_.clear();
}

} // namespace corvan::sim
