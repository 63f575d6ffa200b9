// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimProcess.h"

#include "exchange/LinkSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace corvan::testing {

// Runs corvan-sim for a test. start writes the scenario to the temporary folder, launches the
// program with a port path in that same folder and waits for its ready line; configurePort then
// names that port in the settings. stop, which the destructor also calls, ends the child while the
// folder still exists.
SimProcess::SimProcess() = default;

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QByteArray& scenarioJson, const QStringList& extraArguments)
{
    const QString scenario = dir_.filePath(QStringLiteral("scenario.json"));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioJson) != scenarioJson.size()) {
        error_ = QStringLiteral("cannot write %1").arg(scenario);
        return false;
    }
    // Closing flushes the text, so the child reads the whole scenario.
    file.close();
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvan-sim"));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, QStringList{QStringLiteral("--pty"), portPath(), QStringLiteral("--scenario"),
                                        scenario} + extraArguments);
    if (!process_.waitForStarted(5000)) {
        error_ = process_.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    while (waited.elapsed() < 10000) {
        // A wait of 200 ms without output is no failure while the child runs. Output is gathered
        // because the ready line may come in pieces, and it must be the first thing printed.
        if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running)
            break;
        out += process_.readAllStandardOutput();
        if (out.startsWith("ready "))
            return true;
    }
    error_ = QString::fromLocal8Bit(out + process_.readAllStandardError());
    return false;
}

void SimProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    // A child that ignores the polite request for 5 seconds is killed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

void SimProcess::configurePort() const
{
    auto settings = settings::corvanSettings();
    settings->setValue(QLatin1String(settings::kPortKey), portPath());
    settings->sync();
}

} // namespace corvan::testing
