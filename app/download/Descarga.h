// SPDX-License-Identifier: GPL-3.0-or-later
// Descarga: the download window ("Descarga de Corvan"). Opening it is the download: the
// device's gas log comes over inside the library's progress window, is read in full, stored in
// the cellar as one transaction, and only then cleared from the device; the window then shows
// how many records each mode and storage mode brought, until "Cerrar".
//
// Whatever stops a download before its commit leaves nothing of it in the cellar and nothing
// cleared on the device, and a box tells the user so.
#pragma once

#include <QDialog>
#include <QString>

class CorvanComm;
class QLabel;
class QPushButton;
class QTableWidget;

namespace corvan::db {
class Database;
}

namespace corvan::download {

class Descarga : public QDialog
{
    Q_OBJECT

public:
    // The texts of the summary grid MSFlexGrid1: 4 x 4, row 0 and column 0 fixed.
    static constexpr int kFilas = 4;
    static constexpr int kColumnas = 4;
    static constexpr int kAnchoColumna0Twips = 2000;

    Descarga(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);

    // One visit, modal: the download, then the summary until "Cerrar". Returns when the window
    // has closed. The caller pauses its own device poll around it.
    static void abrir(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos);

private:
    // The window's load, before it is shown. True when the download was stored and the summary
    // is to be shown; false when the visit ended with a message instead.
    bool cargar();
    void prepararResumen();
    void mostrarTotal(int op, int alm, std::int32_t total);

    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    QLabel* m_etiquetaResumen;   // Label1
    QTableWidget* m_resumen;     // MSFlexGrid1
    QPushButton* m_cerrar;       // Command1
    // What the box over the summary says when the log could not be cleared; empty otherwise.
    QString m_avisoBorrado;
};

} // namespace corvan::download
