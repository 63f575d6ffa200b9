// SPDX-License-Identifier: GPL-3.0-or-later
// The corvan-sim program: serves a pseudo-terminal through a symbolic link, speaks the wire
// framing, applies a scenario's faults and cleans up after itself.
#include "exchange/Frame.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

using corvan::frame::Answer;
using corvan::frame::Request;

namespace {

// The shortest request used here, a body of the single command 0x04. An undamaged answer has code
// 20 and ten data bytes.
const Request kPresence{1, QByteArray(1, char(0x04))};

// A running corvan-sim, stopped with SIGTERM when it goes out of scope.
class Simulator
{
public:
    // Returns without waiting for the program to come up. Call firstLine() before opening the
    // port, since the link is there for certain only once the ready line is out.
    explicit Simulator(const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(CORVAN_SIM_PROGRAM));
        process.setArguments(arguments);
        process.start();
    }
    // A failing QVERIFY returns from the test early, so this is what keeps a simulator from
    // running on into the next test, where it would compete for the same link.
    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
    // The first line on stdout, once it is complete.
    QString firstLine(int timeoutMs = 5000)
    {
        // One deadline covers the whole wait, as a wake-up may bring only part of a line. The
        // lower bound of 1 ms keeps a negative time from reaching waitForReadyRead, which would
        // take -1 as no limit.
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine() && process.state() != QProcess::NotRunning
               && !deadline.hasExpired())
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        // Empty if the program ended or time ran out before a full line came. A full line is still
        // returned after the program has exited.
        return process.canReadLine() ? QString::fromUtf8(process.readLine()).chopped(1) : QString();
    }
    // True only for an orderly end within five seconds. A program that simply died of SIGTERM
    // would report a crash exit and fail here, so this also checks that the signal is handled.
    bool stop()
    {
        process.terminate();
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    // Public because the tests also look at its state, exit code and output streams.
    QProcess process;
};

// The host's side, opened as a serial port would be, raw.
int openRaw(const QString& path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. The caller
    // owns the descriptor and has to close it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    // By default a terminal holds input back until a newline, echoes it and translates some
    // control characters. Any of these would spoil binary frames.
    termios tio;
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Whatever arrives within timeoutMs.
QByteArray readFor(int fd, int timeoutMs)
{
    // Does not stop at the first data: it keeps collecting until the time is up or the line fails,
    // so a call normally lasts the full timeoutMs.
    QByteArray received;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Recomputed on each turn, so a slow trickle of bytes cannot stretch the wait beyond the
        // limit.
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0 || ::poll(&p, 1, remaining) <= 0)
            return received;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return received;
        received.append(buffer, n);
    }
}

// Yields nothing for an incomplete write, a hang-up or a time-out. A damaged answer ends as a
// time-out too, since the decoder never hands it out.
std::optional<Answer> exchange(int fd, const Request& request, int timeoutMs = 2000)
{
    const QByteArray frame = corvan::frame::encode(request);
    if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        return std::nullopt;
    // Lives for one call only. Remains of a broken answer are dropped with it, but so is a second
    // answer that arrived in the same read; a test that expects two needs its own decoder.
    corvan::frame::Decoder decoder;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (auto answer = decoder.nextAnswer())
            return answer;
        pollfd p{fd, POLLIN, 0};
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0 || ::poll(&p, 1, remaining) <= 0)
            return std::nullopt;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        decoder.feed(QByteArray(buffer, n));
    }
}

// The file name is fixed, so a later scenario overwrites the earlier one. The file is closed on
// return, so its contents are written out before a simulator is started on it.
QString writeScenario(const QTemporaryDir& dir, const QByteArray& json)
{
    const QString path = dir.filePath(QStringLiteral("scenario.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(json);
    return path;
}

// Looks at the link itself. QFileInfo::exists() follows it and reports a dangling link as absent,
// which is why clean-up is checked with both.
bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

} // namespace

// The tests share one temporary directory and one port name, so only one simulator may serve at a
// time. Most follow the same order: start, wait for the ready line, open, exchange, close.
class PtyTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString port() const { return dir.filePath(QStringLiteral("ttyCorvan")); }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // Runs before each test and each data row. A link or file left by the previous one would
        // otherwise change what the simulator finds at start; there is often nothing to remove, so
        // the result is ignored.
        QFile::remove(port());
    }

    void servesTheScenarioAndCleansUp()
    {
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--scenario"),
                       QStringLiteral(CORVAN_SIM_SCENARIOS "/example.json")});
        // The line names the path that was asked for, not the /dev/pts device behind it.
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        QVERIFY(isLink(port()));
        QVERIFY(QFileInfo(port()).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));

        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        const auto answer = exchange(fd, kPresence);
        QVERIFY(answer);
        QCOMPARE(answer->code, std::uint8_t(20));
        QCOMPARE(answer->length, std::uint8_t(10));
        QCOMPARE(answer->data, QByteArray::fromHex("43001002010203040506"));
        // A scenario record, through the wire: pair (1,2) record 1.
        const auto record = exchange(fd, Request{4, QByteArray::fromHex("2901020001")});
        QVERIFY(record);
        QCOMPARE(record->code, std::uint8_t(41));
        // The literal is split after \xD1 because a hex escape takes in every hex digit that
        // follows, and A and D are hex digits. The field is ten bytes wide, padded with spaces.
        QCOMPARE(record->data.mid(6, 10), QByteArray("A\xD1" "ADA'09  "));
        ::close(fd);

        QVERIFY(sim.stop());
        QVERIFY(!QFileInfo::exists(port()));
        QVERIFY(!isLink(port()));
    }

    // The answer counter runs 0, 1, 2 across the sessions, so it is the same device that answers
    // each time. One that started anew on each opening would give 0 every time.
    void aHostMayCloseAndOpenAgain()
    {
        Simulator sim({QStringLiteral("--pty"), port()});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        for (int session = 0; session < 3; ++session) {
            const int fd = openRaw(port());
            QVERIFY(fd >= 0);
            const auto answer = exchange(fd, kPresence);
            QVERIFY(answer);
            QCOMPARE(answer->extra, std::uint8_t(session));
            ::close(fd);
        }
        QCOMPARE(sim.process.state(), QProcess::Running);
    }

    void aStaleLinkIsReplaced()
    {
        // The target is never created, so the link dangles from the start, as one would after a
        // simulator that ended without cleaning up.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), port()));
        Simulator sim({QStringLiteral("--pty"), port()});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        QVERIFY(QFileInfo(port()).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    }

    void aRegularFileIsLeftAlone()
    {
        QFile file(port());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        Simulator sim({QStringLiteral("--pty"), port()});
        // No signal is sent: the program has to give up by itself when something other than a link
        // holds the name.
        QVERIFY(sim.process.waitForFinished(5000));
        QVERIFY(sim.process.exitCode() != 0);
        QVERIFY(!sim.process.readAllStandardOutput().contains("ready"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    // Status 2 stands for a faulty command line, status 1 for arguments that parse but name a
    // scenario that cannot be loaded.
    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        const QString pty = QStringLiteral("--pty");
        const QString x = QStringLiteral("x");
        QTest::newRow("no pty") << QStringList{} << 2;
        QTest::newRow("unknown option") << QStringList{pty, x, QStringLiteral("--fast")} << 2;
        QTest::newRow("baud not a number") << QStringList{pty, x, QStringLiteral("--baud"), QStringLiteral("fast")} << 2;
        QTest::newRow("baud zero") << QStringList{pty, x, QStringLiteral("--baud"), QStringLiteral("0")} << 2;
        QTest::newRow("missing scenario") << QStringList{pty, x, QStringLiteral("--scenario"), QStringLiteral("/nonexistent.json")} << 1;
    }

    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        // The rows pass the bare name "x", and the child inherits the working directory. A link
        // made by mistake would thus land in the temporary directory, where the checks below look
        // for it.
        QDir::setCurrent(dir.path());
        Simulator sim(arguments);
        QVERIFY(sim.process.waitForFinished(5000));
        QCOMPARE(sim.process.exitCode(), status);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
        QVERIFY(!isLink(dir.filePath(QStringLiteral("x"))));
    }

    void scenarioFaultsStrikeOverTheWire()
    {
        // One fault for each of the first four exchanges, so the fifth has to come through
        // unharmed.
        const QString scenario = writeScenario(dir, R"({"faults": [
            {"kind": "noAnswer", "exchange": 1},
            {"kind": "corrupt", "exchange": 2},
            {"kind": "short", "exchange": 3},
            {"kind": "wrongCode", "exchange": 4}]})");
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--scenario"), scenario});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        // The first three faults look alike to the host: no usable answer. The short limit keeps
        // these waits brief, while the exchanges that should succeed keep the default two seconds.
        QVERIFY(!exchange(fd, kPresence, 300));
        QVERIFY(!exchange(fd, kPresence, 300));
        QVERIFY(!exchange(fd, kPresence, 300));
        const auto wrong = exchange(fd, kPresence);
        QVERIFY(wrong);
        // No code is given in the scenario, so the real code 20 arrives plus one.
        QCOMPARE(wrong->code, std::uint8_t(21));
        const auto answer = exchange(fd, kPresence);
        QVERIFY(answer);
        QCOMPARE(answer->code, std::uint8_t(20));
        ::close(fd);
    }

    void aSlowAnswerKeepsItsPlace()
    {
        const QString scenario = writeScenario(dir, R"({"faults": [
            {"kind": "slow", "command": 22, "delayMs": 300}]})");
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--scenario"), scenario});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        // Both requests go out in one write, so the second is already waiting while the first is
        // being delayed.
        const QByteArray both = corvan::frame::encode(Request{2, QByteArray::fromHex("1601")})
                              + corvan::frame::encode(kPresence);
        QCOMPARE(::write(fd, both.constData(), size_t(both.size())), ssize_t(both.size()));
        corvan::frame::Decoder decoder;
        // 150 ms is well inside the 300 ms delay, so an answer that overtook the slow one would
        // show up here.
        decoder.feed(readFor(fd, 150));
        QVERIFY(!decoder.nextAnswer());   // the presence answer waits behind the slow one
        // The same decoder goes on, as a frame may be split between the two reads.
        decoder.feed(readFor(fd, 1000));
        const auto first = decoder.nextAnswer();
        const auto second = decoder.nextAnswer();
        QVERIFY(first && second);
        QCOMPARE(first->code, std::uint8_t(22));
        QCOMPARE(second->code, std::uint8_t(20));
        ::close(fd);
    }

    void aDisconnectEndsServing()
    {
        // With "after": 1 the first exchange is answered and the second one pulls the plug.
        const QString scenario = writeScenario(dir, R"({"faults": [{"kind": "disconnect", "after": 1}]})");
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--scenario"), scenario});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        QVERIFY(exchange(fd, kPresence));
        QVERIFY(!exchange(fd, kPresence, 300));
        // The program ends without a signal, with status 0 and its link removed, so an injected
        // disconnect counts as a normal end.
        QVERIFY(sim.process.waitForFinished(5000));
        QCOMPARE(sim.process.exitCode(), 0);
        QVERIFY(!isLink(port()));
        // The host's side now reports the hang-up instead of waiting for answers.
        char byte;
        QVERIFY(::read(fd, &byte, 1) <= 0);
        ::close(fd);
    }

    void baudPacesTheAnswer()
    {
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--baud"), QStringLiteral("300")});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        const QByteArray frame = corvan::frame::encode(kPresence);
        QCOMPARE(::write(fd, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
        // 17 bytes at 30 bytes a second take over half a second: after 150 ms few are here.
        QByteArray received = readFor(fd, 150);
        QVERIFY2(received.size() < 17, qPrintable(QString::number(received.size())));
        // Added to the bytes already read, because the frame is only complete with both parts.
        received += readFor(fd, 2000);
        corvan::frame::Decoder decoder;
        decoder.feed(received);
        const auto answer = decoder.nextAnswer();
        QVERIFY(answer);
        QCOMPARE(answer->code, std::uint8_t(20));
        ::close(fd);
    }

    void traceLogsBothDirections()
    {
        Simulator sim({QStringLiteral("--pty"), port(), QStringLiteral("--trace")});
        QCOMPARE(sim.firstLine(), QStringLiteral("ready ") + port());
        const int fd = openRaw(port());
        QVERIFY(fd >= 0);
        QVERIFY(exchange(fd, kPresence));
        ::close(fd);
        // Stopped before the log is read, so that everything the program wrote to stderr has
        // arrived.
        QVERIFY(sim.stop());
        const QByteArray log = sim.process.readAllStandardError();
        QVERIFY2(log.contains("> a5 01 01 04 88 19"), log.constData());
        // After the first two bytes come 14 for code 20, 0a for length 10, 00 for the first
        // answer's counter and 43, the first data byte.
        QVERIFY2(log.contains("< 5a 0a 14 0a 00 43"), log.constData());
        QVERIFY(!sim.process.readAllStandardOutput().contains("a5"));   // stdout has the ready line only
    }
};

// QProcess and the deadlines need no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PtyTest)
#include "tst_pty.moc"
