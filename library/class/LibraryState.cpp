// SPDX-License-Identifier: LGPL-2.1-or-later
#include "class/LibraryState.h"

#include "corvan/CorvanComm.h"

#include "codecs/Codecs.h"
#include "exchange/QtSerialLink.h"
#include "progress/CorvanCommForm.h"

#include <QCoreApplication>

#include <algorithm>

namespace corvan {

namespace {

LinkFactory& linkFactory()
{
    thread_local LinkFactory factory;
    return factory;
}

int gasIndex(int op, int alm, int record)
{
    return ((op - 1) * kStorageModes + (alm - 1)) * kGasRecords + record;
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

LibraryState::LibraryState()
    : identity(noIdentity()),
      version(noVersion()),
      clock(codecs::zeroDateTime()),
      gasRecords_(std::size_t(kOperationModes) * kStorageModes * kGasRecords)
{
}

LibraryState::~LibraryState()
{
    // Only reached after the application object is gone: leave Qt objects to the system.
    if (!QCoreApplication::instance()) {
        (void)link.release();
        progressWindow = nullptr;
    }
}

GasRecord& LibraryState::gasRecord(int op, int alm, int record)
{
    return gasRecords_.at(std::size_t(gasIndex(op, alm, record)));
}

const GasRecord& LibraryState::gasRecord(int op, int alm, int record) const
{
    return gasRecords_.at(std::size_t(gasIndex(op, alm, record)));
}

void LibraryState::clearGasCounts()
{
    for (auto& row : gasHeaders)
        for (auto& header : row)
            header.count = 0;
}

bool LibraryState::communicationFailure()
{
    link->ResetLink();
    recordError(error::Communication);
    return false;
}

void LibraryState::startGasDownload()
{
    for (auto& row : gasHeaders)
        row.fill(GasHeader{});
    std::fill(gasRecords_.begin(), gasRecords_.end(), GasRecord{});
}

void LibraryState::startDoseRead(int op)
{
    if (!isOperationMode(op))
        return;
    doses[std::size_t(op - 1)].fill(DoseRecord{});
    doseCounts[std::size_t(op - 1)] = 0;
}

void LibraryState::startMemoryDoseRead(int op)
{
    if (!isOperationMode(op))
        return;
    for (int i = 0; i < kMemoryDoses; ++i)
        doses[std::size_t(op - 1)][std::size_t(i)].dosis.clear();
}

CorvanCommForm& LibraryState::progress()
{
    if (!progressWindow) {
        progressWindow = new CorvanCommForm();
        releaseWithApplication();
    }
    return *progressWindow;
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
