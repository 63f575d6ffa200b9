// SPDX-License-Identifier: GPL-3.0-or-later
// This PC and who works on it, as a download records them: on a cellar shared by several PCs
// they tell the office's PCs and people apart. The operating-system calls behind them sit here
// alone, so that a port to another system replaces this unit only.
#pragma once

#include <QString>

namespace corvan::shell {

// The PC's host name (QSysInfo::machineHostName()).
QString nombrePc();

// The operating-system login name of the user this process runs as (never a database role);
// empty when the system has no name for it.
QString usuarioSistema();

} // namespace corvan::shell
