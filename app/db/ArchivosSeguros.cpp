// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/ArchivosSeguros.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvan::db {

namespace {

// A temporary file younger than this is never taken for abandoned: its writer may be between
// creating it and locking it.
constexpr qint64 kEdadMinimaAbandonadoS = 10;

QByteArray nombreDe(const QString& ruta)
{
    return QFile::encodeName(ruta);
}

QString textoErrno()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool mismoArchivo(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// rename(2) that never replaces: renameat2's RENAME_NOREPLACE, or a hard link where the file
// system does not offer it; on one that has neither (a FAT disk, some network shares), a look
// at the name just before the rename.
bool renombrarSinReemplazar(const QByteArray& desde, const QByteArray& hacia)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, desde.constData(), AT_FDCWD, hacia.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (::link(desde.constData(), hacia.constData()) == 0) {
        ::unlink(desde.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    struct stat existente {};
    if (::lstat(hacia.constData(), &existente) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(desde.constData(), hacia.constData()) == 0;
}

} // namespace

ArchivoTemporal::ArchivoTemporal(const QString& ruta, unsigned modo) : m_ruta(ruta)
{
    m_fd = ::open(nombreDe(ruta).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(modo));
    if (m_fd < 0) {
        m_problema = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(ruta), textoErrno());
        return;
    }
    // The umask would otherwise decide who may read a cellar.
    ::fchmod(m_fd, mode_t(modo));
    // Held while this object lives: borrarTemporalesAbandonados leaves it alone.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
}

ArchivoTemporal::~ArchivoTemporal()
{
    if (m_fd < 0)
        return;
    if (!m_publicado) {
        // Only what is still the file made here: never a file someone put at the name since.
        struct stat propio {}, enRuta {};
        if (::fstat(m_fd, &propio) == 0 && ::lstat(nombreDe(m_ruta).constData(), &enRuta) == 0
            && mismoArchivo(propio, enRuta))
            ::unlink(nombreDe(m_ruta).constData());
        ::unlink(nombreDe(m_ruta + QStringLiteral("-journal")).constData());
    }
    ::close(m_fd);
}

bool ArchivoTemporal::copiarDe(const QString& origen)
{
    if (m_fd < 0)
        return false;
    const int entrada = ::open(nombreDe(origen).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (entrada < 0) {
        m_problema = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(origen), textoErrno());
        return false;
    }
    char bloque[1 << 16];
    bool ok = ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0;
    while (ok) {
        const ssize_t leidos = ::read(entrada, bloque, sizeof bloque);
        if (leidos == 0)
            break;
        if (leidos < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t escritos = 0; ok && escritos < leidos;) {
            const ssize_t n = ::write(m_fd, bloque + escritos, size_t(leidos - escritos));
            if (n < 0)
                ok = errno == EINTR;
            else
                escritos += n;
        }
    }
    ok = ok && ::fsync(m_fd) == 0;
    if (!ok)
        m_problema = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_ruta), textoErrno());
    ::close(entrada);
    return ok;
}

bool ArchivoTemporal::publicar(const QString& destino, Reemplazo reemplazo)
{
    if (m_fd < 0)
        return false;
    struct stat propio {}, enRuta {};
    if (::fstat(m_fd, &propio) != 0 || ::lstat(nombreDe(m_ruta).constData(), &enRuta) != 0
        || !mismoArchivo(propio, enRuta)) {
        m_problema = QStringLiteral("%1: el archivo temporal ha sido sustituido").arg(QDir::toNativeSeparators(m_ruta));
        return false;
    }
    const bool hecho = reemplazo == Reemplazo::Si
        ? std::rename(nombreDe(m_ruta).constData(), nombreDe(destino).constData()) == 0
        : renombrarSinReemplazar(nombreDe(m_ruta), nombreDe(destino));
    if (!hecho) {
        m_problema = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(destino), textoErrno());
        return false;
    }
    m_publicado = true;
    return true;
}

void borrarTemporalesAbandonados(const QString& carpeta, const QStringList& sufijos)
{
    const QDir dir(carpeta);
    const QDateTime limite = QDateTime::currentDateTimeUtc().addSecs(-kEdadMinimaAbandonadoS);
    // A journal goes with its file: it is removed when its file is abandoned or gone.
    const auto abandonado = [&](const QString& nombre) {
        const QString ruta = dir.filePath(nombre);
        const QFileInfo info(ruta);
        if (info.isSymLink())
            return true;
        if (!info.exists() || info.lastModified().toUTC() > limite)
            return false;
        const int fd = ::open(nombreDe(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ELOOP;
        const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return libre;
    };
    const QStringList nombres = dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& nombre : nombres) {
        for (const QString& sufijo : sufijos) {
            const QString diario = sufijo + QStringLiteral("-journal");
            if (nombre.endsWith(sufijo)) {
                if (abandonado(nombre)) {
                    ::unlink(nombreDe(dir.filePath(nombre)).constData());
                    ::unlink(nombreDe(dir.filePath(nombre + QStringLiteral("-journal"))).constData());
                }
            } else if (nombre.endsWith(diario)) {
                const QString propio = nombre.left(nombre.size() - int(std::strlen("-journal")));
                if (!QFileInfo(dir.filePath(propio)).exists() && !QFileInfo(dir.filePath(propio)).isSymLink())
                    ::unlink(nombreDe(dir.filePath(nombre)).constData());
            }
        }
    }
}

} // namespace corvan::db
