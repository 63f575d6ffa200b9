// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an answer names what its request asked for, from the request's own bytes: what a
// link's wait uses to skip a late or repeated answer to an earlier read.
#include "exchange/Exchange.h"

#include <QtTest>

Q_DECLARE_METATYPE(corvan::frame::Request)
Q_DECLARE_METATYPE(corvan::frame::Answer)

using namespace corvan;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

frame::Request request(std::initializer_list<int> body)
{
    return frame::Request{std::uint8_t(body.size() - 1), bytes(body)};
}

// A gas record answer of storage mode 2: the record, then mode, storage mode, number, a pad.
frame::Answer gasRecord(int op, int alm, int k)
{
    QByteArray data(16, '\0');
    data += bytes({op, alm, k >> 8, k & 0xFF, 0});
    return frame::Answer{41, std::uint8_t(data.size()), 0, data};
}

// A lot or barrel record answer: code, dose, counts, then number and pair at 16 to 19.
frame::Answer doseRecord(int op, int alm, int k)
{
    QByteArray data(16, '\0');
    data += bytes({k >> 8, k & 0xFF, op, alm});
    return frame::Answer{43, 20, 0, data};
}

frame::Answer answer(int code, std::initializer_list<int> data, int length = -1)
{
    const QByteArray d = bytes(data);
    return frame::Answer{std::uint8_t(code), std::uint8_t(length < 0 ? d.size() : length), 0, d};
}

} // namespace

class AnswerNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<frame::Request>("asked");
        QTest::addColumn<frame::Answer>("given");
        QTest::addColumn<bool>("names");
        const auto gas = request({41, 1, 2, 0x01, 0x05});   // record 261 of (1, 2)
        QTest::newRow("41 its record") << gas << gasRecord(1, 2, 261) << true;
        QTest::newRow("41 the record before") << gas << gasRecord(1, 2, 260) << false;
        QTest::newRow("41 its number, another pair") << gas << gasRecord(1, 3, 261) << false;
        QTest::newRow("41 no record") << gas << answer(41, {1, 2}, 2) << true;
        QTest::newRow("41 too short to name") << gas << answer(41, {1, 2, 3}, 21) << true;
        const auto table = request({43, 2, 3, 0, 7});
        QTest::newRow("43 its record") << table << doseRecord(2, 3, 7) << true;
        QTest::newRow("43 another record") << table << doseRecord(2, 3, 6) << false;
        QTest::newRow("43 another mode") << table << doseRecord(1, 3, 7) << false;
        QTest::newRow("43 no record of its pair") << table << answer(43, {2, 3}, 2) << true;
        QTest::newRow("43 no record of another pair") << table << answer(43, {2, 2}, 2) << false;
        const auto header = request({38, 3, 1});
        QTest::newRow("38 its pair") << header << answer(38, {3, 1, 0, 0}) << true;
        QTest::newRow("38 another pair") << header << answer(38, {3, 2, 0, 0}) << false;
        const auto count = request({49, 1, 3});
        QTest::newRow("49 its mode, byte 1 another") << count << answer(49, {1, 0, 0, 4}) << true;
        QTest::newRow("49 another mode") << count << answer(49, {2, 3, 0, 4}) << false;
        const auto memory = request({37, 3});
        QTest::newRow("37 its mode") << memory << answer(37, {3, 1, 2}) << true;
        QTest::newRow("37 another mode") << memory << answer(37, {1, 1, 2}) << false;
        // What names nothing is not judged: another code, a refusal, a write's answer.
        QTest::newRow("another code") << gas << doseRecord(2, 1, 0) << true;
        QTest::newRow("refusal") << gas << answer(127, {41}) << true;
        QTest::newRow("write answer") << request({42, 1, 2, 0}) << answer(42, {9, 9}) << true;
    }

    void names()
    {
        QFETCH(frame::Request, asked);
        QFETCH(frame::Answer, given);
        QFETCH(bool, names);
        QCOMPARE(answerNamesRequest(given, asked), names);
    }
};

QTEST_GUILESS_MAIN(AnswerNamesTest)
#include "tst_answernames.moc"
