// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-sim as a child process on a pseudo-terminal, for the whole-system tests: the real
// serial component and framing talk to it through the port named in the settings file.
#pragma once

#include "IsolatedSettings.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace corvan::testing {

class SimProcess
{
public:
    SimProcess();
    ~SimProcess();

    // Starts corvan-sim (found beside the test program) with the scenario text, waits for its
    // "ready" line; false if it did not come up.
    bool start(const QByteArray& scenarioJson, const QStringList& extraArguments = {});
    void stop();
    bool running() const { return process_.state() == QProcess::Running; }

    // The simulator's process id while it runs (a benchmark reads its CPU time).
    qint64 processId() const { return process_.processId(); }
    QString portPath() const { return dir_.filePath(QStringLiteral("ttyCorvan")); }
    QString errorText() const { return error_; }

    // Points the Corvan settings file of $XDG_CONFIG_HOME at this simulator's port.
    void configurePort() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString error_;
};

} // namespace corvan::testing
