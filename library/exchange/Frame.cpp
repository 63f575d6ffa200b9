// SPDX-License-Identifier: LGPL-2.1-or-later
#include "Frame.h"

namespace corvan::frame {

namespace {

constexpr int kRequestHeader = 3;   // start, count, announced length
constexpr int kAnswerHeader = 5;    // start, count, code, length field, extra

QByteArray sealed(QByteArray frame)
{
    const std::uint16_t crc = crc16(frame.mid(1));
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

std::uint8_t at(const QByteArray& bytes, qsizetype i)
{
    return std::uint8_t(bytes.at(i));
}

} // namespace

std::uint16_t crc16(const QByteArray& bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= std::uint16_t(std::uint8_t(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
    }
    return crc;
}

QByteArray encode(const Request& request)
{
    Q_ASSERT(request.body.size() <= 255);
    QByteArray frame;
    frame.append(char(kRequestStart));
    frame.append(char(request.body.size()));
    frame.append(char(request.announced));
    frame.append(request.body);
    return sealed(frame);
}

QByteArray encode(const Answer& answer)
{
    Q_ASSERT(answer.data.size() <= 255);
    QByteArray frame;
    frame.append(char(kAnswerStart));
    frame.append(char(answer.data.size()));
    frame.append(char(answer.code));
    frame.append(char(answer.length));
    frame.append(char(answer.extra));
    frame.append(answer.data);
    return sealed(frame);
}

void Decoder::drop(const QByteArray& bytes)
{
    // A reader that never asks keeps only the latest of them.
    constexpr qsizetype kKept = 1024;
    dropped_ += bytes;
    if (dropped_.size() > kKept)
        dropped_.remove(0, dropped_.size() - kKept);
}

std::optional<QByteArray> Decoder::nextFrame(std::uint8_t start, int headerSize)
{
    // Every start byte held is a candidate: a false start (noise, or a frame cut short) whose
    // count reaches past what has arrived must not hide a whole frame behind it.
    qsizetype keepFrom = -1;   // the first candidate that may still complete
    for (qsizetype s = buffer_.indexOf(char(start)); s >= 0;
         s = buffer_.indexOf(char(start), s + 1)) {
        if (buffer_.size() - s < 2) {
            if (keepFrom < 0)
                keepFrom = s;
            break;
        }
        const qsizetype total = headerSize + at(buffer_, s + 1) + 2;
        if (buffer_.size() - s < total) {
            if (keepFrom < 0)
                keepFrom = s;
            continue;
        }
        const QByteArray frame = buffer_.mid(s, total);
        const std::uint16_t crc = std::uint16_t(at(frame, total - 2) << 8 | at(frame, total - 1));
        if (crc16(frame.mid(1, total - 3)) == crc) {
            drop(buffer_.left(s));
            buffer_.remove(0, s + total);
            return frame;
        }
    }
    // Nothing whole yet: drop what can no longer begin a frame.
    if (keepFrom < 0) {
        drop(buffer_);
        buffer_.clear();
    } else {
        drop(buffer_.left(keepFrom));
        buffer_.remove(0, keepFrom);
    }
    return std::nullopt;
}

std::optional<Request> Decoder::nextRequest()
{
    const auto frame = nextFrame(kRequestStart, kRequestHeader);
    if (!frame)
        return std::nullopt;
    Request request;
    request.announced = at(*frame, 2);
    request.body = frame->mid(kRequestHeader, at(*frame, 1));
    return request;
}

std::optional<Answer> Decoder::nextAnswer()
{
    const auto frame = nextFrame(kAnswerStart, kAnswerHeader);
    if (!frame)
        return std::nullopt;
    Answer answer;
    answer.code = at(*frame, 2);
    answer.length = at(*frame, 3);
    answer.extra = at(*frame, 4);
    answer.data = frame->mid(kAnswerHeader, at(*frame, 1));
    return answer;
}

} // namespace corvan::frame
