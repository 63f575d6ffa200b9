// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the fuzzer's bytes apart for the harnesses: fixed-size blocks and small numbers from
// the front, whatever is left at the end.
#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvan::testing {

class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    template <std::size_t N>
    std::array<std::uint8_t, N> block()
    {
        std::array<std::uint8_t, N> out{};
        for (auto& b : out)
            b = byte();
        return out;
    }

    QByteArray bytes(std::size_t n)
    {
        QByteArray out;
        while (n-- > 0 && at_ < size_)
            out.append(char(data_[at_++]));
        return out;
    }

    QByteArray rest() { return bytes(size_ - at_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace corvan::testing
