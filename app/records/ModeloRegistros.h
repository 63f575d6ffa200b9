// SPDX-License-Identifier: GPL-3.0-or-later
// The records browser's result grid as a model: five columns over the rows a filter found,
// each cell's text made when the view asks for it, so that a million rows cost only their
// compact form.
#pragma once

#include "LibroXlsx.h"

#include "db/ConsultasRegistros.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

namespace corvan::records {

class ModeloRegistros : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columna { ColTipo = 0, ColFecha, ColOperador, ColDosis, ColCodigo, NumColumnas };

    // The designed widths of the five columns, in twips.
    static constexpr std::array<int, NumColumnas> kAnchosTwips = {1500, 2000, 1500, 1000, 2000};
    // The last column of a single-dose application.
    static constexpr char16_t kSinCodigo[] = u"- -";

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces every row (the header row stays).
    void cargar(std::vector<db::Registro> filas);
    // Down to the header row.
    void vaciar();
    const std::vector<db::Registro>& filas() const { return m_filas; }

    // Vats take whole grams: their doses go to a workbook as whole numbers where they are.
    void setGramosEnteros(bool enteros) { m_gramosEnteros = enteros; }

    // The cell's text as the grid shows it.
    static QString texto(const db::Registro& fila, int columna);
    // The cell for a workbook (kRolCeldaLibro): the date a date-time, the operator and the dose
    // numbers, the rest text.
    Celda celdaLibro(const db::Registro& fila, int columna) const;
    static QString textoCabecera(int columna);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    std::vector<db::Registro> m_filas;
    bool m_gramosEnteros = false;
};

} // namespace corvan::records
