// SPDX-License-Identifier: GPL-3.0-or-later
#include "legacy/CapturaStderr.h"

#include <QByteArray>

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace corvan::legacy {

CapturaStderr::CapturaStderr()
{
    std::fflush(stderr);
    m_captura = ::memfd_create("corvan-stderr", MFD_CLOEXEC);
    if (m_captura < 0)
        return;
    m_guardado = ::dup(STDERR_FILENO);
    if (m_guardado < 0 || ::dup2(m_captura, STDERR_FILENO) < 0) {
        if (m_guardado >= 0)
            ::close(m_guardado);
        ::close(m_captura);
        m_guardado = m_captura = -1;
    }
}

CapturaStderr::~CapturaStderr()
{
    terminar();
}

QString CapturaStderr::terminar()
{
    if (m_captura < 0)
        return {};
    std::fflush(stderr);
    ::dup2(m_guardado, STDERR_FILENO);
    ::close(m_guardado);
    QByteArray texto;
    char bloque[4096];
    ::lseek(m_captura, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(m_captura, bloque, sizeof bloque)) > 0;)
        texto.append(bloque, qsizetype(n));
    ::close(m_captura);
    m_guardado = m_captura = -1;
    return QString::fromLocal8Bit(texto).trimmed();
}

} // namespace corvan::legacy
