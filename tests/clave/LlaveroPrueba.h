// SPDX-License-Identifier: GPL-3.0-or-later
// A keyring of the test's own in place of the desktop's (clave::ponerLlavero): one file per
// entry in a folder, so that what a child process stored survives its death as it would in a
// real keyring; it can be made unreachable, as a locked keyring or a session without one is.
#pragma once

#include "clave/Llavero.h"

#include <QString>

#include <memory>

namespace corvan::testing {

class LlaveroPrueba final : public clave::Llavero
{
public:
    explicit LlaveroPrueba(QString carpeta);

    Estado leer(const QString& entrada, QString& secreto, QString& problema) override;
    Estado guardar(const QString& entrada, const QString& secreto, QString& problema) override;
    Estado borrar(const QString& entrada, QString& problema) override;

    // While true, every call is Inaccesible, as a locked keyring answers.
    static void cerrar(bool cerrado);
    // What an entry holds; empty when there is none.
    static QString contenido(const QString& carpeta, const QString& entrada);

private:
    QString m_carpeta;
};

// Puts a LlaveroPrueba over carpeta in place of the desktop's keyring.
void usarLlaveroPrueba(const QString& carpeta);

} // namespace corvan::testing
