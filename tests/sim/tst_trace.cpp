// SPDX-License-Identifier: GPL-3.0-or-later
// The frame trace belongs to the framed link: the in-process link traces as the serial one
// does, to the log and to the trace file. Each line has its time and the member running; the
// operator keys never show, nor the count and checksum that would give them away.
#include "IsolatedSettings.h"
#include "LinkHelpers.h"

#include "class/LibraryState.h"
#include "exchange/LinkSettings.h"
#include "sim/SimLink.h"

#include <corvan/CorvanComm.h>

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace corvan;
using corvan::testing::bytes;
using corvan::testing::request;

class TraceTest : public QObject
{
    Q_OBJECT

    testing::IsolatedSettings settings_;
    QString file_;

    void switchTrace(bool on)
    {
        QVERIFY(settings_.valid());
        file_ = settings_.path() + QStringLiteral("/trace.txt");
        QFile::remove(file_);
        auto s = settings::corvanSettings();
        s->setValue(QLatin1String(settings::kTraceKey), on);
        s->setValue(QLatin1String(settings::kTraceFileKey), file_);
    }

    // The trace file's lines, each without its time, which is checked on the way.
    QStringList traced()
    {
        QFile trace(file_);
        if (!trace.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression time(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        QStringList lines;
        for (const QString& line : QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const auto match = time.match(line);
            if (!match.hasMatch())
                return {QStringLiteral("no time: ") + line};
            lines << line.mid(match.capturedLength());
        }
        return lines;
    }

private slots:
    void keysNeverShow_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("trace on") << true;
        QTest::newRow("trace off") << false;
    }

    void keysNeverShow()
    {
        QFETCH(bool, on);
        switchTrace(on);
        sim::SimLink link;
        link.ConfigC(1);
        QVERIFY(link.CheckDevice());
        // Keys 9876 in every slot: bytes 76 98.
        QByteArray keys;
        for (int i = 0; i < 16; ++i)
            keys += bytes({0x76, 0x98});
        const frame::Request write{33, QByteArray(1, char(23)) + keys};
        QVERIFY(request(link, 33, write.body));
        QCOMPARE(link.AnswerCode(), std::uint8_t(24));

        if (!on) {
            QVERIFY(!QFile::exists(file_));
            return;
        }
        const QStringList lines = traced();
        QCOMPARE(lines.size(), 4);
        // Other frames show whole.
        const frame::Request presence{1, QByteArray(1, char(4))};
        QCOMPARE(lines[0], QStringLiteral("- sim -> ") + frame::encode(presence).toHex(' '));
        QVERIFY2(lines[1].startsWith(QStringLiteral("- sim <- 5a 0a 14")), qPrintable(lines[1]));
        QVERIFY2(!lines[1].contains(QStringLiteral("**")), qPrintable(lines[1]));
        // Keys, count and checksum masked; the start, the announced length and the codes show.
        const QString masked32 = QStringList(32, QStringLiteral("**")).join(u' ');
        QCOMPARE(lines[2], QStringLiteral("- sim -> a5 ** 21 17 ") + masked32 + QStringLiteral(" ** **"));
        QVERIFY2(lines[3].startsWith(QStringLiteral("- sim <- 5a ** 18 21 ")), qPrintable(lines[3]));
        QVERIFY2(lines[3].endsWith(QStringLiteral(" ** **")), qPrintable(lines[3]));
        for (const QString& line : lines.mid(2)) {
            QCOMPARE(line.count(QStringLiteral("**")), 35);
            QVERIFY2(!line.contains(QStringLiteral("76 98")), qPrintable(line));
        }
        QFile trace(file_);
        QCOMPARE(trace.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // A keys answer that arrives damaged is dropped unseen: its bytes are only counted.
    void damagedKeysAreCountedOnly()
    {
        switchTrace(true);
        sim::SimLink link;
        link.ConfigC(1);
        for (int k = 0; k < 16; ++k)
            QVERIFY(link.model().setKey(k, QStringLiteral("9876")));
        sim::FaultRule damage;
        damage.kind = sim::FaultKind::Corrupt;
        link.faults().add(damage);
        QVERIFY(!request(link, 2, bytes({24, 1})));
        const QStringList lines = traced();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].contains(QStringLiteral("bytes dropped, not a whole frame (not shown: they may hold keys)")),
                 qPrintable(lines[1]));
        QVERIFY2(!lines[1].contains(QStringLiteral("76 98")), qPrintable(lines[1]));
    }

    // Every member's run begins and ends in the trace, and names the member on its frames.
    void membersFrameTheirExchanges()
    {
        switchTrace(true);
        auto device = std::make_shared<sim::VirtualDevice>();
        setLinkFactory([device] { return std::make_unique<sim::SimLink>(device); });
        const auto reset = qScopeGuard([] { resetLinkFactory(); });
        CorvanComm comm;
        QVERIFY(comm.CORVAN_READ_RTC());
        sim::FaultRule gone;
        gone.kind = sim::FaultKind::NoAnswer;
        gone.times = sim::kAlways;
        device->faults().add(gone);
        QVERIFY(!comm.CORVAN_DETECT());

        const QStringList lines = traced();
        QCOMPARE(lines.size(), 4 + 2 + 2 * 3);   // three presence tries, none answered
        QCOMPARE(lines[0], QStringLiteral("CORVAN_READ_RTC begins"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("CORVAN_READ_RTC sim -> a5 02 02 16")), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("CORVAN_READ_RTC sim <- 5a")), qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("CORVAN_READ_RTC ends: true"));
        QCOMPARE(lines[4], QStringLiteral("CORVAN_DETECT begins"));
        QVERIFY2(lines[5].startsWith(QStringLiteral("CORVAN_DETECT sim -> a5 01 01 04")), qPrintable(lines[5]));
        QCOMPARE(lines[6], QStringLiteral("CORVAN_DETECT sim no answer within 2000 ms"));
        QVERIFY2(lines.last().startsWith(QStringLiteral("CORVAN_DETECT ends: false, error 2 pending")),
                 qPrintable(lines.last()));
        QCOMPARE(comm.CODIGO_ERROR(), std::uint8_t(2));
    }

    // An answer that answers another request, and bytes that make no frame, show as such.
    void skippedAndGarbledShowAsSuch()
    {
        switchTrace(true);
        sim::SimLink link;
        link.ConfigC(1);
        sim::FaultRule stray;
        stray.kind = sim::FaultKind::WrongCode;
        stray.code = 21;
        link.faults().add(stray);
        QVERIFY(link.CheckDevice());   // the stray answer is handed on at the deadline
        sim::FaultRule noise;
        noise.kind = sim::FaultKind::Corrupt;
        link.faults().add(noise);
        QVERIFY(!request(link, 2, bytes({22, 1})));

        const QStringList lines = traced();
        QVERIFY2(lines.size() >= 5, qPrintable(lines.join(u'\n')));
        QVERIFY2(lines[1].startsWith(QStringLiteral("- sim skipped, answers another request: 5a 0a 15")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("- sim <- 5a 0a 15")), qPrintable(lines[2]));
        QVERIFY2(lines[4].startsWith(QStringLiteral("- sim ")) && lines[4].contains(QStringLiteral("bytes dropped, not a whole frame: 5a")),
                 qPrintable(lines[4]));
        QVERIFY2(lines[5].startsWith(QStringLiteral("- sim no answer within 1000 ms")), qPrintable(lines[5]));
    }
};

QTEST_GUILESS_MAIN(TraceTest)
#include "tst_trace.moc"
