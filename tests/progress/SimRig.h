// SPDX-License-Identifier: GPL-3.0-or-later
// A CorvanComm object whose link is the in-process simulator, and the library's progress
// window, for tests of the transfers.
#pragma once

#include "class/LibraryState.h"
#include "progress/CorvanCommForm.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace corvan::testing {

// The constructor installs a link factory before it creates the CorvanComm, and the tests use
// link, faults and hooks as soon as it ends. link is a plain pointer to an object owned elsewhere,
// while device is shared between rig and link, so a test can plant and inspect records directly.
struct SimRig
{
    std::shared_ptr<sim::VirtualDevice> device = std::make_shared<sim::VirtualDevice>();
    sim::SimLink* link = nullptr;
    std::unique_ptr<CorvanComm> comm;

    SimRig()
    {
        // The lambda keeps this, so the rig must stay at its address for as long as the factory is
        // installed; the destructor takes the factory away before the members go.
        setLinkFactory([this] {
            auto l = std::make_unique<sim::SimLink>(device);
            link = l.get();
            return l;
        });
        comm = std::make_unique<CorvanComm>();
        device->model().setClockRunning(false);
    }
    ~SimRig() { resetLinkFactory(); }

    sim::DeviceModel& model() { return device->model(); }

    static CorvanCommForm& form() { return state().progress(); }
    static QProgressBar* bar1() { return form().findChild<QProgressBar*>(QStringLiteral("Bar1")); }
    static QList<QProgressBar*> bars2()
    {
        return form().findChildren<QProgressBar*>(QStringLiteral("Bar2"));
    }
    static QList<QLabel*> labels2() { return form().findChildren<QLabel*>(QStringLiteral("Label2")); }
    static QPushButton* cancelButton()
    {
        return form().findChild<QPushButton*>(QStringLiteral("Command1"));
    }
    static QGroupBox* frame2() { return form().findChild<QGroupBox*>(QStringLiteral("Frame2")); }

    // Counts requests by the first byte of their body, repeats included: five records with two
    // lost answers give 7. Empty bodies are skipped before at(0) is reached.
    int sentCount(std::uint8_t command) const
    {
        int n = 0;
        for (const auto& r : link->sent())
            n += !r.body.isEmpty() && std::uint8_t(r.body.at(0)) == command;
        return n;
    }
};

} // namespace corvan::testing
