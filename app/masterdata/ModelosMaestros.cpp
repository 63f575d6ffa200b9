// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModelosMaestros.h"

namespace corvan::masterdata {

// Lots ------------------------------------------------------------------------------------------

ModeloLotes::Fila ModeloLotes::filaDe(const db::Lote& lote)
{
    // The size is held twice, as text for typing and as the number that revertirTamano goes back
    // to; a fresh row starts with both equal and no mark.
    return {lote.id, lote.codigo, QString::number(lote.tamano), false, lote.tamano};
}

void ModeloLotes::cargar(const QList<db::Lote>& lotes)
{
    // A reset makes attached views drop their current cell, so a caller that wants a current row
    // must set it again afterwards.
    beginResetModel();
    m_filas.clear();
    m_filas.reserve(lotes.size());
    for (const db::Lote& lote : lotes)
        m_filas.append(filaDe(lote));
    endResetModel();
}

void ModeloLotes::agregar(const db::Lote& lote)
{
    // Rows count from 0, so the old count is the new row's index: with 4 rows it goes in as row 4.
    // The views must be told before the list grows.
    const int fila = int(m_filas.size());
    beginInsertRows({}, fila, fila);
    m_filas.append(filaDe(lote));
    endInsertRows();
}

void ModeloLotes::quitar(int fila)
{
    // fila must be an existing row. The grid's filaActual() gives -1 when there is no current row,
    // and that value must not reach this call.
    beginRemoveRows({}, fila, fila);
    m_filas.removeAt(fila);
    endRemoveRows();
}

void ModeloLotes::marcarTamano(int fila, const QString& texto)
{
    // guardado is left alone, so the typing can still be undone: with 12 stored, typing up to
    // "125" changes only the text.
    m_filas[fila].tamano = texto;
    m_filas[fila].editado = true;
    tamanoCambiado(fila);
}

void ModeloLotes::tamanoGuardado(int fila, std::int16_t guardado)
{
    // The cell shows what is stored: a size emptied by backspace is stored, and shown, as 0.
    m_filas[fila].tamano = QString::number(guardado);
    // From here on a revert goes back to this value, not to the one first loaded.
    m_filas[fila].guardado = guardado;
    m_filas[fila].editado = false;
    tamanoCambiado(fila);
}

void ModeloLotes::revertirTamano(int fila)
{
    // Rebuilt from the number, since typing has overwritten the earlier text.
    m_filas[fila].tamano = QString::number(m_filas[fila].guardado);
    m_filas[fila].editado = false;
    tamanoCambiado(fila);
}

void ModeloLotes::tamanoCambiado(int fila)
{
    // The edited mark is visible only as a colour, so ForegroundRole is announced along with the
    // text; otherwise a view could keep the old colour.
    const QModelIndex celda = index(fila, ColTamano);
    emit dataChanged(celda, celda, {Qt::DisplayRole, Qt::ForegroundRole});
}

int ModeloLotes::rowCount(const QModelIndex& padre) const
{
    // A valid parent asks for the children of a cell, and a flat table has none.
    return padre.isValid() ? 0 : int(m_filas.size());
}

int ModeloLotes::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant ModeloLotes::data(const QModelIndex& celda, int rol) const
{
    // An index past the last row gets an empty value instead of reading outside m_filas.
    if (!celda.isValid() || celda.row() >= m_filas.size())
        return {};
    const Fila& f = m_filas.at(celda.row());
    switch (rol) {
    case Qt::DisplayRole:
        switch (celda.column()) {
        case ColLote: return f.lote;
        case ColTamano: return f.tamano;
        case ColId: return QString::number(f.id);
        }
        return {};
    case Qt::ForegroundRole:
        // The mark belongs to the whole row, so the column is tested too; without that the lot
        // code would change colour with the size.
        return celda.column() == ColTamano && f.editado ? kColorEditado : kColorNormal;
    default:
        return {};
    }
}

QVariant ModeloLotes::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    switch (seccion) {
    case ColLote: return QStringLiteral("Nº Lote");
    case ColTamano: return QStringLiteral("Tamaño");
    case ColId: return QStringLiteral("ID");
    }
    return {};
}

// Barrels ---------------------------------------------------------------------------------------

void ModeloBarricas::cargar(const QList<db::Barrica>& barricas)
{
    beginResetModel();
    m_filas.clear();
    m_filas.reserve(barricas.size());
    for (const db::Barrica& b : barricas)
        m_filas.append({b.id, b.codigo});
    endResetModel();
}

void ModeloBarricas::agregar(const QList<db::Barrica>& barricas)
{
    // An empty list would give a last row of primera - 1, which is not a valid range for
    // beginInsertRows.
    if (barricas.isEmpty())
        return;
    const int primera = int(m_filas.size());
    // Both ends are inclusive: 3 barrels added to 10 rows become rows 10 to 12. One announcement
    // covers the whole series, however long.
    beginInsertRows({}, primera, primera + int(barricas.size()) - 1);
    m_filas.reserve(m_filas.size() + barricas.size());
    for (const db::Barrica& b : barricas)
        m_filas.append({b.id, b.codigo});
    endInsertRows();
}

void ModeloBarricas::quitar(int fila)
{
    beginRemoveRows({}, fila, fila);
    m_filas.removeAt(fila);
    endRemoveRows();
}

int ModeloBarricas::rowCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : int(m_filas.size());
}

int ModeloBarricas::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant ModeloBarricas::data(const QModelIndex& celda, int rol) const
{
    if (!celda.isValid() || celda.row() >= m_filas.size())
        return {};
    const Fila& f = m_filas.at(celda.row());
    // With two columns, whatever is not the code is the ID.
    if (rol == Qt::DisplayRole)
        return celda.column() == ColBarrica ? QVariant(f.barrica) : QVariant(QString::number(f.id));
    // Barrel rows have no edited state, so one colour serves both columns.
    if (rol == Qt::ForegroundRole)
        return kColorNormal;
    return {};
}

QVariant ModeloBarricas::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (orientacion != Qt::Horizontal || rol != Qt::DisplayRole)
        return QAbstractTableModel::headerData(seccion, orientacion, rol);
    switch (seccion) {
    case ColBarrica: return QStringLiteral("Codigo Barrica");
    case ColId: return QStringLiteral("ID");
    }
    return {};
}

} // namespace corvan::masterdata
