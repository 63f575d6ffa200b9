// SPDX-License-Identifier: GPL-3.0-or-later
// corvan-sim: a virtual Corvan on a pseudo-terminal. Usage in docs/simulator.md.
#include "sim/DeviceState.h"
#include "sim/DeviceText.h"
#include "sim/NewRecords.h"
#include "sim/PtyServer.h"
#include "sim/Scenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serves a virtual device on a pseudo-terminal until a stop signal, a disconnect or a server
// failure ends the event loop. main() checks the options, loads the scenario into the device,
// hooks the signals and opens the server, in that order, and reports ready once the path is open.
// This socket pair joins the signal handler to the loop: the handler writes a byte at one end, and
// a notifier at the other turns it into a normal exit.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A signal handler may call async-signal-safe functions only. write() is one;
    // QCoreApplication::exit() is not.
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop from inside it, so that the link is removed on exit.
bool catchStopSignals(QCoreApplication& app)
{
    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.exit(0); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls cut short by a signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// Gives the status back so that main() can return it directly: 2 for a wrong command line, 1 for
// what fails later.
int fail(const QString& message, int status = 1)
{
    std::fprintf(stderr, "corvan-sim: %s\n", qPrintable(message));
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvan-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A virtual Corvan gas doser on a pseudo-terminal."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Serve on a pseudo-terminal reached through PATH."),
                                 QStringLiteral("PATH"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("Start from the device described in FILE."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption baud(QStringLiteral("baud"),
                                  QStringLiteral("Pace the answers at N baud, 10 bits a byte."),
                                  QStringLiteral("N"));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Log each request and answer as hex on stderr."));
    const QCommandLineOption state(
        QStringLiteral("estado"),
        QStringLiteral("Keep the device's state in FILE across runs: start from it when it exists."),
        QStringLiteral("FILE"));
    const QCommandLineOption newRecords(QStringLiteral("nuevos-por-minuto"),
                                        QStringLiteral("Record N new applications a minute."),
                                        QStringLiteral("N"));
    const QCommandLineOption ledger(
        QStringLiteral("libro"),
        QStringLiteral("Append to FILE, one JSON line each, every application recorded (--nuevos-por-minuto) and "
                       "every one a clearing erased after its pair's last header answer."),
        QStringLiteral("FILE"));
    const QCommandLineOption clockOffset(
        QStringLiteral("desfase-reloj"),
        QStringLiteral("Set the device clock to the PC's plus SECONDS (negative: behind) once loaded."),
        QStringLiteral("SECONDS"));
    parser.addOptions({pty, scenario, baud, trace, state, newRecords, ledger, clockOffset});
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText(), 2);
    if (parser.isSet(help))
        parser.showHelp(0);

    if (!parser.isSet(pty))
        return fail(QStringLiteral("--pty PATH is required"), 2);
    corvan::sim::PtyServer::Options options;
    options.trace = parser.isSet(trace);
    if (parser.isSet(baud)) {
        bool ok = false;
        options.baud = parser.value(baud).toInt(&ok);
        if (!ok || options.baud <= 0)
            return fail(QStringLiteral("--baud takes a positive number"), 2);
        // A byte lasts 87 us at 115200 baud; the default 50 us timer slack would blur that.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }

    corvan::sim::VirtualDevice device;
    if (parser.isSet(scenario)) {
        QString error;
        if (!corvan::sim::loadScenarioFile(parser.value(scenario), device, error))
            return fail(error);
    }
    int perMinute = 0;
    if (parser.isSet(newRecords)) {
        bool ok = false;
        perMinute = parser.value(newRecords).toInt(&ok);
        if (!ok || perMinute <= 0 || perMinute > 600)
            return fail(QStringLiteral("--nuevos-por-minuto takes a number from 1 to 600"), 2);
    }
    std::unique_ptr<corvan::sim::StateKeeper> keeper;
    if (parser.isSet(state)) {
        const QString path = parser.value(state);
        QString error;
        if (QFileInfo::exists(path) && !corvan::sim::loadStateFile(path, device, error))
            return fail(error);
        keeper = std::make_unique<corvan::sim::StateKeeper>(device.model(), path);
        if (!keeper->save())
            return fail(QStringLiteral("cannot write the device state to %1").arg(path));
        keeper->start();
    }
    if (parser.isSet(clockOffset)) {
        bool ok = false;
        const int seconds = parser.value(clockOffset).toInt(&ok);
        if (!ok || !device.model().setClock(corvan::sim::DeviceModel::pcWallClock().addSecs(seconds)))
            return fail(QStringLiteral("--desfase-reloj takes a number of seconds that keeps the clock in 2000-2099"), 2);
    }
    corvan::sim::NewRecords recorder(device.model(), std::max(perMinute, 1),
                                     std::uint32_t(QDateTime::currentMSecsSinceEpoch()));
    QFile ledgerFile;
    if (parser.isSet(ledger)) {
        ledgerFile.setFileName(parser.value(ledger));
        if (!ledgerFile.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot write the ledger %1").arg(ledgerFile.fileName()));
        const auto write = [&ledgerFile](const char* event, int mode, int storage, const corvan::sim::GasRecord& r,
                                         qint64 msBeforeClearing = -1) {
            QJsonObject line{{QStringLiteral("event"), QLatin1String(event)},
                                   {QStringLiteral("mode"), mode},
                                   {QStringLiteral("storage"), storage},
                                   {QStringLiteral("dose"), int(r.dose)},
                                   {QStringLiteral("operator"), int(r.operatorNumber)},
                                   {QStringLiteral("seconds"), qint64(r.seconds)},
                                   {QStringLiteral("code"), corvan::sim::codeToText(r.code)}};
            if (msBeforeClearing >= 0)
                line.insert(QStringLiteral("msBeforeClearing"), msBeforeClearing);
            ledgerFile.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
            ledgerFile.flush();
        };
        recorder.onRecorded = [write](int mode, int storage, const corvan::sim::GasRecord& r) {
            write("recorded", mode, storage, r);
        };
        device.model().onErasedUnseen = [write](const corvan::sim::DeviceModel::ErasedUnseen& e) {
            write("erasedUnseen", e.mode, e.storage, e.record, e.msBeforeClearing);
        };
    }
    if (perMinute > 0)
        recorder.start();

    if (!catchStopSignals(app))
        return fail(QStringLiteral("cannot catch SIGTERM and SIGINT"));

    corvan::sim::PtyServer server(device, options);
    QObject::connect(&server, &corvan::sim::PtyServer::disconnected, &app, [&app] {
        std::fprintf(stderr, "corvan-sim: disconnected\n");
        app.exit(0);
    });
    QObject::connect(&server, &corvan::sim::PtyServer::failed, &app, [&app] { app.exit(1); });
    const QString path = parser.value(pty);
    QString error;
    if (!server.open(path, error))
        return fail(error);
    std::fprintf(stdout, "ready %s\n", qPrintable(path));
    std::fflush(stdout);
    const int status = app.exec();
    server.close();
    if (keeper && !keeper->save())
        return 1;
    return status;
}
