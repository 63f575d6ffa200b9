// SPDX-License-Identifier: GPL-3.0-or-later
// The whole gas log downloaded from corvan-sim over a pseudo-terminal, the simulator pacing
// its bytes at 115200 baud. Prints records per second and the wire ratio: the wire's time for
// the frames that crossed (10 bits a byte, counted from the frame trace) plus the progress
// window's 200 ms transfer start, over the member's whole time. Then the simulator's CPU time
// over the wall time (sim cpu share): pacing must leave the machine to the host.
//
//   bench_download [records per pair, default 1001] [baud, default 115200; 0: no pacing]
#include "SimProcess.h"
#include "WireTally.h"

#include "class/LibraryState.h"
#include "exchange/Frame.h"
#include "progress/CorvanCommForm.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kPairs = 13;

QByteArray scenario(int recordsPerPair)
{
    const char* pairs[kPairs] = {"1,1", "1,2", "1,3", "2,1", "2,2", "2,3", "3,1",
                                 "3,2", "3,3", "4,1", "4,2", "4,3", "5,1"};
    QByteArray log;
    for (int i = 0; i < kPairs; ++i) {
        if (i)
            log += ", ";
        log += QByteArray("\"") + pairs[i] + "\": {\"generate\": " + QByteArray::number(recordsPerPair)
            + ", \"seed\": " + QByteArray::number(i + 1) + "}";
    }
    return "{\"identity\": \"1234-56\", \"gasLog\": {" + log + "}}";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int perPair = argc > 1 ? std::max(1, std::min(1001, atoi(argv[1]))) : 1001;
    const int baud = argc > 2 ? std::max(0, atoi(argv[2])) : 115200;

    corvan::testing::IsolatedSettings settings;
    corvan::testing::SimProcess sim;
    const QStringList pacing = baud > 0 ? QStringList{QStringLiteral("--baud"), QString::number(baud)} : QStringList{};
    if (!sim.start(scenario(perPair), pacing)) {
        std::fprintf(stderr, "corvan-sim did not start: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    sim.configurePort();
    if (!qEnvironmentVariableIsSet("NOTRACE")) corvan::bench::WireTally::switchTraceOn();
    corvan::bench::WireTally tally;

    CorvanComm comm;
    if (!comm.CORVAN_DETECT()) {
        std::fprintf(stderr, "no device: %s\n", qPrintable(comm.DESCRIPTOR_ERROR(comm.CODIGO_ERROR())));
        return 1;
    }

    QElapsedTimer total;
    QElapsedTimer transfer;
    QObject::connect(&corvan::state().progress(), &corvan::CorvanCommForm::transferStarting,
                     [&] { transfer.start(); });
    tally.reset();
    const double simCpuBefore = corvan::bench::cpuSeconds(sim.processId());
    total.start();
    const bool ok = comm.CORVAN_DOWNLOAD_REG_GAS();
    const double transferSeconds = double(transfer.nsecsElapsed()) / 1e9;
    const double totalSeconds = double(total.nsecsElapsed()) / 1e9;
    const double simCpu = corvan::bench::cpuSeconds(sim.processId()) - simCpuBefore;
    if (!ok) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(comm.DESCRIPTOR_ERROR(comm.CODIGO_ERROR())));
        return 1;
    }

    long records = 0;
    for (int op = 1; op <= 5; ++op)
        for (int alm = 1; alm <= 3; ++alm)
            records += comm.GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm));
    const double wireSeconds = baud > 0 ? double(tally.bytes()) * 10.0 / baud : 0.0;

    std::printf("records          %ld (%d pairs of %d)\n", records, kPairs, perPair);
    std::printf("wire bytes       %lld (%.3f s at %d baud, 10 bits a byte)\n", tally.bytes(), wireSeconds, baud);
    std::printf("transfer starts  %d (%d ms each)\n", tally.starts(), corvan::bench::kTransferStartMs);
    std::printf("member time      %.3f s (transfer %.3f s after the window's start)\n", totalSeconds, transferSeconds);
    std::printf("records/s        %.1f (wire limit %.1f)\n", records / transferSeconds, records / wireSeconds);
    if (baud > 0)
        std::printf("wire ratio %.3f (goal >= 0.95)\n", tally.wireAndStartsSeconds(baud) / totalSeconds);
    std::printf("sim cpu share %.3f (goal <= 0.2; %.3f s of CPU)\n", simCpu / totalSeconds, simCpu);
    return 0;
}
