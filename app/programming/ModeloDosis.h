// SPDX-License-Identifier: GPL-3.0-or-later
// The contents of the three dose grids of the programming window: a header row, the data rows
// as the cells' texts, and one editable dose column whose text shows light blue while it is
// typed into and black once confirmed or untouched. The lot and barrel grids keep the
// record's database ID as text in a column the view hides (empty when the row has none).
#pragma once

#include "EdicionDosis.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvan::programming {

class ModeloDosis : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The layouts of the three grids; the column numbers are the grids' own.
    enum class Tabla { Memoria, Lotes, Barricas };
    static constexpr int kColCodigo = 0;
    static constexpr int kColBarricas = 1;   // lots: barrels in the lot
    static constexpr int kColDosisTabla = 2;
    static constexpr int kColId = 3;
    static constexpr int kColDosisMemoria = 1;

    explicit ModeloDosis(Tabla tabla, QObject* parent = nullptr);

    Tabla tabla() const { return m_tabla; }
    int columnaDosis() const { return m_tabla == Tabla::Memoria ? kColDosisMemoria : kColDosisTabla; }

    int filas() const { return int(m_filas.size()); }
    QString texto(int fila, int columna) const { return m_filas.at(fila).celdas.at(columna); }
    QString dosis(int fila) const { return texto(fila, columnaDosis()); }
    // The numeric value of the ID column, 0 when the row has none.
    std::int64_t id(int fila) const { return texto(fila, kColId).toLongLong(); }
    bool dosisEditada(int fila) const { return m_filas.at(fila).tecleada; }
    CeldaDosis celdaDosis(int fila) const;

    // Replaces every data row; the texts are given column by column and padded to the width.
    void fijarFilas(const QList<QStringList>& filas);
    void agregarFila(const QStringList& celdas);
    void quitarFila(int fila);
    void vaciar() { fijarFilas({}); }
    void fijarTexto(int fila, int columna, const QString& texto);
    // The dose cell being typed into, shown light blue while it is.
    void dosisTecleada(int fila, const CeldaDosis& celda);
    // The dose cell confirmed: its text, shown black.
    void dosisConfirmada(int fila, const QString& texto);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& celda, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;

private:
    struct Fila
    {
        QStringList celdas;
        // The typing state of the dose cell (CeldaDosis), whose text is in celdas.
        bool tecleada = false;
        bool decimalRehusado = false;
    };
    Fila filaDe(const QStringList& celdas) const;
    void celdaCambiada(int fila, int columna);

    Tabla m_tabla;
    QStringList m_cabeceras;
    QList<Fila> m_filas;
};

} // namespace corvan::programming
