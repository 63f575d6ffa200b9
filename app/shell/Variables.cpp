// SPDX-License-Identifier: GPL-3.0-or-later
#include "Variables.h"

namespace corvan::shell {

Variables& variables()
{
    static Variables valores;
    return valores;
}

} // namespace corvan::shell
