// SPDX-License-Identifier: GPL-3.0-or-later
// The program's lock: a lock file beside the settings file that the program holds while it
// runs, because for all that time it holds the device's serial port. corvan-descarga takes the
// same lock for its own run and, when the program holds it, leaves the device to the program.
// A lock left by a process that has ended is taken over.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace corvan::shell {

// <folder of corvan::settingsFile()>/Corvan.lock
QString rutaBloqueo();

class Bloqueo
{
public:
    Bloqueo();
    ~Bloqueo();
    Bloqueo(const Bloqueo&) = delete;
    Bloqueo& operator=(const Bloqueo&) = delete;

    // Takes the lock without waiting. False when a running process holds it (or the folder
    // cannot be written: ocupado() is then false).
    bool tomar();
    bool ocupado() const { return m_ocupado; }

private:
    std::unique_ptr<QLockFile> m_archivo;
    bool m_ocupado = false;
};

} // namespace corvan::shell
