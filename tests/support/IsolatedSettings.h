// SPDX-License-Identifier: GPL-3.0-or-later
// A settings folder of the test's own, so that no test reads or writes the user's Corvan
// settings file.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvan::testing {

// Sets XDG_CONFIG_HOME to a temporary folder for as long as it lives.
class IsolatedSettings
{
public:
    IsolatedSettings();
    // False when no temporary folder could be made: XDG_CONFIG_HOME is then empty, which Qt
    // reads as "the user's own folder", so a caller must not go on.
    bool valid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace corvan::testing
