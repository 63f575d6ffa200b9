// SPDX-License-Identifier: GPL-3.0-or-later
// VentanaClave: "Clave de la base de datos" (Archivo → Clave de la base de datos…). The
// current key, the new one twice (shown as dots), and where it is kept: the settings file or
// the desktop's keyring. "Aceptar" changes the key (custodia/CambioClave.h) and, when the box
// says so, moves it; after a change it offers to put the new key on the older copies, which
// keep the old one, or to remove them, in both copy folders. A key is never shown again once
// set, and a forgotten one cannot be recovered: the window says so before the change.
//
// On a server cellar the window only says that the server's roles and TLS protect it.
//
// At start-up, ofrecerClavePropia offers the window while the cellar file has the shipped key.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvan::db {
class Database;
}

namespace corvan::custodia {

inline constexpr char kClavePreguntada[] = "BaseDatos/ClavePreguntada";
inline constexpr int kDiasHastaPreguntarOtraVez = 30;

class VentanaClave : public QDialog
{
    Q_OBJECT

public:
    VentanaClave(db::Database& baseDatos, QWidget* parent = nullptr);
    ~VentanaClave() override;

    // Modal, over padre; returns when the window has closed.
    static void mostrar(QWidget* padre, db::Database& baseDatos);

private:
    void aceptar();
    // The key is changed; true when done (the boxes have said what happened).
    bool cambiar(const QString& actual, const QString& nueva);
    // Only where the key is kept, after the current key has been checked.
    bool mover();
    void tratarCopiasViejas(const QString& vieja, const QString& nueva);

    db::Database& m_baseDatos;
    QLineEdit* m_actual;       // claveActual
    QLineEdit* m_nueva;        // claveNueva
    QLineEdit* m_repetida;     // claveRepetida
    QCheckBox* m_enLlavero;    // enLlavero
    QPushButton* m_aceptar;    // aceptar
    QPushButton* m_cerrar;     // cerrar
};

// At start-up: while the open cellar file has the shipped key, a box offers to set one ("Ahora"
// opens the window, "Más tarde", the default, asks again after kDiasHastaPreguntarOtraVez days,
// recorded in BaseDatos/ClavePreguntada). hoy: the PC's date.
void ofrecerClavePropia(QWidget* padre, db::Database& baseDatos, const QDate& hoy);

} // namespace corvan::custodia
