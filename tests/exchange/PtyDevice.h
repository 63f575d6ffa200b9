// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny Corvan played on the master side of a pseudo-terminal, for tests of the real serial
// link. It answers from the event loop, so it answers while the link waits in its own loop.
#pragma once

#include "exchange/Frame.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace corvan::testing {

// The presence answer of a device with identity 1234-56 and firmware 10.02.
frame::Answer presenceAnswer(std::uint8_t extra = 0);

class PtyDevice : public QObject
{
public:
    PtyDevice();
    ~PtyDevice() override;

    bool isOpen() const { return master_ >= 0; }
    // The slave side's device path, for the link to open.
    QString path() const { return path_; }
    // The far end goes away: the link's reads fail from now on.
    void close();

    // The bytes sent back for a request; empty: no answer. By default the presence answer
    // for the presence command and a one-byte acknowledgement (255) for any other.
    std::function<QByteArray(const frame::Request&)> respond;
    int delayMs = 0;                  // how long after the request the answer goes out
    QList<frame::Request> received;
    int answersSent = 0;

    void send(const QByteArray& bytes);

private:
    void onReadable();

    int master_ = -1;
    int slave_ = -1;   // held so that the master never reads EIO while the link is closed
    QString path_;
    QSocketNotifier* notifier_ = nullptr;
    frame::Decoder decoder_;
};

} // namespace corvan::testing
