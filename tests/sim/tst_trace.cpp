// SPDX-License-Identifier: GPL-3.0-or-later
// The frame trace belongs to the framed link: the in-process link traces as the serial one
// does, to the log and to the trace file, with the operator keys hidden.
#include "IsolatedSettings.h"
#include "LinkHelpers.h"

#include "exchange/LinkSettings.h"
#include "sim/SimLink.h"

#include <QFile>
#include <QtTest>

using namespace corvan;
using corvan::testing::bytes;
using corvan::testing::request;

// settings_ is built with the test object, before any test function runs, so the first settings
// access already goes to the temporary folder. It stands outside the slots section, whose
// functions QtTest runs as tests.
class TraceTest : public QObject
{
    Q_OBJECT

    testing::IsolatedSettings settings_;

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
        QVERIFY(settings_.valid());
        const QString file = settings_.path() + QStringLiteral("/trace.txt");
        // Both rows use the same folder. Without this, the file from "trace on" would still be
        // there when "trace off" checks that none exists.
        QFile::remove(file);
        {
            // The link is made only after this block, so the trace settings are in place before it
            // exists.
            auto s = settings::corvanSettings();
            s->setValue(QLatin1String(settings::kTraceKey), on);
            s->setValue(QLatin1String(settings::kTraceFileKey), file);
        }
        sim::SimLink link;
        link.ConfigC(1);
        QVERIFY(link.CheckDevice());
        // Keys 9876 in every slot: bytes 76 98.
        QByteArray keys;
        for (int i = 0; i < 16; ++i)
            keys += bytes({0x76, 0x98});
        // The length 33 is the code byte 23 plus 16 keys of two bytes. In the trace these show as
        // 21 and 17 in hex.
        QVERIFY(request(link, 33, QByteArray(1, char(23)) + keys));
        QCOMPARE(link.AnswerCode(), std::uint8_t(24));

        QFile trace(file);
        if (!on) {
            QVERIFY(!trace.exists());
            return;
        }
        QVERIFY(trace.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Two exchanges, CheckDevice and the key request, each leave one line sent and one
        // received.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QStringLiteral("sim -> a5 01 01 04")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("sim <- 5a 0a 14")), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("sim -> a5 21 21 17 ** **")), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith(QStringLiteral("sim <- 5a 21 18 21")), qPrintable(lines[3]));
        // Skips the two lines of CheckDevice. The answer repeats the keys, so both remaining lines
        // must hide all 32 bytes.
        for (const QString& line : lines.mid(2)) {
            QCOMPARE(line.count(QStringLiteral("**")), 32);
            QVERIFY2(!line.contains(QStringLiteral("76 98")), qPrintable(line));
        }
        // Neither the group nor other users may read the trace file.
        QCOMPARE(trace.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }
};

QTEST_GUILESS_MAIN(TraceTest)
#include "tst_trace.moc"
