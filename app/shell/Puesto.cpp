// SPDX-License-Identifier: GPL-3.0-or-later
#include "Puesto.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace corvan::shell {

QString nombrePc()
{
    return QSysInfo::machineHostName();
}

QString usuarioSistema()
{
    // The account of the process's user, not $USER, which anyone may set, nor getlogin(), which
    // needs a terminal a scheduled run does not have.
    long largo = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> espacio(std::size_t(largo > 0 ? largo : 16384));
    passwd cuenta{};
    passwd* hallada = nullptr;
    if (::getpwuid_r(::geteuid(), &cuenta, espacio.data(), espacio.size(), &hallada) != 0 || !hallada)
        return {};
    return QString::fromLocal8Bit(hallada->pw_name);
}

} // namespace corvan::shell
