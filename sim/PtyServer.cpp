// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/PtyServer.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace corvan::sim {

namespace {

// Serves the virtual device on a pseudo-terminal that a host reaches through a symbolic link. open
// sets up both and watches the master side; readable feeds arriving bytes to the decoder, and
// serveWaiting takes requests from it one at a time, waits out their time on the wire, asks the
// device for the answer and sends it at the pace of the baud rate. A delayed answer sets busy_,
// which holds further requests back until its timer fires. close undoes whatever open had reached,
// so failures, a disconnect and the destructor share it.
constexpr int kWriteStallMs = 1000;   // a host that reads nothing for this long loses the answer

QString systemError(const char* what)
{
    // Reads errno, so it has to run before any other call that may change it; open therefore
    // builds its message before it calls close.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

void addNanoseconds(timespec& t, long long ns)
{
    ns += t.tv_nsec;
    long long seconds = ns / 1000000000LL;
    ns %= 1000000000LL;
    // Division truncates toward zero, so a negative remainder borrows a second: tv_nsec 100000
    // less 150000 leaves -50000, which becomes 999950000 with one second taken off.
    if (ns < 0) {   // a step back in time
        ns += 1000000000LL;
        --seconds;
    }
    t.tv_sec += time_t(seconds);
    t.tv_nsec = long(ns);
}

long long nanosecondsUntil(const timespec& due)
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (due.tv_sec - now.tv_sec) * 1000000000LL + (due.tv_nsec - now.tv_nsec);
}

// Sleeps to an absolute moment. A sleep that wakes late does not add up over a frame: the next
// byte's moment is counted from the first, not from the wake-up. The server's thread asks the
// kernel for the finest timer slack (PtyServer::open), and where a frame ends (the moment the
// other side may act on it) the last `awakeNs` are waited out awake, since a wake-up still
// comes tens of microseconds late on a busy machine. Waiting awake for every byte instead
// would spin a whole core while it paces.
void waitUntil(const timespec& due, long long awakeNs = 0)
{
    timespec asleep = due;
    addNanoseconds(asleep, -awakeNs);
    while (nanosecondsUntil(asleep) > 0
           && ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &asleep, nullptr) == EINTR) {
    }
    while (nanosecondsUntil(due) > 0) {
    }
}

// How long before the end of a frame the pacing stays awake.
constexpr long long kFrameEndAwakeNs = 60000;

} // namespace

PtyServer::PtyServer(VirtualDevice& device, Options options, QObject* parent)
    : QObject(parent), device_(device), options_(options)
{
}

PtyServer::~PtyServer()
{
    close();
}

bool PtyServer::open(const QString& linkPath, QString& error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat st;
    if (::lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = QStringLiteral("%1 exists and is not a symbolic link; it is left alone").arg(linkPath);
        return false;
    }
    if (options_.baud > 0)
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = systemError("pseudo-terminal");
        close();
        return false;
    }
    slaveName_ = QString::fromLocal8Bit(::ptsname(master_));
    slave_ = ::open(QFile::encodeName(slaveName_).constData(), O_RDWR | O_NOCTTY);
    termios tio;
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
        error = systemError("pseudo-terminal slave");
        close();
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0
        || ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        error = systemError("pseudo-terminal settings");
        close();
        return false;
    }
    if ((::lstat(link.constData(), &st) == 0 && ::unlink(link.constData()) != 0)
        || ::symlink(QFile::encodeName(slaveName_).constData(), link.constData()) != 0) {
        error = systemError(link.constData());
        close();
        return false;
    }
    linkPath_ = linkPath;
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyServer::readable);
    return true;
}

void PtyServer::close()
{
    if (notifier_) {
        // close() may run inside the notifier's own signal.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (!linkPath_.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath_);
        // Another simulator may have taken the path over since: remove only our own link.
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        // readlink adds no closing zero byte, so the length has to come from n.
        if (n > 0 && QByteArray(target, n) == QFile::encodeName(slaveName_))
            ::unlink(link.constData());
        linkPath_.clear();
    }
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // With both at -1 a second close has no descriptor to close, and serveWaiting and send do
    // nothing.
    slave_ = master_ = -1;
}

void PtyServer::readable()
{
    char buffer[512];
    // Takes in all that has arrived before serving, so a request that came in several pieces is
    // decoded from all of them.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            decoder_.feed(QByteArray(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The slave is held open, so this is not a host hanging up: stop rather than spin.
        std::fprintf(stderr, "corvan-sim: %s\n", qPrintable(systemError("read")));
        close();
        emit failed();
        return;
    }
    serveWaiting();
}

void PtyServer::serveWaiting()
{
    while (!busy_ && master_ >= 0) {
        const auto request = decoder_.nextRequest();
        if (!request)
            return;
        const QByteArray requestBytes = frame::encode(*request);
        trace('>', requestBytes);
        // The pseudo-terminal hands the request over at once; a device on a line has it only
        // when its last byte has crossed.
        const timespec crossed = waitWireTime(requestBytes.size());
        const Delivery delivery = device_.serve(*request);
        const QString note = delivery.fault ? faultKindName(*delivery.fault) : QString();
        if (delivery.disconnect) {
            trace('!', {}, note);
            close();
            emit disconnected();
            return;
        }
        if (delivery.bytes.isEmpty()) {
            trace('<', {}, note.isEmpty() ? QStringLiteral("no answer") : note);
            continue;
        }
        if (delivery.delayMs > 0) {
            busy_ = true;
            QTimer::singleShot(delivery.delayMs, this, [this, bytes = delivery.bytes, note] {
                busy_ = false;
                trace('<', bytes, note);
                send(bytes);
                serveWaiting();
            });
            return;
        }
        trace('<', delivery.bytes, note);
        // The device answers as soon as the request has crossed: the answer's line time is
        // counted from then, not from when this process woke up.
        send(delivery.bytes, &crossed);
        if (!delivery.echo.isEmpty())
            QTimer::singleShot(delivery.echoDelayMs, this, [this, bytes = delivery.echo, note] {
                trace('<', bytes, note);
                send(bytes);
            });
    }
}

timespec PtyServer::waitWireTime(qsizetype bytes) const
{
    timespec due;
    ::clock_gettime(CLOCK_MONOTONIC, &due);
    if (options_.baud <= 0)
        return due;
    addNanoseconds(due, bytes * 10LL * 1000000000LL / options_.baud);
    waitUntil(due, kFrameEndAwakeNs);
    return due;
}

void PtyServer::send(const QByteArray& bytes, const timespec* from)
{
    if (master_ < 0)
        return;
    if (options_.baud <= 0) {
        writeNow(bytes.constData(), bytes.size());
        return;
    }
    // No byte leaves before its ten bits would have crossed the wire: the bytes go in groups of
    // about a millisecond of line time, each group when its last byte is due, so the frame
    // ends when it would on the line without one wake-up per byte. Absolute deadlines keep
    // sleep overshoot from adding up over a frame.
    const long long byteNs = 10LL * 1000000000LL / options_.baud;
    const qsizetype group = std::max<qsizetype>(1, qsizetype(1000000LL / byteNs));
    timespec due;
    if (from)
        due = *from;
    else
        ::clock_gettime(CLOCK_MONOTONIC, &due);
    for (qsizetype i = 0; i < bytes.size(); i += group) {
        const qsizetype n = std::min(group, bytes.size() - i);
        addNanoseconds(due, byteNs * n);
        waitUntil(due, i + n == bytes.size() ? kFrameEndAwakeNs : 0);
        if (!writeNow(bytes.constData() + i, n))
            return;
    }
}

bool PtyServer::writeNow(const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(master_, data, size_t(size));
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{master_, POLLOUT, 0};
        // A full buffer is waited on until there is room, then the write is repeated. A timeout or
        // a failed poll falls through and drops the answer.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&p, 1, kWriteStallMs) > 0)
            continue;
        std::fprintf(stderr, "corvan-sim: answer dropped: %s\n",
                     n < 0 ? std::strerror(errno) : "the host reads nothing");
        return false;
    }
    return true;
}

void PtyServer::trace(char direction, const QByteArray& bytes, const QString& note) const
{
    if (!options_.trace)
        return;
    QByteArray line = QByteArray(1, direction) + ' ' + bytes.toHex(' ');
    // Without bytes the line already ends in a blank, so the note needs none of its own, as in "!
    // (disconnect)".
    if (!note.isEmpty())
        line += (bytes.isEmpty() ? "(" : " (") + note.toUtf8() + ')';
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace corvan::sim
