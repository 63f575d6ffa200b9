// SPDX-License-Identifier: GPL-3.0-or-later
#include "GrillaMaestra.h"

#include "CodigosMaestros.h"
#include "shell/Manejo.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>

namespace corvan::masterdata {

namespace {

constexpr int kTwipsPorPulgada = 1440;

// Paints every cell with the text colour its model gives and frames the current cell.
class DelegadoCelda : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcion, const QModelIndex& celda) const override
    {
        QStyleOptionViewItem sinFoco(opcion);
        sinFoco.state &= ~QStyle::State_HasFocus; // the frame below stands for it
        QStyledItemDelegate::paint(pintor, sinFoco, celda);

        const auto* vista = qobject_cast<const QAbstractItemView*>(opcion.widget);
        if (!vista || vista->currentIndex() != celda)
            return;
        pintor->save();
        const bool conFoco = opcion.state & QStyle::State_HasFocus;
        QPen marco(conFoco ? opcion.palette.color(QPalette::Highlight) : opcion.palette.color(QPalette::Mid));
        marco.setWidth(2);
        pintor->setPen(marco);
        pintor->setBrush(Qt::NoBrush);
        pintor->drawRect(opcion.rect.adjusted(1, 1, -1, -1));
        pintor->restore();
    }
};

// The key a user types into a cell, as the grid hands it on; none for the keys that move the
// current cell or the focus, and for shortcuts.
std::optional<QChar> teclaDe(const QKeyEvent& evento)
{
    if (evento.key() == Qt::Key_Backspace)
        return kTeclaRetroceso;
    if (evento.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (evento.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return std::nullopt;
    default:
        break;
    }
    const QString texto = evento.text();
    if (texto.size() == 1 && texto.at(0).isPrint())
        return texto.at(0);
    return std::nullopt;
}

} // namespace

int pixelesDeTwips(const QWidget* widget, int twips)
{
    return twips * widget->logicalDpiX() / kTwipsPorPulgada;
}

GrillaMaestra::GrillaMaestra(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new DelegadoCelda(this));
    setEditTriggers(NoEditTriggers);
    // Only the current cell counts (it is what "Eliminar" acts on); a selection would paint
    // over the text colour.
    setSelectionMode(NoSelection);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Fixed row heights keep scrolling cheap however many rows the grid holds.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    shell::prepararGrilla(*this);
}

int GrillaMaestra::filaActual() const
{
    const QModelIndex actual = currentIndex();
    return actual.isValid() ? actual.row() : -1;
}

void GrillaMaestra::fijarAnchoColumna(int columna, int twips)
{
    setColumnWidth(columna, std::max(pixelesDeTwips(this, twips), shell::anchoColumnaCodigo(*this)));
}

void GrillaMaestra::keyPressEvent(QKeyEvent* evento)
{
    if (evento->key() == Qt::Key_F2 && evento->modifiers() == Qt::NoModifier) {
        evento->accept();
        if (currentIndex().isValid())
            emit edicionPedida(currentIndex());
        return;
    }
    if (const std::optional<QChar> tecla = teclaDe(*evento)) {
        evento->accept();
        if (currentIndex().isValid())
            emit teclaEscrita(currentIndex(), *tecla);
        return;
    }
    QTableView::keyPressEvent(evento);
}

void GrillaMaestra::focusOutEvent(QFocusEvent* evento)
{
    QTableView::focusOutEvent(evento);
    if (currentIndex().isValid())
        emit celdaDejada(currentIndex());
}

void GrillaMaestra::currentChanged(const QModelIndex& actual, const QModelIndex& anterior)
{
    QTableView::currentChanged(actual, anterior);
    if (anterior.isValid())
        emit celdaDejada(anterior);
}

} // namespace corvan::masterdata
