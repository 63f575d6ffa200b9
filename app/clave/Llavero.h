// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's keyring (the Secret Service of the freedesktop session: GNOME Keyring, KWallet),
// as the one small unit a port to another system replaces. An entry is a secret text under a
// name of ours; what the keyring answers is told apart: done, no such entry, or a keyring that
// cannot be reached (no session bus, a locked keyring the user did not open, a refusal).
//
// Tests put a keyring of their own in its place (ponerLlavero), behind the same interface.
#pragma once

#include <QString>

#include <memory>

namespace corvan::clave {

class Llavero
{
public:
    enum class Estado { Hecho, NoEsta, Inaccesible };

    virtual ~Llavero() = default;
    // problema, when Inaccesible: the keyring's own reason, which never holds the secret.
    virtual Estado leer(const QString& entrada, QString& secreto, QString& problema) = 0;
    virtual Estado guardar(const QString& entrada, const QString& secreto, QString& problema) = 0;
    // Removing an entry that is not there is Hecho.
    virtual Estado borrar(const QString& entrada, QString& problema) = 0;
};

// The desktop's keyring, or the one a test has put in its place.
Llavero& llavero();
// Puts another keyring in place of the desktop's for this process (nullptr: the desktop's again).
void ponerLlavero(std::unique_ptr<Llavero> otro);

} // namespace corvan::clave
