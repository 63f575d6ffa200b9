// SPDX-License-Identifier: GPL-3.0-or-later
// What the process writes to its standard error while one of these lives, held back and handed
// over as text instead. libmdb reports damaged pages with English lines of its own on standard
// error and has no way to take them elsewhere; the reader keeps them, so that a user first reads
// a Spanish sentence and support finds libmdb's lines after it.
//
// Standard error is the process's: a line another thread writes meanwhile is held back too.
// Where the capture cannot be set up, everything goes to standard error as before.
#pragma once

#include <QString>

namespace corvan::legacy {

class CapturaStderr
{
public:
    CapturaStderr();
    ~CapturaStderr();
    CapturaStderr(const CapturaStderr&) = delete;
    CapturaStderr& operator=(const CapturaStderr&) = delete;

    // Gives standard error back, and what was written to it meanwhile (trimmed); later calls
    // return nothing.
    QString terminar();

private:
    int m_guardado = -1; // the process's own standard error, while held back
    int m_captura = -1;  // where it goes meanwhile
};

} // namespace corvan::legacy
