// SPDX-License-Identifier: LGPL-2.1-or-later
// The long transfers — a lot or barrel table read and written, the gas log downloaded and
// cleared — as loops of their own. They report progress and ask whether the user cancelled
// through Progress, which the library's window implements and a window-less program of ours
// (a command-line download) can implement too.
#pragma once

#include <cstdint>

namespace corvan {

struct DeviceData;
class SerialLink;

namespace transfer {

class Progress
{
public:
    virtual ~Progress() = default;
    // The overall bar: value out of maximum.
    virtual void overall(int value, int maximum) = 0;
    // The bar of one pair of the gas download, by its position in the mode table.
    virtual void pair(int position, int value, int maximum) = 0;
    // Whether the user has asked to stop; asked after every exchange.
    virtual bool cancelled() = 0;
    // From here on the transfer cannot be stopped (the clearing's erase).
    virtual void clearingStarted() = 0;
    // One pause of the clearing, letting the user's events run.
    virtual void pause(int milliseconds) = 0;
};

// The pause of each of the 21 steps of the gas log clearing (500 ms). Tests shorten it.
void setClearingPause(int milliseconds);
int clearingPause();
// The whole wait of a clearing once its request is out: 21 pauses, 10.5 s by default.
int clearingDuration();

// Each returns the transfer's result; a cancel records error 4 as soon as it is seen and
// makes the result false.
bool readDoseRecords(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t op, std::uint8_t alm);
bool writeDoseRecords(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t op, std::uint8_t alm);
bool downloadGasLog(DeviceData& s, SerialLink& link, Progress& progress);
// After downloadGasLog: the headers of the nine pairs a cellar keeps (operation and storage
// modes 1 to 3) read again, and of each only the records beyond those already fetched, with the
// download's tries; the header's count then covers them. A pair whose log holds fewer records
// than were fetched (cleared in between) is error 3. On a failure the pair keeps the count and
// records it had.
bool fetchNewGasRecords(DeviceData& s, SerialLink& link, Progress& progress);
bool clearGasLog(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t tipo);

// The transfer of a long member by its command `cmd`: 43 reads and 42 writes the table of (op,
// alm), 41 downloads the gas log, 39 clears it (op is then the kind of clearing). Any other
// command runs nothing and gives false.
bool run(DeviceData& s, SerialLink& link, Progress& progress, std::uint8_t cmd,
         std::uint8_t op, std::uint8_t alm);

} // namespace transfer
} // namespace corvan
