// SPDX-License-Identifier: GPL-3.0-or-later
#include "SinReemplazar.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace corvan::sulfitado {

bool renombrarSinReemplazar(const QString& temporal, const QString& destino, QString& error)
{
    const QByteArray de = QFile::encodeName(temporal);
    const QByteArray a = QFile::encodeName(destino);
    if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, a.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system without that rename: a hard link fails just as surely on a name taken.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::link(de.constData(), a.constData()) == 0) {
            ::unlink(de.constData());
            return true;
        }
    }
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace corvan::sulfitado
