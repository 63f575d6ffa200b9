// SPDX-License-Identifier: GPL-3.0-or-later
// The grids' contents: the live lots and barrels as the windows show them, each row with its
// record's ID in a column that the view hides. Model/view, so a grid holds any number of rows.
#pragma once

#include "db/Consultas.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>

namespace corvan::masterdata {

// The text colour of a size cell typed into and not yet saved (light blue), and of every other
// cell.
inline const QColor kColorEditado = QColor(0, 0, 255);
inline const QColor kColorNormal = QColor(0, 0, 0);

class ModeloLotes : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columna { ColLote = 0, ColTamano = 1, ColId = 2, NumColumnas = 3 };

    struct Fila
    {
        std::int64_t id = 0;
        QString lote;
        QString tamano;            // the cell's text, as shown and typed
        bool editado = false;      // the size cell's edited mark
        std::int16_t guardado = 0; // the size the cellar holds
    };

    using QAbstractTableModel::QAbstractTableModel;

    void cargar(const QList<db::Lote>& lotes);
    void agregar(const db::Lote& lote);
    void quitar(int fila);
    const Fila& fila(int fila) const { return m_filas.at(fila); }
    // The size cell typed into: its new text, with the edited mark.
    void marcarTamano(int fila, const QString& texto);
    // The typed size saved as 'guardado': the mark goes and the cell shows the stored number.
    void tamanoGuardado(int fila, std::int16_t guardado);
    // Back to the size the cellar holds, without the mark.
    void revertirTamano(int fila);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    static Fila filaDe(const db::Lote& lote);
    void tamanoCambiado(int fila);
    QList<Fila> m_filas;
};

class ModeloBarricas : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Columna { ColBarrica = 0, ColId = 1, NumColumnas = 2 };

    struct Fila
    {
        std::int64_t id = 0;
        QString barrica;
    };

    using QAbstractTableModel::QAbstractTableModel;

    void cargar(const QList<db::Barrica>& barricas);
    // Appends the rows after the existing ones, in the order given.
    void agregar(const QList<db::Barrica>& barricas);
    void quitar(int fila);
    const Fila& fila(int fila) const { return m_filas.at(fila); }

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    QList<Fila> m_filas;
};

} // namespace corvan::masterdata
