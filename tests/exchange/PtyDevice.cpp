// SPDX-License-Identifier: GPL-3.0-or-later
#include "PtyDevice.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace corvan::testing {

// Plays a serial device on the master side of a pseudo-terminal, driven by the Qt event loop.
// Bytes arriving from the slave side go through a frame decoder; a complete request is recorded
// and handed to the respond callback, and a non-empty reply is written back from a timer. The
// thread that made the object must run an event loop, or nothing is read or answered.
frame::Answer presenceAnswer(std::uint8_t extra)
{
    frame::Answer a;
    a.code = 20;
    a.length = 10;
    a.extra = extra;
    a.data = QByteArray("\x43\x00\x10\x02\x01\x02\x03\x04\x05\x06", 10);
    return a;
}

PtyDevice::PtyDevice()
{
    respond = [this](const frame::Request& r) {
        if (r.body == QByteArray(1, '\x04'))
            return frame::encode(presenceAnswer(std::uint8_t(answersSent)));
        frame::Answer ack{std::uint8_t(r.body.at(0)), 1, std::uint8_t(answersSent),
                          QByteArray(1, '\xFF')};
        return frame::encode(ack);
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        close();
        return;
    }
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    termios tio{};
    // Raw mode turns off echo, line buffering and newline translation, which would otherwise alter
    // or hold back the binary frames.
    if (slave_ >= 0 && ::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
}

PtyDevice::~PtyDevice()
{
    close();
}

void PtyDevice::close()
{
    if (notifier_) {
        // close() may run inside the notifier's own signal.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

void PtyDevice::send(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered, so done moves on by what was taken and the
        // rest is tried again.
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void PtyDevice::onReadable()
{
    char buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0)
        return;
    decoder_.feed(QByteArray(buffer, qsizetype(n)));
    while (const auto request = decoder_.nextRequest()) {
        received << *request;
        const QByteArray answer = respond(*request);
        // respond may itself have called close(), which leaves nothing to write to.
        if (!isOpen() || answer.isEmpty())
            continue;
        // With this as context the timer dies with the device. delayMs is read here, after respond
        // has run, so the callback can set the delay of its own answer.
        QTimer::singleShot(delayMs, this, [this, answer] {
            send(answer);
            ++answersSent;
        });
    }
}

} // namespace corvan::testing
