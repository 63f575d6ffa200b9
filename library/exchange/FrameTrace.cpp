// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/FrameTrace.h"

#include "exchange/Exchange.h"
#include "exchange/LinkSettings.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

namespace corvan::trace {

namespace {

Q_LOGGING_CATEGORY(lcTrace, "corvan.link")

constexpr std::uint8_t kWriteKeys = command::WriteKeys;
// The keys' answer carries the code of their read request.
constexpr std::uint8_t kKeysAnswer = command::ReadKeys;
constexpr int kKeyBytes = 32;
constexpr qsizetype kRequestKeysAt = 4;   // start, count, announced length, command
constexpr qsizetype kAnswerKeysAt = 5;    // start, count, code, length field, extra

struct Settings
{
    bool on = false;
    QString file;
};

Settings& current()
{
    thread_local Settings s;
    return s;
}

// The member running on this thread; null between members.
thread_local const char* runningMember = nullptr;
// Whether the exchange under way, or the one before it, is a keys exchange: bytes dropped
// meanwhile (or left over from it, dropped as the next request goes out) may be keys.
thread_local bool keysExchange = false;
thread_local bool keysExchangeBefore = false;

void write(const QString& text)
{
    const QString line = QStringLiteral("%1 %2 %3")
                             .arg(QDateTime::currentDateTime().toString(
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                  QLatin1String(runningMember ? runningMember : "-"), text);
    qCInfo(lcTrace).noquote() << line;
    const Settings& s = current();
    if (s.file.isEmpty())
        return;
    QFile file(s.file);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(line.toUtf8() + '\n');
    }
}

QString hex(std::uint8_t b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
}

// Whether the frame is a keys exchange, and where its keys start.
qsizetype keysStart(const QByteArray& frame)
{
    if (frame.size() < 4)
        return -1;
    const auto at = [&](qsizetype i) { return std::uint8_t(frame.at(i)); };
    if (at(0) == frame::kRequestStart && at(3) == kWriteKeys)
        return kRequestKeysAt;
    if (at(0) == frame::kAnswerStart && at(2) == kKeysAnswer)
        return kAnswerKeysAt;
    return -1;
}

// Whether loose bytes carry the head of a keys answer (start byte, count, code 24).
bool holdsKeysAnswer(const QByteArray& bytes)
{
    for (qsizetype i = bytes.indexOf(char(frame::kAnswerStart)); i >= 0;
         i = bytes.indexOf(char(frame::kAnswerStart), i + 1)) {
        if (i + 2 >= bytes.size() || std::uint8_t(bytes.at(i + 2)) == kKeysAnswer)
            return true;
    }
    return false;
}

} // namespace

void configure()
{
    Settings& s = current();
    settings::traceSettings(s.on, s.file);
}

bool enabled()
{
    return current().on;
}

QString shown(const QByteArray& frame)
{
    const qsizetype keys = keysStart(frame);
    QStringList out;
    for (qsizetype i = 0; i < frame.size(); ++i) {
        const bool masked = keys >= 0
            && (i == 1 || (i >= keys && i < keys + kKeyBytes) || i >= frame.size() - 2);
        out << (masked ? QStringLiteral("**") : hex(std::uint8_t(frame.at(i))));
    }
    return out.join(u' ');
}

void requestOut(const QString& link, const frame::Request& request)
{
    keysExchangeBefore = keysExchange;
    keysExchange = !request.body.isEmpty()
        && (std::uint8_t(request.body.at(0)) == kWriteKeys
            || std::uint8_t(request.body.at(0)) == kKeysAnswer);
    if (enabled())
        write(QStringLiteral("%1 -> %2").arg(link, shown(frame::encode(request))));
}

void answerIn(const QString& link, const frame::Answer& answer)
{
    if (enabled())
        write(QStringLiteral("%1 <- %2").arg(link, shown(frame::encode(answer))));
}

void answerSkipped(const QString& link, const frame::Answer& answer)
{
    if (enabled())
        write(QStringLiteral("%1 skipped, answers another request: %2")
                  .arg(link, shown(frame::encode(answer))));
}

void bytesDropped(const QString& link, const QByteArray& bytes, const QString& why)
{
    if (!enabled() || bytes.isEmpty())
        return;
    if (keysExchange || keysExchangeBefore || holdsKeysAnswer(bytes))
        write(QStringLiteral("%1 %2 bytes dropped, %3 (not shown: they may hold keys)")
                  .arg(link).arg(bytes.size()).arg(why));
    else
        write(QStringLiteral("%1 %2 bytes dropped, %3: %4")
                  .arg(link).arg(bytes.size()).arg(why, QString::fromLatin1(bytes.toHex(' '))));
}

void noAnswer(const QString& link, int timeoutMs)
{
    if (enabled())
        write(QStringLiteral("%1 no answer within %2 ms").arg(link).arg(timeoutMs));
}

MemberRun::MemberRun(const char* member)
    : member_(member), outer_(runningMember)
{
    runningMember = member_;
    if (enabled())
        write(QStringLiteral("begins"));
}

MemberRun::~MemberRun()
{
    runningMember = outer_;
}

void MemberRun::ended(bool result, std::uint8_t errorCode)
{
    if (!enabled())
        return;
    if (errorCode == 0)
        write(result ? QStringLiteral("ends: true") : QStringLiteral("ends: false"));
    else
        write(QStringLiteral("ends: %1, error %2 pending")
                  .arg(result ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(errorCode));
}

} // namespace corvan::trace
