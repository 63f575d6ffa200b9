// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of the master-data windows: a header row, one row per record, the record's ID in a
// hidden column, and one current cell framed instead of highlighted, so that its text keeps its
// own colour (the edited mark of a size cell shows on the cell being typed into).
//
// The grid is not an editor. A key typed into the current cell is handed to the window as
// teclaEscrita, and F2 as edicionPedida; the arrow and page keys, Return and the mouse move the
// current cell (the keys as every grid has them, shell/Manejo.h), and the cell being left is
// announced as celdaDejada, as is the current cell when the grid loses the focus.
#pragma once

#include <QTableView>

class QKeyEvent;

namespace corvan::masterdata {

// A width given in twips (1/1440 inch) in the widget's own pixels.
int pixelesDeTwips(const QWidget* widget, int twips);

class GrillaMaestra : public QTableView
{
    Q_OBJECT

public:
    explicit GrillaMaestra(QWidget* parent = nullptr);

    // The current row, or -1 when there is none (no data row selected).
    int filaActual() const;

    // Column 'columna' at least 'twips' wide, and never narrower than a code of ten of the
    // font's widest characters.
    void fijarAnchoColumna(int columna, int twips);

signals:
    // tecla: the character typed, or '\b' for backspace.
    void teclaEscrita(const QModelIndex& celda, QChar tecla);
    void celdaDejada(const QModelIndex& celda);
    // F2 on the current cell: its value is to be edited rather than replaced.
    void edicionPedida(const QModelIndex& celda);

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;
};

} // namespace corvan::masterdata
