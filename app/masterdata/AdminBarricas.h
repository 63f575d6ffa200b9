// SPDX-License-Identifier: GPL-3.0-or-later
// AdminBarricas, "Administración de Barricas": the cellar's live barrels. Creates a whole
// numbered series of barrels at once and retires a barrel by marking it deleted.
#pragma once

#include "VentanaMaestra.h"

#include <cstdint>

class QLineEdit;

namespace corvan::masterdata {

class ModeloBarricas;

class AdminBarricas : public VentanaMaestra
{
    Q_OBJECT

public:
    explicit AdminBarricas(db::Database& db, QWidget* parent = nullptr);

    // Opens the window modally over parent, filled from the database, and returns when the user
    // closes it. If the barrels cannot be read, a critical box tells why and the window stays
    // shut.
    static void mostrar(QWidget* parent, db::Database& db);

    // Fills the grid with the live barrels; false (after the critical box) on a database error.
    bool cargar();

    ~AdminBarricas() override;

private:
    void crearBarricas();   // Command1, or Enter in the last field: checks the two fields, then creates the series
    void retirarBarrica();  // Command2
    // Asks before a long series and refuses one beyond the limits; true to go on.
    bool aceptarSerie(std::int64_t desde, std::int64_t hasta);
    void crearSerie(std::int32_t desde, std::int32_t hasta);

    ModeloBarricas* m_modelo;
    QLineEdit* m_desde; // Text1 index 0
    QLineEdit* m_hasta; // Text1 index 1
};

} // namespace corvan::masterdata
