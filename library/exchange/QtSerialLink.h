// SPDX-License-Identifier: LGPL-2.1-or-later
// The serial link component over a real serial port (QSerialPort), 8N1 without flow control
// at the speed given to ConfigA. The port is the setting Equipo/Puerto (LinkSettings.h): a
// device path, or "auto" to try each serial port of the system with the presence exchange.
//
// Waits run a local event loop, so window events (a progress window's cancel button, a
// timer) run while an answer is awaited; the wait ends the moment the answer's last byte
// arrives, or at the answer time-out. A read error (the device unplugged, the far end of a
// pseudo-terminal closed) closes the port; the next request opens it again.
#pragma once

#include "exchange/FramedLink.h"
#include "exchange/PortProblem.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QEventLoop;

namespace corvan {

class QtSerialLink : public FramedLink
{
public:
    // The ports tried in automatic mode; by default the system's serial ports. Tests put
    // pseudo-terminals here, which the system's list never shows.
    using PortLister = std::function<QStringList()>;
    static QStringList systemPorts();

    explicit QtSerialLink(PortLister ports = &QtSerialLink::systemPorts);
    ~QtSerialLink() override;

    // The device path of the open port; empty while closed.
    QString portName() const;

protected:
    bool ready() override;
    std::optional<frame::Answer> exchange(const frame::Request& request, int timeoutMs) override;
    void discardInput() override;
    QString traceName() const override;

private:
    struct OpenFailure
    {
        PortFault fault;
        QString detail;   // the system's words
    };

    bool searchPorts();
    // Opens and sets up one device path; std::nullopt when it is open.
    std::optional<OpenFailure> openPort(const QString& path);
    void closePort();
    void onPortError(QSerialPort::SerialPortError error);

    PortLister ports_;
    std::unique_ptr<QSerialPort> port_;
    QString device_;   // the canonical path given to port_
    frame::Decoder decoder_;
    QEventLoop* wait_ = nullptr;   // the loop of the wait in progress, if any
    bool broken_ = false;          // the port failed and must be closed before the next use
};

// The serial link component a CorvanComm object uses.
std::unique_ptr<SerialLink> makeSerialPortLink();

} // namespace corvan
