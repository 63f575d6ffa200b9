// SPDX-License-Identifier: GPL-3.0-or-later
// AdminLotes, "Administración de Lotes": the cellar's live lots. Creates one lot at a time with
// its size, lets the user type a lot's size straight into the grid (saved when the current cell
// changes or the grid loses the focus), and retires a lot by marking it deleted.
#pragma once

#include "VentanaMaestra.h"

class QLineEdit;
class QModelIndex;

namespace corvan::masterdata {

class ModeloLotes;

class AdminLotes : public VentanaMaestra
{
    Q_OBJECT

public:
    explicit AdminLotes(db::Database& db, QWidget* parent = nullptr);

    // Opens the window modally over parent, filled from the database, and returns when the user
    // closes it. If the lots cannot be read, a critical box tells why and the window stays shut.
    static void mostrar(QWidget* parent, db::Database& db);

    // Fills the grid with the live lots; false (after the critical box) on a database error.
    bool cargar();

    // Saves a size typed into the grid and not saved yet, if there is one.
    void guardarEdicionPendiente();

    void done(int resultado) override;

    ~AdminLotes() override;

private:
    void crearLote();                                         // Command1, or Enter in the last field
    void retirarLote();                                       // Command2
    void teclearTamano(const QModelIndex& celda, QChar tecla); // a key typed into MSFlexGrid1
    void guardarTamano(const QModelIndex& celda);

    ModeloLotes* m_modelo;
    QLineEdit* m_codigo; // Text1
    QLineEdit* m_tamano; // Text2
};

} // namespace corvan::masterdata
