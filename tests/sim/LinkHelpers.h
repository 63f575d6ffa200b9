// SPDX-License-Identifier: GPL-3.0-or-later
// Drives a link through its fourteen operations the way the library does.
#pragma once

#include "exchange/SerialLink.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <vector>

namespace corvan::testing {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// BeginRequest(n), the command with PutByte, its parameters with PutBytes, SendRequest.
inline bool request(SerialLink& link, std::uint8_t n, const QByteArray& body, bool flag = true)
{
    if (body.isEmpty() || !link.BeginRequest(n))
        return false;
    link.PutByte(std::uint8_t(body.at(0)));
    std::vector<std::uint8_t> rest(body.begin() + 1, body.end());
    if (!rest.empty())
        link.PutBytes(rest, std::uint8_t(rest.size()));
    return link.SendRequest(flag, std::uint8_t(body.at(0)));
}

// The last answer's data as far as its data-length field reaches.
inline QByteArray answerData(SerialLink& link)
{
    const int length = link.AnswerLength();
    if (length == 0)
        return {};
    std::vector<std::uint8_t> out(length);
    link.AnswerBytes(out, 0, std::uint8_t(length - 1));
    return QByteArray(reinterpret_cast<const char*>(out.data()), length);
}

// A wall-clock time written "yyyy-MM-dd HH:mm:ss", in the neutral UTC carrier.
inline QDateTime at(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

} // namespace corvan::testing
