// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial link component against a device played on a pseudo-terminal.
#include "PtyDevice.h"

#include "corvan/CorvanComm.h"
#include "exchange/LinkSettings.h"
#include "exchange/QtSerialLink.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace corvan;
using corvan::testing::PtyDevice;

namespace {

// Runs the real serial link against devices played on pseudo-terminals in the same thread. A test
// writes the port to the settings file, builds a link and sends a request; while the link waits in
// its event loop, the device reads the request and answers from a timer. Failed opens are checked
// through linkProblem(), which holds the text for the current thread. The settings file is shared
// by the tests, so initTestCase() must first move it to a temporary directory. Delays are chosen
// around the time-out below, which makes these tests sensitive to timing.
constexpr int kTimeoutMs = 1000;   // ConfigC(1)

void setSetting(const char* key, const QVariant& value)
{
    auto s = settings::corvanSettings();
    s->setValue(QLatin1String(key), value);
    // sync() writes the value out at once instead of leaving it for later, so the file is up to
    // date when the link looks up its port.
    s->sync();
}

void setPort(const QString& port)
{
    setSetting(settings::kPortKey, port);
}

// Set up as the library sets up every link it creates.
std::unique_ptr<QtSerialLink> configured(std::unique_ptr<QtSerialLink> link)
{
    link->ConfigC(1);
    link->ConfigA(3, QStringLiteral("115200"));
    // These match the presence exchange the tests see: a request with the single body byte 04,
    // answered with code 20.
    link->ConfigB(QStringLiteral("04"), 20);
    return link;
}

// Writes the port to the shared settings file before the link exists. A later call changes the
// setting for earlier links too, so a test with two links has the first one open its port before
// the second is made.
std::unique_ptr<QtSerialLink> linkOn(const QString& port)
{
    setPort(port);
    return configured(std::make_unique<QtSerialLink>());
}

std::unique_ptr<QtSerialLink> autoLink(const QStringList& ports)
{
    setPort(QStringLiteral("auto"));
    // The list is copied into the callback, so it stays valid for as long as the link does. It
    // decides which ports an automatic search tries, in that order.
    return configured(std::make_unique<QtSerialLink>([ports] { return ports; }));
}

// Sends a request whose body is the command byte alone, with an announced length of 1. Gives false
// both when the port cannot be used and when no fitting answer comes in time; passing false for
// ordinary allows the longer time-out.
bool send(SerialLink& link, std::uint8_t command, bool ordinary = true)
{
    if (!link.BeginRequest(1))
        return false;
    link.PutByte(command);
    return link.SendRequest(ordinary, command);
}

// Drops or restores this thread's right to ignore file permissions, so that a root test run
// meets a refused open as a user does. false: the rights could not be changed.
bool setDacOverride(bool on)
{
    // A process id of 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface splits the capabilities over two 32-bit words, and the kernel
    // fills both, so a single struct would be overrun.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // The capabilities are numbered 1 and 2, so bits is 6 and both lie in the first word.
    const std::uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    // Only the effective set changes. The permitted set is left alone, which is what allows the
    // rights to be raised again later; bits that are not permitted are not asked for, as the
    // kernel would refuse the call.
    data[0].effective = on ? data[0].effective | (bits & data[0].permitted)
                           : data[0].effective & ~bits;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

class QtSerialLinkTest : public QObject
{
    Q_OBJECT

    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        // Stops the run before a test can write to the user's own settings file.
        QVERIFY(settings::corvanSettings()->fileName().startsWith(config_.path()));
    }

    void init()
    {
        // Runs before each test and each data row, so a trace switched on by one does not carry
        // over to the next.
        setSetting(settings::kTraceKey, false);
    }

    void presenceAnswered()
    {
        PtyDevice device;
        QVERIFY(device.isOpen());
        auto link = linkOn(device.path());
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->AnswerCode(), 20);
        QCOMPARE(link->AnswerLength(), 10);
        QCOMPARE(link->AnswerByte(0), 0x43);
        // The index counts data bytes from 0, without the header: 9 is the last of the ten.
        QCOMPARE(link->AnswerByte(9), 6);
        QCOMPARE(device.received.size(), 1);
        QCOMPARE(device.received.first(), (frame::Request{1, QByteArray(1, '\x04')}));
        QCOMPARE(linkProblem(), QString());
        QCOMPARE(link->portName(), device.path());
    }

    // The request goes out as built, with its announced length, and the answer's fields are
    // read as the device sent them.
    void requestAndAnswerAsSent()
    {
        PtyDevice device;
        device.respond = [](const frame::Request&) {
            // The length field says 2 but four data bytes follow, so reading up to index 3 shows
            // that the link goes by the bytes received and not by that field.
            return frame::encode(frame::Answer{41, 2, 77, QByteArray::fromHex("0302aabb")});
        };
        auto link = linkOn(device.path());
        QVERIFY(link->BeginRequest(4));
        link->PutByte(41);
        const std::uint8_t params[] = {3, 2, 0, 9, 0xEE};
        // The count of 4 leaves out the 0xEE at the end; it would show up in the received body if
        // too much were copied. With the command, five bytes go out although 4 were announced.
        link->PutBytes(params, 4);
        QVERIFY(link->SendRequest(true, 41));
        QCOMPARE(device.received.last(), (frame::Request{4, QByteArray::fromHex("2903020009")}));
        QCOMPARE(link->AnswerCode(), 41);
        QCOMPARE(link->AnswerLength(), 2);
        QCOMPARE(link->AnswerExtra(), 77);
        std::uint8_t out[3]{};
        // Starts at data index 1 and takes three bytes, 02 aa bb, skipping the leading 03.
        link->AnswerBytes(out, 1, 3);
        QCOMPARE(out[0], 0x02);
        QCOMPARE(out[1], 0xAA);
        QCOMPARE(out[2], 0xBB);
    }

    void answerAfterGarbage_data()
    {
        QTest::addColumn<QByteArray>("before");
        QByteArray damaged = frame::encode(testing::presenceAnswer(9));
        // Inverts the first of the two CRC bytes. The frame is otherwise a proper presence answer
        // with extra 9, while the good one carries 42, so the test can tell which of them was
        // accepted.
        damaged[damaged.size() - 2] = char(~damaged.at(damaged.size() - 2));
        QTest::newRow("noise") << QByteArray::fromHex("00ff1399");
        QTest::newRow("stray start byte") << QByteArray::fromHex("5a02");
        QTest::newRow("a damaged frame") << damaged;
    }

    void answerAfterGarbage()
    {
        QFETCH(QByteArray, before);
        PtyDevice device;
        device.respond = [&](const frame::Request&) {
            return before + frame::encode(testing::presenceAnswer(42));
        };
        auto link = linkOn(device.path());
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->AnswerExtra(), 42);
        QCOMPARE(link->AnswerByte(0), 0x43);
    }

    // None of these is an answer: the exchange fails when the time-out expires, not before
    // and not much later.
    void noUsableAnswer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("silence") << 0;
        QTest::newRow("bad CRC, then nothing") << 1;
        QTest::newRow("a frame cut short") << 2;
        QTest::newRow("a request echoed back") << 3;
    }

    void noUsableAnswer()
    {
        QFETCH(int, kind);
        PtyDevice device;
        device.respond = [kind](const frame::Request& r) {
            QByteArray answer = frame::encode(testing::presenceAnswer());
            switch (kind) {
            case 1:
                answer[answer.size() - 1] = char(answer.at(answer.size() - 1) ^ 0x40);
                return answer;
            case 2:
                // The last data byte and both CRC bytes are missing, so the frame never completes.
                return answer.left(answer.size() - 3);
            case 3:
                // The frame is intact but begins with the start byte of a request, which a decoder
                // looking for answers passes over.
                return frame::encode(r);
            default:
                return QByteArray();
            }
        };
        auto link = linkOn(device.path());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!send(*link, 0x04));
        const qint64 elapsed = clock.elapsed();
        // The 50 ms allow for a timer that fires a little early. The upper bound is loose so that
        // a busy machine does not fail the test.
        QVERIFY2(elapsed >= kTimeoutMs - 50, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 3 * kTimeoutMs, qPrintable(QString::number(elapsed)));
        // A failed exchange must not leave the fields of an earlier or rejected answer to be read.
        QCOMPARE(link->AnswerCode(), 0);

        // The link is still usable once the device answers properly.
        link->ResetLink();
        device.respond = [](const frame::Request&) {
            return frame::encode(testing::presenceAnswer(5));
        };
        QVERIFY(send(*link, 0x04));
        QCOMPARE(link->AnswerExtra(), 5);
    }

    void resetLinkDropsALateAnswer()
    {
        PtyDevice device;
        // The answer leaves after 1300 ms, 300 ms after the link has given up.
        device.delayMs = kTimeoutMs + 300;
        device.respond = [](const frame::Request& r) {
            return frame::encode(frame::Answer{std::uint8_t(r.body.at(0)), 1, 1, "\x01"});
        };
        auto link = linkOn(device.path());
        QVERIFY(!send(*link, 37));
        // The late answer comes in while nobody waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(device.answersSent, 1, 2 * kTimeoutMs);
        // The counter rises as soon as the device has written. The extra wait gives the bytes time
        // to arrive on the link's side, so that ResetLink() has something to drop.
        QTest::qWait(50);
        link->ResetLink();

        device.delayMs = 0;
        device.respond = [](const frame::Request& r) {
            return frame::encode(frame::Answer{std::uint8_t(r.body.at(0)), 1, 2, "\x02"});
        };
        QVERIFY(send(*link, 49));
        QCOMPARE(link->AnswerCode(), 49);
        // The extra byte is 1 in the late answer and 2 in this one.
        QCOMPARE(link->AnswerExtra(), 2);
    }

    // A late answer that arrives after the next request went out names another command: the
    // link skips it and waits on for the answer of the request in flight.
    void lateAnswerIsSkippedByTheNextRequest()
    {
        PtyDevice device;
        device.respond = [&device](const frame::Request& r) {
            // The first request gives up after 1000 ms and its answer leaves at 1300 ms. The
            // second goes out at about 1000 ms and is answered at about 1500 ms, so the late
            // answer falls inside its wait, and its own answer is still within the time-out.
            device.delayMs = r.body.at(0) == 37 ? kTimeoutMs + 300 : 500;
            return frame::encode(frame::Answer{std::uint8_t(r.body.at(0)), 1, 1, "\x01"});
        };
        auto link = linkOn(device.path());
        QVERIFY(!send(*link, 37));
        QVERIFY(send(*link, 49));
        QCOMPARE(link->AnswerCode(), 49);
        // Both answers had left before the second call returned, so the first really came in
        // between.
        QCOMPARE(device.answersSent, 2);
    }

    // The device commits a setting before it answers: 1.5 s is too late for the ordinary
    // time-out (1 s) and in time for the long one (2 s).
    void flagSelectsTheLongTimeout()
    {
        PtyDevice device;
        device.delayMs = kTimeoutMs + kTimeoutMs / 2;
        auto link = linkOn(device.path());
        QVERIFY(!send(*link, 25, true));
        // Both requests use command 25, so the code cannot tell their answers apart. The first
        // answer must be out, and then dropped by ResetLink(), before the second request is sent.
        QTRY_COMPARE_WITH_TIMEOUT(device.answersSent, 1, 2 * kTimeoutMs);
        link->ResetLink();
        QVERIFY(send(*link, 25, false));
        QCOMPARE(link->AnswerCode(), 25);
    }

    void windowEventsRunDuringTheWait()
    {
        PtyDevice device;
        device.delayMs = 300;
        auto link = linkOn(device.path());
        QVERIFY(link->BeginRequest(1));
        link->PutByte(0x04);
        bool fired = false;
        int answersWhenFired = -1;
        // Fires inside SendRequest(), 250 ms before the answer is due. A count of 0 at that moment
        // proves that the wait was still going on, and the -1 above can only remain if the timer
        // never fired.
        QTimer::singleShot(50, [&] {
            fired = true;
            answersWhenFired = device.answersSent;
            // A request made meanwhile does not touch the port in use.
            QVERIFY(!link->BeginRequest(1));
            QVERIFY(!link->CheckDevice());
        });
        QVERIFY(link->SendRequest(true, 0x04));
        QVERIFY(fired);
        QCOMPARE(answersWhenFired, 0);
        // The refused calls must not have put anything on the line.
        QCOMPARE(device.received.size(), 1);
        QCOMPARE(link->AnswerCode(), 20);
    }

    // The device path is a link to the current pseudo-terminal, as the simulator makes it;
    // the device goes away and comes back on another pseudo-terminal.
    void farEndClosesAndComesBack_data()
    {
        QTest::addColumn<bool>("duringTheWait");
        QTest::newRow("during the wait") << true;
        QTest::newRow("between exchanges") << false;
    }

    void farEndClosesAndComesBack()
    {
        QFETCH(bool, duringTheWait);
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("corvan-tty"));
        auto first = std::make_unique<PtyDevice>();
        QVERIFY(QFile::link(first->path(), port));
        auto link = linkOn(port);
        QVERIFY(send(*link, 0x04));
        // The link reports the device the symbolic link leads to, not the path from the settings.
        QCOMPARE(link->portName(), first->path());

        if (duringTheWait) {
            first->respond = [&](const frame::Request&) {
                // Closes the device from inside its own callback, while the link is waiting. The
                // empty answer means that no reply is scheduled.
                first->close();
                return QByteArray();
            };
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!send(*link, 0x04));
            // There is only an upper bound: the link may notice the loss at once or wait for the
            // time-out.
            QVERIFY2(clock.elapsed() < 3 * kTimeoutMs, qPrintable(QString::number(clock.elapsed())));
        } else {
            first->close();
            QTest::qWait(100);   // the main loop runs meanwhile, as in the program
            QVERIFY(!send(*link, 0x04));
        }
        link->ResetLink();

        PtyDevice second;
        // QFile::link() does not replace an existing name, so the old link has to go first.
        QVERIFY(QFile::remove(port));
        QVERIFY(QFile::link(second.path(), port));
        // The same link object must open the port anew by itself; neither the setting nor the
        // object has changed.
        QVERIFY(send(*link, 0x04));
        QCOMPARE(link->AnswerCode(), 20);
        QCOMPARE(second.received.size(), 1);
        QCOMPARE(link->portName(), second.path());
    }

    void missingPort()
    {
        const QString port = QStringLiteral("/dev/corvan-no-such-port");
        auto link = linkOn(port);
        QVERIFY(!link->BeginRequest(1));
        QVERIFY(!link->CheckDevice());
        QVERIFY2(linkProblem().contains(port), qPrintable(linkProblem()));
        QVERIFY2(linkProblem().contains(QStringLiteral("no existe")), qPrintable(linkProblem()));
    }

    void problemClearedWhenAPortOpens()
    {
        auto link = linkOn(QStringLiteral("/dev/corvan-no-such-port"));
        QVERIFY(!link->BeginRequest(1));
        QVERIFY(!linkProblem().isEmpty());
        PtyDevice device;
        // The link already exists and has failed once. It must take up the changed setting at its
        // next attempt.
        setPort(device.path());
        QVERIFY(link->CheckDevice());
        QCOMPARE(linkProblem(), QString());
    }

    // The second link names the same device directly, or through a link of its own.
    void portHeldByAnotherLink_data()
    {
        QTest::addColumn<bool>("throughALink");
        QTest::newRow("same path") << false;
        QTest::newRow("through a symbolic link") << true;
    }

    void portHeldByAnotherLink()
    {
        QFETCH(bool, throughALink);
        PtyDevice device;
        auto holder = linkOn(device.path());
        // The exchange makes the holder open the port, and it keeps it open afterwards; building
        // the link alone would not show that the port is taken.
        QVERIFY(holder->CheckDevice());
        QTemporaryDir dir;
        const QString alias = dir.filePath(QStringLiteral("corvan"));
        QVERIFY(QFile::link(device.path(), alias));
        auto second = linkOn(throughALink ? alias : device.path());
        QVERIFY(!second->BeginRequest(1));
        QVERIFY2(linkProblem().contains(QStringLiteral("ocupado")), qPrintable(linkProblem()));
        // The text names the path the user has set, even where that is a symbolic link to the
        // device.
        QVERIFY(linkProblem().contains(throughALink ? alias : device.path()));
        holder.reset();
        // The second link gets the port once the holder is gone, without being built again.
        QVERIFY(second->CheckDevice());
    }

    // A file the user may not open stands for a port of another group.
    void permissionDenied()
    {
        const bool root = ::geteuid() == 0;
        // Root ignores permission bits and would be able to open the file, so the test means
        // nothing unless those rights can be dropped.
        if (root && !setDacOverride(false))
            QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE");
        // Also runs when a check below ends the test early, so later tests do not go on without
        // these rights.
        const auto restore = qScopeGuard([root] {
            if (root)
                setDacOverride(true);
        });
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile file(port);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // With no permission bits at all the open is refused outright, so it does not matter that
        // this is a plain file and not a terminal.
        QVERIFY(file.setPermissions({}));

        auto link = linkOn(port);
        QVERIFY(!link->BeginRequest(1));
        QVERIFY(!link->CheckDevice());
        const QString expected =
            QStringLiteral("No se puede abrir el puerto %1: permiso denegado. El usuario debe "
                           "pertenecer al grupo «dialout» (sudo usermod -aG dialout NOMBRE y "
                           "volver a iniciar la sesión).")
                .arg(port);
        QCOMPARE(linkProblem(), expected);
    }

    void autoFindsTheAnsweringPortAndRemembersIt()
    {
        PtyDevice silent;
        silent.respond = [](const frame::Request&) { return QByteArray(); };
        PtyDevice refusing;
        refusing.respond = [](const frame::Request& r) {
            // A well-formed frame, but its code is 127 and not 20, so the search must not settle
            // for a port merely because something answers.
            return frame::encode(frame::Answer{127, 1, 0, r.body.left(1)});
        };
        PtyDevice corvan;
        // The right port comes last, which forces the search past a silent port and a refusing
        // one.
        const QStringList ports{silent.path(), refusing.path(), corvan.path()};

        auto link = autoLink(ports);
        QVERIFY(link->CheckDevice());
        QCOMPARE(link->portName(), corvan.path());
        QCOMPARE(link->AnswerCode(), 20);
        QCOMPARE(silent.received.size(), 1);
        QCOMPARE(refusing.received.size(), 1);
        QCOMPARE(linkProblem(), QString());

        // The next link of this process asks the port that answered first.
        link.reset();
        auto next = autoLink(ports);
        QVERIFY(next->CheckDevice());
        QCOMPARE(next->portName(), corvan.path());
        // The counts are still 1, so the second link did not ask the other two ports again
        // although they come first in the list. The memory outlives the first link object.
        QCOMPARE(silent.received.size(), 1);
        QCOMPARE(refusing.received.size(), 1);
    }

    void autoWithoutAnAnswer()
    {
        PtyDevice silent;
        silent.respond = [](const frame::Request&) { return QByteArray(); };
        auto link = autoLink({silent.path()});
        QVERIFY(!link->BeginRequest(1));
        QVERIFY(!link->CheckDevice());
        QCOMPARE(silent.received.size(), 2);   // each search asked the port once
        // Silent ports, or none at all, mean no device is attached: nothing for the user to mend
        // in a port, so nothing is added to the "no device" message.
        QCOMPARE(linkProblem(), QString());

        // Put there beforehand so that the empty text below proves the search cleared it.
        setLinkProblem(QStringLiteral("an earlier problem"));
        auto none = autoLink({});
        QVERIFY(!none->CheckDevice());
        QCOMPARE(linkProblem(), QString());
    }

    // Of the ports tried, one the user may not open is named, not the silent ones.
    void autoNamesAPortItMayNotOpen()
    {
        PtyDevice silent;
        silent.respond = [](const frame::Request&) { return QByteArray(); };
        PtyDevice held;
        auto holder = linkOn(held.path());
        // Makes the holder open the port, so that the search below finds it in use.
        QVERIFY(holder->CheckDevice());
        auto link = autoLink({silent.path(), held.path()});
        QVERIFY(!link->CheckDevice());
        QVERIFY2(linkProblem().contains(held.path()), qPrintable(linkProblem()));
        QVERIFY(linkProblem().contains(QStringLiteral("ocupado")));
    }

    void traceLogsEveryFrame_data()
    {
        QTest::addColumn<bool>("trace");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void traceLogsEveryFrame()
    {
        QFETCH(bool, trace);
        // Overrides the value from init() and has to come before the link is made and used.
        setSetting(settings::kTraceKey, trace);
        // The message handler is a plain function pointer, so its lambda cannot capture a local
        // list. A static one keeps its content from row to row and has to be emptied.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context,
                                      const QString& text) {
                // Messages of other categories are swallowed while this handler is installed.
                if (QByteArray(context.category) == "corvan.link")
                    lines << text;
            });
        // Puts the former handler back on an early return too; otherwise later messages would
        // still end up in the list.
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        PtyDevice device;
        auto link = linkOn(device.path());
        QVERIFY(link->CheckDevice());
        const QString out = QStringLiteral("a5 01 01 04 88 19");
        // This is the device's first answer, so its extra byte is 0, the default of
        // presenceAnswer(), and the bytes match exactly. The separator gives the same spaced hex
        // as in the line above.
        const QString in = QString::fromLatin1(frame::encode(testing::presenceAnswer()).toHex(' '));
        auto logged = [&](const QString& frameHex) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.contains(frameHex); });
        };
        // One comparison serves both rows: the frame must be logged with the trace on and must be
        // absent with it off.
        QCOMPARE(logged(out), trace);
        QCOMPARE(logged(in), trace);
    }
};

// The devices and the link need an event loop for their notifiers and timers, so an application
// object is required, though no display.
QTEST_GUILESS_MAIN(QtSerialLinkTest)
#include "tst_qtseriallink.moc"
