// SPDX-License-Identifier: GPL-3.0-or-later
// What the program makes of the bytes the reading child of an old cellar file hands over: the
// contents or nothing, and for contents the check of the schema's rules and its text. Contents
// go through the same form again unchanged.
#include "legacy/BodegaAntigua.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace corvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto contenido =
        legacy::deserializar(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!contenido)
        return 0;
    const QStringList rotas = legacy::incumplimientos(*contenido);
    if (!rotas.isEmpty() && legacy::textoIncumplimientos(rotas).isEmpty())
        std::abort();
    const QByteArray forma = legacy::serializar(*contenido);
    const auto otra = legacy::deserializar(forma);
    if (!otra || legacy::serializar(*otra) != forma)
        std::abort();
    return 0;
}
