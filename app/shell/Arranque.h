// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and its run: the start-up window, the cellar database opened once,
// the one device link object and the main window, all kept until the program ends.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class CorvanComm;

namespace corvan::db {
class BloqueoBodega;
class Database;
struct DbError;
}

namespace corvan::shell {

class Bloqueo;
class Principal;

// Plugs the program's windows into the main menu, on the database and the device link object
// that start-up made; called once both exist, before the main window is built.
using Cableado = std::function<void(db::Database& baseDatos, CorvanComm& corvan)>;

class Programa
{
public:
    // The exit status of a start-up whose database would not open.
    static constexpr int kSalidaSinBaseDatos = 1;
    // The exit status of a second program started in the same session.
    static constexpr int kSalidaYaAbierto = 2;

    explicit Programa(Cableado cableado = {});
    ~Programa();
    Programa(const Programa&) = delete;
    Programa& operator=(const Programa&) = delete;

    // True when the main window is up. False when the cellar database could not be opened,
    // or the program is already open in this session: the user has been told which file and
    // why, and the program must end with estadoSalida(). A missing database is never created.
    bool iniciar();
    int estadoSalida() const { return m_estadoSalida; }

    Principal* principal() const { return m_principal.get(); }

private:
    bool abrirBaseDatos(db::DbError& error);

    Cableado m_cableado;
    // Held for the whole run: corvan-descarga leaves the device alone while it is, and a second
    // program of the same session ends at once (shell/Bloqueo.h).
    std::unique_ptr<Bloqueo> m_bloqueo;
    // The file cellar's lock, held shared while the cellar is open (db/BloqueoBodega.h).
    std::unique_ptr<db::BloqueoBodega> m_bloqueoBodega;
    std::unique_ptr<db::Database> m_baseDatos;
    std::unique_ptr<CorvanComm> m_corvan;
    std::unique_ptr<Principal> m_principal;
    int m_estadoSalida = 0;
    QString m_nombreServidor; // the server that could not be opened, for its box
    QString m_problemaActualizacion; // why a cellar of an earlier version could not be updated
};

// The whole run: start-up, then the main window's events until "Salir" or its closing.
// Returns the program's exit status. Needs the QApplication.
int ejecutar(const Cableado& cableado);

} // namespace corvan::shell
