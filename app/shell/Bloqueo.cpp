// SPDX-License-Identifier: GPL-3.0-or-later
#include "Bloqueo.h"

#include "corvan/CorvanComm.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace corvan::shell {

QString rutaBloqueo()
{
    return QFileInfo(corvan::settingsFile()).absoluteDir().filePath(QStringLiteral("Corvan.lock"));
}

Bloqueo::Bloqueo() : m_archivo(std::make_unique<QLockFile>(rutaBloqueo()))
{
    // Never stale by age: a run may last for days. A lock whose process has ended is stale.
    m_archivo->setStaleLockTime(0);
}

Bloqueo::~Bloqueo() = default;

bool Bloqueo::tomar()
{
    QDir().mkpath(QFileInfo(rutaBloqueo()).absolutePath());
    if (m_archivo->tryLock(0))
        return true;
    m_ocupado = m_archivo->error() == QLockFile::LockFailedError;
    return false;
}

} // namespace corvan::shell
