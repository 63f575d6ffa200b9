// SPDX-License-Identifier: GPL-3.0-or-later
// VentanaTablasAnteriores: "Tablas anteriores", the kept tables of the connected device, newest
// first (date, what was kept, mode), one of which "Grabar en Corvan" writes back after asking.
// Shown modally; it asks the device for its identity when it opens.
#pragma once

#include "TablasAnteriores.h"

#include <QDialog>
#include <QList>
#include <QString>

class CorvanComm;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace corvan::db {
class Database;
}

namespace corvan::programming {

// Whether a write may go on after the tables were, or were not, kept: a failed read asks
// whether to write without a kept copy ("No" the default); any other failure says why (or shows
// the cellar's error) and stops.
bool seguirTrasResguardo(QWidget* padre, const QString& titulo, const Resguardo& resguardo);

class VentanaTablasAnteriores : public QDialog
{
    Q_OBJECT

public:
    VentanaTablasAnteriores(CorvanComm& corvan, db::Database& baseDatos, QWidget* parent = nullptr);
    ~VentanaTablasAnteriores() override;

    // One visit: loads the window, shows it modally and returns when it has closed.
    static void mostrar(QWidget* padre, CorvanComm& corvan, db::Database& baseDatos);

    // The opening: the connected device, then its kept tables.
    void cargar();

private:
    void mostrarLista();
    void grabarEnCorvan();

    CorvanComm& m_corvan;
    db::Database& m_baseDatos;
    QString m_identidad;            // the device the list is of; empty when none answered
    QList<TablaAnterior> m_tablas;  // as the list shows them
    QLabel* m_estado;               // Label1
    QTreeWidget* m_lista;           // List1
    QPushButton* m_grabar;          // Command1
};

} // namespace corvan::programming
