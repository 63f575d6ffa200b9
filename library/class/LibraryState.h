// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's state: one set per thread, shared by every CorvanComm object of that thread.
// It holds the device data (exchange/DeviceData.h: what the members fetched, the error code)
// and the serial link component the members talk through, and the transfer window.
#pragma once

#include "exchange/DeviceData.h"
#include "exchange/SerialLink.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvan {

class CorvanCommForm;
class ObservadorTransferencia;

struct LibraryState : DeviceData
{
    LibraryState();
    ~LibraryState();

    std::unique_ptr<SerialLink> link;
    int linkUsers = 0;                                // > 0 while an exchange or transfer runs
    CorvanCommForm* progressWindow = nullptr;         // created on first use
    ObservadorTransferencia* observer = nullptr;      // set: the long members show no window

    // The end of an exchange whose answer was lost: the link drops what it holds and error 2
    // is recorded. Always false, for the caller to return.
    bool communicationFailure();

    CorvanCommForm& progress();
    // Runs a long member's transfer (its command: 43, 42, 41 or 39) in the progress window,
    // or reporting to the observer when one is set.
    bool longMember(std::uint8_t op, std::uint8_t alm, std::uint8_t cmd);
    // Replaces the serial link component with a fresh one from the link factory.
    void replaceLink();

    // Set while the application object will release the window and the link when it goes.
    bool releaseRegistered = false;

private:
    void releaseWithApplication();
};

LibraryState& state();

// Holds the link for one device member; a member that finds the link already held (a timer
// that fired during another member's wait) must not start an exchange of its own.
class LinkUse
{
public:
    explicit LinkUse(LibraryState& s) : s_(s) { ++s_.linkUsers; }
    ~LinkUse() { --s_.linkUsers; }
    LinkUse(const LinkUse&) = delete;
    LinkUse& operator=(const LinkUse&) = delete;

private:
    LibraryState& s_;
};

// Creates the serial link component for each new CorvanComm object. The default makes the
// real serial port link; tests and the simulator put their own link in its place.
using LinkFactory = std::function<std::unique_ptr<SerialLink>()>;
void setLinkFactory(LinkFactory factory);
void resetLinkFactory();
std::unique_ptr<SerialLink> makeLink();

} // namespace corvan
