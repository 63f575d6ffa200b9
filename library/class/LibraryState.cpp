// SPDX-License-Identifier: LGPL-2.1-or-later
#include "class/LibraryState.h"

#include "corvan/CorvanComm.h"

#include "codecs/Codecs.h"
#include "exchange/Exchange.h"
#include "class/ObserverProgress.h"
#include "exchange/QtSerialLink.h"
#include "progress/CorvanCommForm.h"
#include "transfer/Transfers.h"

#include <QCoreApplication>

#include <algorithm>

namespace corvan {

namespace {

LinkFactory& linkFactory()
{
    thread_local LinkFactory factory;
    return factory;
}


// Window and port are Qt objects: they go when the application object goes, not at thread
// exit, when no application is left to take them down.
void releaseQtObjects()
{
    LibraryState& s = state();
    delete s.progressWindow;
    s.progressWindow = nullptr;
    s.link.reset();
    s.releaseRegistered = false;
}

} // namespace

LibraryState::LibraryState() = default;

LibraryState::~LibraryState()
{
    // Only reached after the application object is gone: leave Qt objects to the system.
    if (!QCoreApplication::instance()) {
        (void)link.release();
        progressWindow = nullptr;
    }
}


bool LibraryState::communicationFailure()
{
    return corvan::communicationFailure(*link, *this);
}


CorvanCommForm& LibraryState::progress()
{
    if (!progressWindow) {
        progressWindow = new CorvanCommForm();
        releaseWithApplication();
    }
    return *progressWindow;
}

bool LibraryState::longMember(std::uint8_t op, std::uint8_t alm, std::uint8_t cmd)
{
    if (!observer)
        return progress().CORVAN_FORM_PRELOAD(op, alm, cmd);
    ObserverProgress reporting(*observer);
    return transfer::run(*this, *link, reporting, cmd, op, alm);
}

void LibraryState::replaceLink()
{
    link.reset();
    link = makeLink();
    releaseWithApplication();
}

void LibraryState::releaseWithApplication()
{
    if (!releaseRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(releaseQtObjects);
        releaseRegistered = true;
    }
}

LibraryState& state()
{
    thread_local LibraryState s;
    return s;
}

void setLinkFactory(LinkFactory factory)
{
    linkFactory() = std::move(factory);
}

void resetLinkFactory()
{
    linkFactory() = nullptr;
}

std::unique_ptr<SerialLink> makeLink()
{
    return linkFactory() ? linkFactory()() : makeSerialPortLink();
}

bool linkBusy()
{
    return state().linkUsers > 0;
}

} // namespace corvan
