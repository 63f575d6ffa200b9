// SPDX-License-Identifier: LGPL-2.1-or-later
// Why a serial port could not be used, told in words the user can act on. The link records
// the last reason per thread; corvan::linkProblem() (CorvanComm.h) hands it out.
#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace corvan {

enum class PortFault {
    PermissionDenied,   // the user may not open the device
    Busy,               // another program holds the port (its lock file, or the device is busy)
    NotFound,           // no such device
    OpenFailed,         // any other reason the port would not open
};

// How a failed QSerialPort::open is told to the user. Qt reports a refused open and a held
// lock file both as PermissionError; accessErrno (the errno of an access check of the
// device for reading and writing by this process, 0 when allowed) tells them apart.
PortFault classifyOpenFailure(QSerialPort::SerialPortError error, int accessErrno);

// The user's text for a fault. ports: the device path first; detail: the system's own words,
// shown with OpenFailed.
QString portProblemText(PortFault fault, const QStringList& ports, const QString& detail = {});

void setLinkProblem(const QString& text);
void clearLinkProblem();

} // namespace corvan
