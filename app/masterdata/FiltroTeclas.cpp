// SPDX-License-Identifier: GPL-3.0-or-later
#include "FiltroTeclas.h"

namespace corvan::masterdata {

namespace {

// Checks a text character by character against ASCII ranges and refuses it at the first one
// outside the set; an empty text is Acceptable.
bool esDigito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool esMayuscula(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool esMinuscula(QChar c)
{
    return c >= u'a' && c <= u'z';
}

} // namespace

FiltroTeclas::FiltroTeclas(Admite admite, QObject* parent) : QValidator(parent), m_admite(admite)
{
}

QValidator::State FiltroTeclas::validate(QString& texto, int&) const
{
    for (QChar& c : texto) {
        if (esDigito(c))
            continue;
        if (m_admite == Admite::LetrasMayusYDigitos) {
            // c refers into the caller's text, so the capital replaces the typed letter there: b
            // (98) less 32 is B (66).
            if (esMinuscula(c))
                c = QChar(c.unicode() - (u'a' - u'A'));
            if (esMayuscula(c))
                continue;
        }
        return Invalid;
    }
    return Acceptable;
}

} // namespace corvan::masterdata
