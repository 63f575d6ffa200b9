// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModeloDosis.h"

#include "masterdata/ModelosMaestros.h"

namespace corvan::programming {

namespace {

// Backs the three dose grids with one table model whose layout is fixed at construction: the
// headers chosen here set the column count, and filaDe fits rows to that width. Typing marks a row
// as edited and confirming clears the mark, and data() turns that mark into the text colour.
// Changes are announced to the attached views, which otherwise would go on showing old contents.
QStringList cabecerasDe(ModeloDosis::Tabla tabla)
{
    switch (tabla) {
    case ModeloDosis::Tabla::Memoria:
        return {QStringLiteral("Memoria"), QStringLiteral("Dosis (g)")};
    case ModeloDosis::Tabla::Lotes:
        return {QStringLiteral("Nº Lote"), QStringLiteral("Barricas"), QStringLiteral("Dosis (g)"),
                QStringLiteral("ID")};
    case ModeloDosis::Tabla::Barricas:
        return {QStringLiteral("Código Barrica"), QStringLiteral("Lote"), QStringLiteral("Dosis (g)"),
                QStringLiteral("ID")};
    }
    return {};
}

} // namespace

ModeloDosis::ModeloDosis(Tabla tabla, QObject* parent)
    : QAbstractTableModel(parent), m_tabla(tabla), m_cabeceras(cabecerasDe(tabla))
{
}

ModeloDosis::Fila ModeloDosis::filaDe(const QStringList& celdas) const
{
    Fila f{celdas.mid(0, m_cabeceras.size())};
    while (f.celdas.size() < m_cabeceras.size())
        f.celdas.append(QString());
    return f;
}

void ModeloDosis::fijarFilas(const QList<QStringList>& filas)
{
    // A reset makes views drop their selection and current cell, and the rebuilt rows all start
    // unedited.
    beginResetModel();
    m_filas.clear();
    for (const QStringList& celdas : filas)
        m_filas.append(filaDe(celdas));
    endResetModel();
}

void ModeloDosis::agregarFila(const QStringList& celdas)
{
    // The new row's number is the count before the append; Qt needs the range announced before the
    // list grows.
    const int fila = filas();
    beginInsertRows({}, fila, fila);
    m_filas.append(filaDe(celdas));
    endInsertRows();
}

void ModeloDosis::quitarFila(int fila)
{
    // fila must be an existing row, and the rows after it move up by one.
    beginRemoveRows({}, fila, fila);
    m_filas.removeAt(fila);
    endRemoveRows();
}

void ModeloDosis::fijarTexto(int fila, int columna, const QString& texto)
{
    // The edited mark is left alone, unlike in the two dose setters, so the cell keeps its colour.
    m_filas[fila].celdas[columna] = texto;
    celdaCambiada(fila, columna);
}

CeldaDosis ModeloDosis::celdaDosis(int fila) const
{
    const Fila& f = m_filas.at(fila);
    return {dosis(fila), f.tecleada, f.decimalRehusado};
}

void ModeloDosis::dosisTecleada(int fila, const CeldaDosis& celda)
{
    Fila& f = m_filas[fila];
    f.celdas[columnaDosis()] = celda.texto;
    f.tecleada = celda.tecleada;
    f.decimalRehusado = celda.decimalRehusado;
    celdaCambiada(fila, columnaDosis());
}

void ModeloDosis::dosisConfirmada(int fila, const QString& texto)
{
    Fila& f = m_filas[fila];
    f.celdas[columnaDosis()] = texto;
    f.tecleada = f.decimalRehusado = false;
    celdaCambiada(fila, columnaDosis());
}

void ModeloDosis::celdaCambiada(int fila, int columna)
{
    // The colour role is announced with the text because typing and confirming can change both.
    const QModelIndex celda = index(fila, columna);
    emit dataChanged(celda, celda, {Qt::DisplayRole, Qt::ForegroundRole});
}

int ModeloDosis::rowCount(const QModelIndex& padre) const
{
    // A valid parent is a cell, and cells in a flat table have no children.
    return padre.isValid() ? 0 : filas();
}

int ModeloDosis::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : int(m_cabeceras.size());
}

QVariant ModeloDosis::data(const QModelIndex& celda, int rol) const
{
    if (!celda.isValid() || celda.row() >= filas() || celda.column() >= m_cabeceras.size())
        return {};
    const Fila& f = m_filas.at(celda.row());
    switch (rol) {
    case Qt::DisplayRole:
        return f.celdas.at(celda.column());
    case Qt::ForegroundRole:
        return celda.column() == columnaDosis() && f.tecleada ? masterdata::kColorEditado
                                                              : masterdata::kColorNormal;
    case Qt::BackgroundRole:
        // The memory labels are the grid's fixed column.
        if (m_tabla == Tabla::Memoria && celda.column() == 0)
            return QColor(0xe4, 0xe4, 0xe4);
        return {};
    default:
        return {};
    }
}

QVariant ModeloDosis::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (orientacion == Qt::Horizontal && rol == Qt::DisplayRole && seccion >= 0 && seccion < m_cabeceras.size())
        return m_cabeceras.at(seccion);
    return QAbstractTableModel::headerData(seccion, orientacion, rol);
}

} // namespace corvan::programming
