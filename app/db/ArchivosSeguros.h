// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary files a cellar is written through (a copy's ".parcial", a restore's
// ".restaurando", the first start's ".nueva", the ".tmp" of a new cellar): each is created
// exclusively and never through a link, so a file or a symbolic link planted at its name can
// neither receive the cellar nor be moved into place; and each is held with a lock while it is
// written, so a later run can tell an abandoned one (a killed process) from one being written.
#pragma once

#include <QString>
#include <QStringList>

namespace corvan::db {

class ArchivoTemporal
{
public:
    // Creates ruta exclusively (O_CREAT | O_EXCL | O_NOFOLLOW) with the permission bits modo,
    // empty, and holds it. Fails when anything (a file, a link) is at that name.
    ArchivoTemporal(const QString& ruta, unsigned modo);
    // Removes the file (and the engine's journal beside it) unless it has been published.
    ~ArchivoTemporal();
    ArchivoTemporal(const ArchivoTemporal&) = delete;
    ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;

    bool creado() const { return m_fd >= 0; }
    const QString& ruta() const { return m_ruta; }
    // Why it could not be created or published, for a message.
    const QString& problema() const { return m_problema; }

    // Writes the whole of the file at origen into it (read through no link either).
    bool copiarDe(const QString& origen);

    // Gives it its final name, checking first that the name still holds the file created here.
    // Reemplazo::Nunca never replaces a file already at destino (the rename fails then), and
    // Reemplazo::Si replaces it in one step (rename(2)): there is never a moment without one.
    enum class Reemplazo { Nunca, Si };
    bool publicar(const QString& destino, Reemplazo reemplazo);

private:
    QString m_ruta;
    QString m_problema;
    int m_fd = -1;
    bool m_publicado = false;
};

// Removes, in carpeta, every file whose name ends in one of sufijos (".parcial", and the
// engine's "-journal" beside it) that no running process is writing: a file held by an
// ArchivoTemporal of a live process is kept. Links at such names are removed, never followed.
void borrarTemporalesAbandonados(const QString& carpeta, const QStringList& sufijos);

} // namespace corvan::db
