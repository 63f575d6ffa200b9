// SPDX-License-Identifier: GPL-3.0-or-later
// What the command-line tools write on their standard streams: UTF-8 text, flushed at once, so
// that a scheduled job's log and a terminal see each line as it is written.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace corvan::cli {

inline void escribir(std::FILE* f, const QString& texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
    std::fflush(f);
}

} // namespace corvan::cli
