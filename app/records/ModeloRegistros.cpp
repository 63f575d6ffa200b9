// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModeloRegistros.h"

#include "ExportarExcel.h"

#include "shell/Formatos.h"

#include <cmath>

namespace corvan::records {

// Keeps the rows of the last load in m_filas and turns them into text one cell at a time. cargar()
// swaps the whole vector between the two reset calls, so an attached view drops its old indexes
// before it asks again through rowCount() and data(). texto() and textoCabecera() are static and
// need no loaded model, so other code can use the same wording.
void ModeloRegistros::cargar(std::vector<db::Registro> filas)
{
    beginResetModel();
    m_filas = std::move(filas);
    endResetModel();
}

void ModeloRegistros::vaciar()
{
    cargar({});
}

QString ModeloRegistros::texto(const db::Registro& fila, int columna)
{
    using db::Registro;
    switch (columna) {
    case ColTipo:
        switch (fila.tabla) {
        case db::TablaDetalle::Dosis: return QStringLiteral("Dosis");
        case db::TablaDetalle::Lotes: return QStringLiteral("Lotes");
        case db::TablaDetalle::Individual: return QStringLiteral("Barricas");
        }
        return {};
    case ColFecha:
        return shell::textoFechaHora(fila.fecha);
    case ColOperador:
        // The null flag decides, not the number: an idOp of 0 that is not null still shows as "0".
        return fila.esNulo(Registro::SinOperador) ? QString() : QString::number(fila.idOp);
    case ColDosis:
        return fila.esNulo(Registro::SinDosis) ? QString() : shell::textoDosis(fila.dosis);
    case ColCodigo:
        if (fila.tabla == db::TablaDetalle::Dosis)
            return QString::fromUtf16(kSinCodigo);
        return fila.codigo;
    default:
        return {};
    }
}

Celda ModeloRegistros::celdaLibro(const db::Registro& fila, int columna) const
{
    using db::Registro;
    switch (columna) {
    case ColFecha:
        if (fila.esNulo(Registro::SinFecha))
            break;
        return {Celda::Clase::FechaHora, {}, fila.fecha};
    case ColOperador:
        if (fila.esNulo(Registro::SinOperador))
            break;
        return {Celda::Clase::Entero, QString::number(fila.idOp), {}};
    case ColDosis: {
        if (fila.esNulo(Registro::SinDosis))
            break;
        const bool entera = m_gramosEnteros && std::floor(fila.dosis) == fila.dosis;
        return {entera ? Celda::Clase::Entero : Celda::Clase::Decimal, shell::textoDosis(fila.dosis), {}};
    }
    default:
        break;
    }
    return {Celda::Clase::Texto, texto(fila, columna), {}};
}

QString ModeloRegistros::textoCabecera(int columna)
{
    switch (columna) {
    case ColTipo: return QStringLiteral("Tipo Operación");
    case ColFecha: return QStringLiteral("Fecha");
    case ColOperador: return QStringLiteral("ID Operador");
    case ColDosis: return QStringLiteral("Dosis (g)");
    case ColCodigo: return QStringLiteral("ID Lote/Barrica");
    default: return {};
    }
}

int ModeloRegistros::rowCount(const QModelIndex& padre) const
{
    // Cells of a table have no children, so a valid parent has zero rows.
    return padre.isValid() ? 0 : int(m_filas.size());
}

int ModeloRegistros::columnCount(const QModelIndex& padre) const
{
    return padre.isValid() ? 0 : NumColumnas;
}

QVariant ModeloRegistros::data(const QModelIndex& celda, int rol) const
{
    if (!celda.isValid() || std::size_t(celda.row()) >= m_filas.size())
        return {};
    const db::Registro& fila = m_filas[std::size_t(celda.row())];
    if (rol == kRolCeldaLibro)
        return QVariant::fromValue(celdaLibro(fila, celda.column()));
    if (rol != Qt::DisplayRole)
        return {};
    return texto(fila, celda.column());
}

QVariant ModeloRegistros::headerData(int seccion, Qt::Orientation orientacion, int rol) const
{
    if (rol != Qt::DisplayRole)
        return {};
    if (orientacion == Qt::Horizontal)
        return textoCabecera(seccion);
    return seccion + 1;
}

} // namespace corvan::records
