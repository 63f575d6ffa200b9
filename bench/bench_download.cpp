// SPDX-License-Identifier: GPL-3.0-or-later
// The whole gas log downloaded from corvan-sim over a pseudo-terminal, the simulator pacing
// its bytes at 115200 baud. Prints records per second and, last, the wire ratio: the rate
// achieved over the rate the wire allows for the same frames at 10 bits a byte.
//
//   bench_download [records per pair, default 200] [baud, default 115200; 0: no pacing]
#include "SimProcess.h"

#include "class/LibraryState.h"
#include "exchange/Frame.h"
#include "progress/CorvanCommForm.h"

#include <corvan/CorvanComm.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr int kPairs = 13;

// Bytes on the wire of one exchange, request and answer frames, from the protocol's layouts.
constexpr int exchangeBytes(int requestBody, int answerData)
{
    return corvan::frame::kRequestOverhead + requestBody + corvan::frame::kAnswerOverhead + answerData;
}
constexpr int kPresenceBytes = exchangeBytes(1, 10);
constexpr int kHeaderBytes = exchangeBytes(3, 14);
constexpr int kRecordBytes = exchangeBytes(5, 21);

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
    const int perPair = argc > 1 ? std::max(1, std::min(1001, atoi(argv[1]))) : 200;
    const int baud = argc > 2 ? std::max(0, atoi(argv[2])) : 115200;

    corvan::testing::IsolatedSettings settings;
    corvan::testing::SimProcess sim;
    const QStringList pacing = baud > 0 ? QStringList{QStringLiteral("--baud"), QString::number(baud)} : QStringList{};
    if (!sim.start(scenario(perPair), pacing)) {
        std::fprintf(stderr, "corvan-sim did not start: %s\n", qPrintable(sim.errorText()));
        return 1;
    }
    sim.configurePort();

    CorvanComm comm;
    if (!comm.CORVAN_DETECT()) {
        std::fprintf(stderr, "no device: %s\n", qPrintable(comm.DESCRIPTOR_ERROR(comm.CODIGO_ERROR())));
        return 1;
    }

    QElapsedTimer total;
    QElapsedTimer transfer;
    QObject::connect(&corvan::state().progress(), &corvan::CorvanCommForm::transferStarting,
                     [&] { transfer.start(); });
    total.start();
    const bool ok = comm.CORVAN_DOWNLOAD_REG_GAS();
    const double transferSeconds = double(transfer.nsecsElapsed()) / 1e9;
    const double totalSeconds = double(total.nsecsElapsed()) / 1e9;
    if (!ok) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(comm.DESCRIPTOR_ERROR(comm.CODIGO_ERROR())));
        return 1;
    }

    long records = 0;
    for (int op = 1; op <= 5; ++op)
        for (int alm = 1; alm <= 3; ++alm)
            records += comm.GET_REG_GAS_TOTAL(std::uint8_t(op), std::uint8_t(alm));
    const long wireBytes = long(kPairs) * (kPresenceBytes + kHeaderBytes) + records * kRecordBytes;
    const double wireSeconds = baud > 0 ? double(wireBytes) * 10.0 / baud : 0.0;

    std::printf("records          %ld (%d pairs of %d)\n", records, kPairs, perPair);
    std::printf("wire bytes       %ld (%.3f s at %d baud, 10 bits a byte)\n", wireBytes, wireSeconds, baud);
    std::printf("transfer time    %.3f s (%.3f s with the window's start)\n", transferSeconds, totalSeconds);
    std::printf("records/s        %.1f (wire limit %.1f)\n", records / transferSeconds, records / wireSeconds);
    std::printf("wire ratio %.3f\n", wireSeconds / transferSeconds);
    return 0;
}
