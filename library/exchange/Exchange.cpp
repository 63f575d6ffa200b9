// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/Exchange.h"

#include "exchange/DeviceData.h"

namespace corvan {

namespace {

// Visitor for the two kinds of request part, a single byte or a block. The block's size is passed
// on as one byte, so a block may hold at most 255.
struct PutPart
{
    SerialLink& link;
    void operator()(std::uint8_t b) const { link.PutByte(b); }
    void operator()(std::span<const std::uint8_t> block) const
    {
        link.PutBytes(block, std::uint8_t(block.size()));
    }
};

} // namespace

// The command goes first, then the parts in list order. Refused means BeginRequest declined and
// nothing was put; Failed means SendRequest returned false.
Sent sendRequest(SerialLink& link, std::uint8_t announced, bool flag, std::uint8_t command,
                 std::initializer_list<RequestPart> parts)
{
    if (!link.BeginRequest(announced))
        return Sent::Refused;
    link.PutByte(command);
    for (const RequestPart& part : parts)
        std::visit(PutPart{link}, part);
    return link.SendRequest(flag, command) ? Sent::Answered : Sent::Failed;
}

// The result is false in every case, so a caller can return it directly; an earlier pending error
// is not replaced.
bool communicationFailure(SerialLink& link, DeviceData& data)
{
    link.ResetLink();
    data.recordError(error::Communication);
    return false;
}

// A row's index is the position that GetModo and modeLabel take: position 4 is operation 2,
// storage 2. Reordering rows changes what each position means. Operation 5 has one row, giving 4 *
// 3 + 1 = 13.
const std::array<ModeRow, kModeRows> kModeTable{{
    {1, 1, "Barrica Llena - Dosis"},
    {1, 2, "Barrica Llena - Lote"},
    {1, 3, "Barrica Llena - Barrica"},
    {2, 1, "Barrica Vacía - Dosis"},
    {2, 2, "Barrica Vacía - Lote"},
    {2, 3, "Barrica Vacía - Barrica"},
    {3, 1, "Cuba - Dosis"},
    {3, 2, "Cuba - Lote"},
    {3, 3, "Cuba - Barrica"},
    {4, 1, "Continua - Dosis"},
    {4, 2, "Continua - Lote"},
    {4, 3, "Continua - Barrica"},
    {5, 1, "Purga"},
}};

// On a position outside the table both outputs keep their values.
bool GetModo(int position, std::uint8_t& operation, std::uint8_t& storage)
{
    if (position < 0 || position >= kModeRows)
        return false;
    operation = kModeTable[std::size_t(position)].operation;
    storage = kModeTable[std::size_t(position)].storage;
    return true;
}

// Labels hold accented letters, so they are decoded as UTF-8; a position outside the table gives
// an empty text.
QString modeLabel(int position)
{
    if (position < 0 || position >= kModeRows)
        return {};
    return QString::fromUtf8(kModeTable[std::size_t(position)].label);
}

} // namespace corvan
