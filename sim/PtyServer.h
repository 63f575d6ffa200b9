// SPDX-License-Identifier: GPL-3.0-or-later
// Serves a virtual device on a pseudo-terminal, for whole-system tests and demonstrations with
// the real serial link component and framing. The host opens the slave side through a
// symbolic link of the caller's choosing.
#pragma once

#include "sim/VirtualDevice.h"

#include <QObject>
#include <QString>

#include <ctime>

class QSocketNotifier;

namespace corvan::sim {

class PtyServer : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int baud = 0;        // paces the bytes written, 10 bits each; 0: no pacing
        bool trace = false;  // each request and answer as hex on stderr
    };

    PtyServer(VirtualDevice& device, Options options, QObject* parent = nullptr);
    ~PtyServer() override;

    // Opens the pseudo-terminal and points linkPath at its slave. A symbolic link already at
    // linkPath is replaced; anything else there is left alone and opening fails.
    bool open(const QString& linkPath, QString& error);
    // Closes the pseudo-terminal and removes the link, if it is still ours.
    void close();

signals:
    // A disconnect fault struck: the pseudo-terminal is closed and the link removed.
    void disconnected();
    // The pseudo-terminal could not be read; it is closed and the link removed.
    void failed();

private:
    void readable();
    void serveWaiting();
    // Waits until a request of `bytes` read now would have crossed the line; gives that moment.
    timespec waitWireTime(qsizetype bytes) const;
    // Sends an answer whose first byte starts on the line at `from` (now when null).
    void send(const QByteArray& bytes, const timespec* from = nullptr);
    bool writeNow(const char* data, qsizetype size);
    void trace(char direction, const QByteArray& bytes, const QString& note = {}) const;

    VirtualDevice& device_;
    Options options_;
    int master_ = -1;
    int slave_ = -1;   // held open so that a host closing its side does not end the session
    QString linkPath_;
    QString slaveName_;
    QSocketNotifier* notifier_ = nullptr;
    frame::Decoder decoder_;
    bool busy_ = false;   // a slow answer is on its way; requests wait behind it
};

} // namespace corvan::sim
