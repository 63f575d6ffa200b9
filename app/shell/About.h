// SPDX-License-Identifier: GPL-3.0-or-later
// About: which program and version runs, which version the cellar database has and whose
// installation it is, and for a server cellar which server and whether the connection is
// encrypted, in Spanish or English after the program-wide language code.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace corvan::db {
class Database;
}

namespace corvan::shell {

class About : public QDialog
{
    Q_OBJECT

public:
    // The program's title, as the window shows it.
    static QString titulo();
    // major.minor.revision, from the build.
    static QString version();

    // Shows the window modally, loaded afresh from baseDatos; a failed read shows the
    // database error instead. The icon is principal's.
    static void mostrar(QWidget* principal, db::Database& baseDatos);

    explicit About(db::Database& baseDatos, QWidget* principal = nullptr);
    ~About() override;

    // Reads the owner and the database version and sets every text. False on a database
    // error (the engine's error stays in the database's lastError()).
    bool cargar();

private:
    db::Database& m_baseDatos;
    QLabel* m_icono;          // picIcon
    QLabel* m_titulo;         // lblTitle
    QLabel* m_version;        // lblVersion
    QLabel* m_propietario;    // lblPropietario
    QLabel* m_versionBD;      // lblVersionDB
    QLabel* m_conexion;       // lblConexion: a server cellar, and whether it travels encrypted
    QLabel* m_descripcion;    // lblDescription
    QLabel* m_avisoClave;     // lblClave: shown while the cellar file has the shipped key
    QPushButton* m_aceptar;   // cmdOK
    QPushButton* m_guia;      // cmdGuia: opens the user guide (see Guia.h)
};

} // namespace corvan::shell
