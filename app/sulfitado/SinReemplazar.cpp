// SPDX-License-Identifier: GPL-3.0-or-later
#include "SinReemplazar.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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

bool permisosDeArchivoNuevo(const QString& ruta, QString& error)
{
    // The umask can only be read by setting it: set it straight back.
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    if (::chmod(QFile::encodeName(ruta).constData(), 0666 & ~mascara) == 0)
        return true;
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace corvan::sulfitado
