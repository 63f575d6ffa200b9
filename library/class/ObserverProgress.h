// SPDX-License-Identifier: LGPL-2.1-or-later
// The progress of a long member handed to the caller's observer instead of the progress
// window: the transfer's reports pass on as they come, and the clearing's pauses are the
// library's own (the events of the caller's application run meanwhile).
#pragma once

#include "transfer/Transfers.h"

#include <corvan/CorvanComm.h>

namespace corvan {

class ObserverProgress : public transfer::Progress
{
public:
    explicit ObserverProgress(ObservadorTransferencia& observer) : observer_(observer) {}

    void overall(int value, int maximum) override { observer_.general(value, maximum); }
    void pair(int position, int value, int maximum) override { observer_.par(position, value, maximum); }
    bool cancelled() override { return observer_.cancelar(); }
    void clearingStarted() override;
    void pause(int milliseconds) override;

private:
    ObservadorTransferencia& observer_;
};

} // namespace corvan
