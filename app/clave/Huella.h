// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint of a key, recorded beside each copy so that the copies window can tell which
// copies another key opens without decrypting one. It is derived as the engine derives its own
// page key (PBKDF2, here with HMAC-SHA-256 and kIteraciones rounds) with a salt of this
// installation's own (BaseDatos/SalHuella, made at first need), so that a copy's .ini never
// offers a quicker way to try keys than the copy itself.
#pragma once

#include <QString>

namespace corvan::clave {

inline constexpr char kSalHuella[] = "BaseDatos/SalHuella";
inline constexpr int kIteraciones = 64000;

// The fingerprint as hexadecimal text; empty when the installation's salt cannot be stored.
QString huellaClave(const QString& clave);

} // namespace corvan::clave
