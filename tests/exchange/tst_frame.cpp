// SPDX-License-Identifier: GPL-3.0-or-later
// The wire framing of docs/protocol.md: layout, CRC and the receiver's resynchronisation.
#include "exchange/Frame.h"

#include <QTest>

using namespace corvan;
using corvan::frame::Answer;
using corvan::frame::Request;

// Checks the frame encoder and decoder purely in memory, with no port and no event loop. Frames
// are compared with fixed bytes, sent through an encode and decode round trip, and then fed to a
// decoder damaged, cut short or surrounded by noise. The answer cases go through decodeAnswers(),
// which feeds the pieces to one decoder in order, so that what is left over from one piece meets
// the next.
Q_DECLARE_METATYPE(corvan::frame::Answer)
Q_DECLARE_METATYPE(QList<corvan::frame::Answer>)

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The answer frames one decoder takes out of the stream fed in the given pieces.
QList<Answer> decodeAnswers(const QList<QByteArray>& pieces)
{
    frame::Decoder decoder;
    QList<Answer> answers;
    for (const QByteArray& piece : pieces) {
        decoder.feed(piece);
        // Taking answers until none is left matters when one piece completes several frames; a
        // single call per piece would leave the later ones behind.
        while (const auto a = decoder.nextAnswer())
            answers << *a;
    }
    return answers;
}

const Answer kPresence{20, 10, 0, hex("43001002010203040506")};
const Answer kEmpty{24, 0, 7, {}};

} // namespace

class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValue()
    {
        // 0x29B1 is the published check value of the CRC-16 with polynomial 0x1021 and start value
        // 0xFFFF. Empty input leaves the start value as it is, hence the second check.
        QCOMPARE(frame::crc16("123456789"), std::uint16_t(0x29B1));
        QCOMPARE(frame::crc16({}), std::uint16_t(0xFFFF));
    }

    // Byte for byte as docs/protocol.md lays them out (CRCs worked out independently).
    void layout()
    {
        QCOMPARE(frame::encode(Request{1, hex("04")}), hex("a5010104" "8819"));
        // After the start byte 5a come the data count 0a, the code 14 (20), the length field 0a
        // and the extra byte 00, then the ten data bytes and two CRC bytes: 17 bytes in all.
        QCOMPARE(frame::encode(kPresence), hex("5a0a140a00" "43001002010203040506" "fd16"));
        QCOMPARE(frame::encode(kEmpty), hex("5a00180007" "1ee5"));
    }

    void requestRoundTrip_data()
    {
        QTest::addColumn<int>("announced");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("presence") << 1 << hex("04");
        // The announced length differs from the bytes sent and must survive as it is.
        QTest::newRow("clock set, n 8") << 8 << hex("15" "00301208" "0206" "2401");
        QTest::newRow("keys, n 33") << 33 << QByteArray(1, 23) + QByteArray(32, '\x5A');
        // Start bytes inside the body are sent as they are, without escaping: the size check in
        // the test would fail if a byte were added for them.
        QTest::newRow("start bytes in the body") << 2 << hex("25a55aa5");
        // 255 is the largest count that fits the one-byte count field.
        QTest::newRow("255 body bytes") << 16 << QByteArray(255, '\xA5');
    }

    void requestRoundTrip()
    {
        QFETCH(int, announced);
        QFETCH(QByteArray, body);
        const Request request{std::uint8_t(announced), body};
        const QByteArray bytes = frame::encode(request);
        // The one-byte presence body makes a frame of 6 bytes, so the overhead is 5: start, count,
        // announced length and two CRC bytes.
        QCOMPARE(bytes.size(), body.size() + frame::kRequestOverhead);
        frame::Decoder decoder;
        decoder.feed(bytes);
        QCOMPARE(decoder.nextRequest(), std::optional<Request>(request));
        // Nothing of the frame may stay behind in the buffer, where it would be taken for the
        // start of the next one.
        QCOMPARE(decoder.pending(), 0);
        // A host decoder never takes a request for an answer.
        decoder.feed(bytes);
        QCOMPARE(decoder.nextAnswer(), std::nullopt);
    }

    void answerRoundTrip_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("presence") << kPresence;
        QTest::newRow("no data") << kEmpty;
        // L = 2 with more data: the length field is carried as sent, not recomputed.
        QTest::newRow("length field apart from N") << Answer{41, 2, 255, hex("0102030405")};
        QTest::newRow("255 data bytes") << Answer{43, 255, 1, QByteArray(255, '\x5A')};
    }

    void answerRoundTrip()
    {
        QFETCH(Answer, answer);
        const QByteArray bytes = frame::encode(answer);
        QCOMPARE(bytes.size(), answer.data.size() + frame::kAnswerOverhead);
        QCOMPARE(decodeAnswers({bytes}), QList<Answer>{answer});
    }

    void decoding_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<Answer>>("expected");
        const QByteArray presence = frame::encode(kPresence);
        const QByteArray empty = frame::encode(kEmpty);
        QByteArray badCrc = presence;
        // Flipping the lowest bit of the last byte damages the CRC and leaves the data as it was.
        badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
        QByteArray badData = presence;
        // Five header bytes come first, so index 7 is the third data byte; it changes from 10 to
        // 11 and no longer fits the CRC.
        badData[7] = '\x11';

        QTest::newRow("garbage before a frame")
            << QList<QByteArray>{hex("00ff1234") + presence} << QList<Answer>{kPresence};
        // A count of 3 makes a false frame of 10 bytes, the two stray ones and the first 8 of the
        // real frame. When its CRC fails, the search has to go on just behind the false start;
        // dropping all 10 bytes would lose the real frame.
        QTest::newRow("stray start byte whose count reaches into the frame")
            << QList<QByteArray>{hex("5a03") + presence} << QList<Answer>{kPresence};
        QTest::newRow("bad CRC, then a good frame")
            << QList<QByteArray>{badCrc + empty} << QList<Answer>{kEmpty};
        QTest::newRow("damaged data, then a good frame")
            << QList<QByteArray>{badData + presence} << QList<Answer>{kPresence};
        QTest::newRow("bad CRC alone") << QList<QByteArray>{badCrc} << QList<Answer>{};
        QTest::newRow("cut short") << QList<QByteArray>{presence.left(9)} << QList<Answer>{};
        QTest::newRow("cut short, then the rest")
            << QList<QByteArray>{presence.left(9), presence.mid(9)} << QList<Answer>{kPresence};
        QTest::newRow("one byte at a time")
            << [&] {
                   QList<QByteArray> bytes;
                   for (char c : presence)
                       bytes << QByteArray(1, c);
                   return bytes;
               }()
            << QList<Answer>{kPresence};
        QTest::newRow("only the start byte") << QList<QByteArray>{hex("5a")} << QList<Answer>{};
        // A false start that announces more bytes than follow must not hide the frame.
        QTest::newRow("stray start byte announcing a longer frame")
            << QList<QByteArray>{hex("5aff") + presence} << QList<Answer>{kPresence};
        // Here the real start byte is read as the count, 5a or 90, which asks for far more bytes
        // than the 18 that are there.
        QTest::newRow("lone stray start byte before the frame")
            << QList<QByteArray>{hex("5a") + presence} << QList<Answer>{kPresence};
        QTest::newRow("stray start, the frame in pieces")
            << QList<QByteArray>{hex("5a") + presence.left(6), presence.mid(6)}
            << QList<Answer>{kPresence};
        // The cut frame promises 17 bytes, but 9 and the 7 of the empty frame make only 16. The
        // decoder must find the whole frame inside without waiting for the missing byte.
        QTest::newRow("frame cut short, then a whole one")
            << QList<QByteArray>{presence.left(9) + empty} << QList<Answer>{kEmpty};
        QTest::newRow("two frames in one piece")
            << QList<QByteArray>{presence + empty} << QList<Answer>{kPresence, kEmpty};
        QTest::newRow("a request on the answer line is skipped")
            << QList<QByteArray>{frame::encode(Request{1, hex("04")}) + empty}
            << QList<Answer>{kEmpty};
    }

    void decoding()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<Answer>, expected);
        QCOMPARE(decodeAnswers(pieces), expected);
    }

    // The device side resynchronises the same way.
    void requestAfterGarbage()
    {
        const Request request{4, hex("29010203")};
        QByteArray bad = frame::encode(request);
        // Index 4 is the byte after the command 29: it was 01, and the CRC no longer matches.
        bad[4] = '\x7F';
        frame::Decoder decoder;
        // "a5 ff" announces a frame longer than all that follows: the whole one behind it
        // is found all the same.
        decoder.feed(hex("a5ff00") + bad + frame::encode(request));
        QCOMPARE(decoder.nextRequest(), std::optional<Request>(request));
        // The damaged copy must not come out as well, before or after the good one.
        QCOMPARE(decoder.nextRequest(), std::nullopt);
        decoder.clear();
        decoder.feed(hex("0011") + bad + frame::encode(request));
        QCOMPARE(decoder.nextRequest(), std::optional<Request>(request));
        QCOMPARE(decoder.nextRequest(), std::nullopt);
    }

    void clearDropsAHalfFrame()
    {
        const QByteArray presence = frame::encode(kPresence);
        frame::Decoder decoder;
        // Six bytes are the header and one data byte of a frame that promises ten.
        decoder.feed(presence.left(6));
        decoder.clear();
        decoder.feed(frame::encode(kEmpty));
        QCOMPARE(decoder.nextAnswer(), std::optional<Answer>(kEmpty));
    }
};

QTEST_APPLESS_MAIN(FrameTest)
#include "tst_frame.moc"
