// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks over a paced line compare with: the bytes that crossed the wire, counted
// from the library's own frame trace (Equipo/Traza, logging category "corvan.link"), and the
// transfer starts of the progress window (200 ms each, one per long member). Also the CPU time
// of another process, for the simulator's share of the wall time.
#pragma once

#include "exchange/LinkSettings.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <unistd.h>

namespace corvan::bench {

// The long members: each runs its transfer 200 ms after the progress window is shown.
inline constexpr int kTransferStartMs = 200;

class WireTally
{
public:
    // Switches the frame trace on in the (isolated) settings file: call before the device
    // object is made, which reads it.
    static void switchTraceOn()
    {
        settings::corvanSettings()->setValue(QLatin1String(settings::kTraceKey), true);
    }

    WireTally()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&WireTally::handle);
    }
    ~WireTally()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    WireTally(const WireTally&) = delete;
    WireTally& operator=(const WireTally&) = delete;

    void reset() { bytes_ = starts_ = 0; }
    long long bytes() const { return bytes_; }
    int starts() const { return starts_; }
    // The wire's time for the bytes counted, at 10 bits a byte, plus the transfer starts.
    double wireAndStartsSeconds(int baud) const
    {
        return double(bytes_) * 10.0 / baud + starts_ * kTransferStartMs / 1000.0;
    }

private:
    static WireTally*& current()
    {
        static WireTally* tally = nullptr;
        return tally;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (current() && QByteArray(context.category) == "corvan.link")
            current()->count(text);
        else if (current() && current()->previous_)
            current()->previous_(type, context, text);
    }

    void count(const QString& line)
    {
        static const QRegularExpression frame(QStringLiteral(" (?:->|<-|skipped, answers another request:) (.*)$"));
        static const QRegularExpression dropped(QStringLiteral(" (\\d+) bytes dropped"));
        static const QRegularExpression start(
            QStringLiteral(" CORVAN_(?:READ_REG_DOSIS|WRITE_REG_DOSIS|DOWNLOAD_REG_GAS|INIT_REG_GAS) begins$"));
        if (const auto m = frame.match(line); m.hasMatch())
            bytes_ += m.captured(1).count(u' ') + 1;
        else if (const auto d = dropped.match(line); d.hasMatch())
            bytes_ += d.captured(1).toLongLong();
        else if (start.match(line).hasMatch())
            ++starts_;
    }

    QtMessageHandler previous_ = nullptr;
    long long bytes_ = 0;
    int starts_ = 0;
};

// User and system CPU time of a running process, in seconds (Linux /proc); -1 when unknown.
inline double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    // The fields after the command name, which is in brackets and may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(ticks);
}

} // namespace corvan::bench
