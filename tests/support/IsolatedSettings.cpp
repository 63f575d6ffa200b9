// SPDX-License-Identifier: GPL-3.0-or-later
#include "IsolatedSettings.h"

namespace corvan::testing {

// dir_ is constructed before this body runs, so its path is ready.
IsolatedSettings::IsolatedSettings()
{
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

} // namespace corvan::testing
