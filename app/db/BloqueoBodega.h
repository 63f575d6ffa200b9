// SPDX-License-Identifier: GPL-3.0-or-later
// The cellar lock of a cellar file: a lock (flock) on the file <cellar>.bloqueo beside it,
// held on an open descriptor, so the kernel releases it when its process ends, however it
// ends; a lock left by a dead process never blocks anything.
//
// Every process that has the cellar open for writing (the program, corvan-descarga,
// corvan-mkdb when it writes over a cellar) holds it shared for as long as it has it open. What
// replaces the cellar's file (a restore) takes it exclusively: only when nobody else has the
// cellar open, and nobody opens it until it is done. A process holds one lock per cellar: the
// exclusive hold of a process that already holds it shared turns that shared hold into the
// exclusive one and back again afterwards.
//
// A cellar on a server has no such lock: several PCs on one server are welcome.
#pragma once

#include <QString>

namespace corvan::db {

// <cellar>.bloqueo
QString rutaBloqueoBodega(const QString& rutaBodega);

// The shared hold.
class BloqueoBodega
{
public:
    // How long a process waits for a restore under way elsewhere to end.
    static constexpr int kEsperaMs = 30000;

    explicit BloqueoBodega(const QString& rutaBodega);
    ~BloqueoBodega();
    BloqueoBodega(const BloqueoBodega&) = delete;
    BloqueoBodega& operator=(const BloqueoBodega&) = delete;

    // Takes it shared, waiting up to esperaMs while another process holds it exclusively.
    // False with problema() when it could not: the cellar must then not be opened for writing.
    bool tomar(int esperaMs = kEsperaMs);
    bool tomado() const { return m_fd >= 0 && m_modo != Modo::Ninguno; }
    const QString& problema() const { return m_problema; }

private:
    friend class BloqueoExclusivo;
    enum class Modo { Ninguno, Compartido, Exclusivo };

    QString m_ruta;
    QString m_problema;
    int m_fd = -1;
    Modo m_modo = Modo::Ninguno;
};

// The exclusive hold, for as long as the object lives; never waits.
class BloqueoExclusivo
{
public:
    explicit BloqueoExclusivo(const QString& rutaBodega);
    ~BloqueoExclusivo();
    BloqueoExclusivo(const BloqueoExclusivo&) = delete;
    BloqueoExclusivo& operator=(const BloqueoExclusivo&) = delete;

    bool tomado() const { return m_tomado; }
    // When not tomado: a sentence naming who holds the cellar ("Corvan está descargando en
    // este momento…"), for the box.
    const QString& problema() const { return m_problema; }

private:
    BloqueoBodega* m_propio = nullptr; // this process's shared hold, turned exclusive
    BloqueoBodega m_nuevo;              // or a hold of its own
    bool m_tomado = false;
    QString m_problema;
};

// Whether this process holds the cellar's lock (shared or exclusive).
bool bloqueadaPorEsteProceso(const QString& rutaBodega);

// Who else holds the cellar's lock, as a sentence ("Corvan está descargando en este momento
// (corvan-descarga)…"); empty when the system names nobody (another PC, on a shared folder).
QString textoTitulares(const QString& rutaBodega);

} // namespace corvan::db
