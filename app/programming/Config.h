// SPDX-License-Identifier: GPL-3.0-or-later
// Config: the general configuration window ("Configuración general"): the device's clock,
// shown and set to the PC's time; the owner information the cellar keeps; and the
// initialisation of the device's lot and barrel tables. Shown modally; it loads its contents
// every time it opens.
#pragma once

#include <QDateTime>
#include <QDialog>

#include <functional>

class CorvanComm;
class QLineEdit;

namespace corvan::db {
class Database;
}

namespace corvan::programming {

class Config : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kLargoPropietario = 100;

    // The PC's wall clock as "Sincronizar" sends it; tests may put another in its place.
    using Reloj = std::function<QDateTime()>;

    Config(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);

    // One visit: loads the window, shows it modally and returns when it has closed.
    static void mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos);

    // The opening: the device clock and the owner fields.
    void cargar();
    void fijarReloj(Reloj reloj) { m_reloj = std::move(reloj); }

private:
    void mostrarRelojEquipo();
    void sincronizar();
    void guardar();
    void inicializar();

    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    Reloj m_reloj;
    QLineEdit* m_hora;          // Text1
    QLineEdit* m_empresa;       // Text2
    QLineEdit* m_usuario;       // Text3
};

} // namespace corvan::programming
