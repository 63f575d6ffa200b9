// SPDX-License-Identifier: GPL-3.0-or-later
#include "db/BloqueoBodega.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace corvan::db {

namespace {

constexpr int kSondeoMs = 50;

// The shared holds of this process, by lock file: a process holds one lock per cellar.
QHash<QString, BloqueoBodega*>& holdsDelProceso()
{
    static QHash<QString, BloqueoBodega*> holds;
    return holds;
}

QString clave(const QString& rutaBloqueo)
{
    return QFileInfo(rutaBloqueo).absoluteFilePath();
}

// Created beside the cellar with the cellar's own permission bits, so whoever may write the
// cellar may take its lock; opened, never through a link.
int abrirArchivoBloqueo(const QString& rutaBodega, QString& problema)
{
    const QString ruta = rutaBloqueoBodega(rutaBodega);
    struct stat bodega {};
    const mode_t modo = ::stat(QFile::encodeName(rutaBodega).constData(), &bodega) == 0
        ? mode_t(bodega.st_mode & 0666)
        : mode_t(0600);
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, modo);
    if (fd < 0)
        problema = QStringLiteral("No se puede usar el archivo de bloqueo de la base de datos %1: %2")
                       .arg(QDir::toNativeSeparators(ruta), QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

QString textoTitular(const QString& programa)
{
    if (programa == QLatin1String("corvan-descarga"))
        return QStringLiteral("Corvan está descargando en este momento (corvan-descarga): espere a que "
                              "termine y vuelva a intentarlo.");
    if (programa == QLatin1String("Corvan"))
        return QStringLiteral("Corvan está abierto en otra sesión con esta base de datos: ciérrelo y "
                              "vuelva a intentarlo.");
    if (programa == QLatin1String("corvan-mkdb"))
        return QStringLiteral("corvan-mkdb está escribiendo en la base de datos: espere a que termine y "
                              "vuelva a intentarlo.");
    return QStringLiteral("Otro programa (%1) tiene abierta la base de datos: ciérrelo y vuelva a "
                          "intentarlo.")
        .arg(programa);
}

} // namespace

QString rutaBloqueoBodega(const QString& rutaBodega)
{
    return rutaBodega + QStringLiteral(".bloqueo");
}

BloqueoBodega::BloqueoBodega(const QString& rutaBodega) : m_ruta(rutaBodega) {}

BloqueoBodega::~BloqueoBodega()
{
    auto& holds = holdsDelProceso();
    const auto propio = holds.find(clave(rutaBloqueoBodega(m_ruta)));
    if (propio != holds.end() && propio.value() == this)
        holds.erase(propio);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BloqueoBodega::tomar(int esperaMs)
{
    if (tomado())
        return true;
    if (m_fd < 0)
        m_fd = abrirArchivoBloqueo(m_ruta, m_problema);
    if (m_fd < 0)
        return false;
    QDeadlineTimer plazo(esperaMs);
    while (::flock(m_fd, LOCK_SH | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || plazo.hasExpired()) {
            m_problema = errno == EWOULDBLOCK
                ? QStringLiteral("La base de datos %1 se está restaurando desde una copia de seguridad: "
                                 "vuelva a intentarlo en unos momentos.")
                      .arg(QDir::toNativeSeparators(m_ruta))
                : QStringLiteral("No se puede bloquear la base de datos %1: %2")
                      .arg(QDir::toNativeSeparators(m_ruta), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        QThread::msleep(kSondeoMs);
    }
    m_modo = Modo::Compartido;
    holdsDelProceso().insert(clave(rutaBloqueoBodega(m_ruta)), this);
    return true;
}

BloqueoExclusivo::BloqueoExclusivo(const QString& rutaBodega)
    : m_propio(holdsDelProceso().value(clave(rutaBloqueoBodega(rutaBodega)))), m_nuevo(rutaBodega)
{
    BloqueoBodega& hold = m_propio ? *m_propio : m_nuevo;
    if (hold.m_fd < 0)
        hold.m_fd = abrirArchivoBloqueo(rutaBodega, m_problema);
    if (hold.m_fd < 0)
        return;
    // Turning a shared hold into the exclusive one gives the shared one up first: when the
    // exclusive one is refused, the shared one is taken again below.
    m_tomado = ::flock(hold.m_fd, LOCK_EX | LOCK_NB) == 0;
    if (m_tomado) {
        hold.m_modo = BloqueoBodega::Modo::Exclusivo;
        return;
    }
    const QString titulares = textoTitulares(rutaBodega);
    m_problema = titulares.isEmpty()
        ? QStringLiteral("Otro programa, quizá en otro PC, tiene abierta la base de datos: ciérrelo y "
                         "vuelva a intentarlo.")
        : titulares;
    if (m_propio) {
        m_propio->m_modo = BloqueoBodega::Modo::Ninguno;
        m_propio->tomar();
    }
}

BloqueoExclusivo::~BloqueoExclusivo()
{
    if (!m_tomado)
        return;
    if (m_propio) {
        // Back to the shared hold the process had: nobody else can hold it in between.
        ::flock(m_propio->m_fd, LOCK_SH);
        m_propio->m_modo = BloqueoBodega::Modo::Compartido;
    }
}

bool bloqueadaPorEsteProceso(const QString& rutaBodega)
{
    const BloqueoBodega* hold = holdsDelProceso().value(clave(rutaBloqueoBodega(rutaBodega)));
    return hold && hold->tomado();
}

QString textoTitulares(const QString& rutaBodega)
{
    struct stat archivo {};
    if (::stat(QFile::encodeName(rutaBloqueoBodega(rutaBodega)).constData(), &archivo) != 0)
        return {};
    // /proc/locks: "1: FLOCK  ADVISORY  READ  1234 fd:01:5678 0 EOF" (major and minor in hex).
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const QString dispositivo = QStringLiteral("%1:%2:%3")
                                    .arg(major(archivo.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(minor(archivo.st_dev), 2, 16, QLatin1Char('0'))
                                    .arg(qulonglong(archivo.st_ino));
    QStringList textos;
    const qint64 propio = qint64(::getpid());
    for (const QByteArray& linea : locks.readAll().split('\n')) {
        const QList<QByteArray> campos = linea.simplified().split(' ');
        // "->" marks a process waiting for the lock, not holding it.
        if (campos.size() < 6 || campos.at(1) != "FLOCK" || campos.contains("->"))
            continue;
        if (QString::fromLatin1(campos.at(5)).compare(dispositivo, Qt::CaseInsensitive) != 0)
            continue;
        const qint64 pid = campos.at(4).toLongLong();
        if (pid == propio)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString programa = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                                 : QString();
        const QString texto = textoTitular(programa.isEmpty() ? QStringLiteral("proceso %1").arg(pid) : programa);
        if (!textos.contains(texto))
            textos.append(texto);
    }
    return textos.join(QLatin1Char('\n'));
}

} // namespace corvan::db
