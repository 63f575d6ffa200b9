// SPDX-License-Identifier: GPL-3.0-or-later
// The character filters of the creation fields. A typed or pasted text that holds a character
// outside the field's set is refused as a whole, so the field keeps what it had; in a lot code a
// lower-case letter a to z is taken as its upper-case letter.
#pragma once

#include <QValidator>

namespace corvan::masterdata {

class FiltroTeclas : public QValidator
{
public:
    enum class Admite {
        Digitos,              // 0 to 9
        LetrasMayusYDigitos,  // A to Z and 0 to 9; a to z become A to Z
    };

    explicit FiltroTeclas(Admite admite, QObject* parent = nullptr);

    State validate(QString& texto, int& posicion) const override;

private:
    Admite m_admite;
};

} // namespace corvan::masterdata
