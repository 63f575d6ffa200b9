// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodigosMaestros.h"

#include <algorithm>
#include <limits>

namespace corvan::masterdata {

// Turns typed text and series numbers into padded codes, and typed text back into numbers.
// numeroInicial returns 64 bits, so a lot size needs comoTamano afterwards to narrow it.
QString codigoLote(const QString& tecleado)
{
    return tecleado.rightJustified(kLargoCodigo, u'0');
}

QString codigoBarrica(std::int64_t numero)
{
    return QString::number(numero).rightJustified(kLargoCodigo, u'0');
}

std::int64_t numeroInicial(const QString& texto)
{
    // Far beyond any value the fields can hold; only keeps the sum from overflowing.
    constexpr std::int64_t kTope = std::int64_t(1) << 53;
    qsizetype i = 0;
    while (i < texto.size() && texto.at(i).isSpace())
        ++i;
    bool negativo = false;
    if (i < texto.size() && (texto.at(i) == u'-' || texto.at(i) == u'+')) {
        negativo = texto.at(i) == u'-';
        ++i;
    }
    std::int64_t valor = 0;
    for (; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c < u'0' || c > u'9')
            break;
        // Capping at each digit keeps valor at or below 2^53, so the next valor * 10 fits in 64
        // bits. "12a7" gives 1, then 12, and stops at the a.
        valor = std::min(kTope, valor * 10 + (c.unicode() - u'0'));
    }
    return negativo ? -valor : valor;
}

std::int16_t comoTamano(std::int64_t numero)
{
    // Clamps first because a bare cast would wrap: 40000 becomes 32767, not -25536.
    return std::int16_t(std::clamp<std::int64_t>(numero, std::numeric_limits<std::int16_t>::min(),
                                                 std::numeric_limits<std::int16_t>::max()));
}

QString tamanoTrasTecla(const QString& texto, QChar tecla)
{
    // Tested before the length, or a full cell could not be shortened.
    if (tecla == kTeclaRetroceso && !texto.isEmpty())
        return texto.chopped(1);
    if (texto.size() >= kLargoTamano)
        return texto;
    if (tecla >= u'0' && tecla <= u'9')
        return texto + tecla;
    return texto;
}

} // namespace corvan::masterdata
