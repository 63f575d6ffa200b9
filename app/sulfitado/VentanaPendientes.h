// SPDX-License-Identifier: GPL-3.0-or-later
// "Registros → Pendientes de sulfitar": the list of what is due (Pendientes.h), which can be
// printed and exported as the records grid is.
#pragma once

#include "Pendientes.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace corvan::sulfitado {

class VentanaPendientes : public QDialog
{
    Q_OBJECT

public:
    // Shows the window modally, loaded afresh; a failed read shows the database error instead.
    static void mostrar(QWidget* padre, db::Database& db);

    VentanaPendientes(db::Database& db, QWidget* padre = nullptr);
    ~VentanaPendientes() override;
    // Reads the list for today. False on a database error (in the database's lastError()).
    bool cargar(QDate hoy);

private:
    void imprimir();
    void exportar();
    void guardarCsv();
    QList<int> anchosColumnas() const;

    db::Database& m_db;
    ModeloPendientes* m_modelo;
    QLabel* m_umbrales;       // Umbrales
    QTableView* m_grilla;     // Grilla
    QPushButton* m_imprimir;  // Imprimir
    QPushButton* m_exportar;  // Exportar
    QPushButton* m_csv;       // GuardarCsv
};

} // namespace corvan::sulfitado
