// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manejo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <utility>

namespace corvan::shell {

namespace {

// Frames its widget while the widget has the focus, with the frame the style draws for it.
class MarcoDeFoco : public QObject
{
public:
    explicit MarcoDeFoco(QWidget& vigilado) : QObject(&vigilado), m_vigilado(vigilado)
    {
        vigilado.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (objeto == &m_vigilado) {
            if (evento->type() == QEvent::FocusIn)
                enmarcar(true);
            else if (evento->type() == QEvent::FocusOut || evento->type() == QEvent::Hide)
                enmarcar(false);
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    void enmarcar(bool conFoco)
    {
        if (!m_marco && conFoco) {
            m_marco = new QFocusFrame(&m_vigilado);
            m_marco->setObjectName(QStringLiteral("MarcoDeFoco"));
        }
        if (m_marco)
            m_marco->setWidget(conFoco ? &m_vigilado : nullptr);
    }

    QWidget& m_vigilado;
    QPointer<QFocusFrame> m_marco;
};

bool esIntro(const QKeyEvent& tecla)
{
    return (tecla.key() == Qt::Key_Return || tecla.key() == Qt::Key_Enter)
           && (tecla.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Return moves the current cell one row down, which leaves (and so saves) the cell it was on; on
// the last row it leaves the cell and comes back to it. The key goes no further: a dialog would
// take it for its default button.
class IntroBaja : public QObject
{
public:
    explicit IntroBaja(QAbstractItemView& grilla) : QObject(&grilla), m_grilla(grilla)
    {
        grilla.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (objeto == &m_grilla && evento->type() == QEvent::KeyPress
            && esIntro(*static_cast<QKeyEvent*>(evento))) {
            bajar();
            return true;
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    void bajar()
    {
        const QModelIndex actual = m_grilla.currentIndex();
        if (!actual.isValid())
            return;
        const QModelIndex abajo = actual.siblingAtRow(actual.row() + 1);
        if (abajo.isValid()) {
            m_grilla.setCurrentIndex(abajo);
            return;
        }
        m_grilla.setCurrentIndex(QModelIndex());
        m_grilla.setCurrentIndex(actual);
    }

    QAbstractItemView& m_grilla;
};

// The window style, with a menu bar's title drawn as open while the keyboard is on it.
class EstiloBarraConFoco : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement elemento, const QStyleOption* opcion, QPainter* pintor,
                     const QWidget* widget) const override
    {
        if (elemento == CE_MenuBarItem && widget && widget->hasFocus()
            && (opcion->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opcion)) {
                QStyleOptionMenuItem marcado(*item);
                marcado.state |= State_Sunken;
                QProxyStyle::drawControl(elemento, &marcado, pintor, widget);
                return;
            }
        }
        QProxyStyle::drawControl(elemento, opcion, pintor, widget);
    }
};

} // namespace

void mostrarFocoMenus(QMenuBar& barra)
{
    auto* estilo = new EstiloBarraConFoco(QStyleFactory::create(barra.style()->name()));
    estilo->setParent(&barra);
    barra.setStyle(estilo);
}

void prepararGrilla(QAbstractItemView& grilla)
{
    // Tab leaves the grid as it leaves any other control; the arrows move between its cells.
    grilla.setTabKeyNavigation(false);
    new IntroBaja(grilla);
    new MarcoDeFoco(grilla);
}

void mostrarFocoPestanas(QTabWidget& pestanas)
{
    new MarcoDeFoco(*pestanas.tabBar());
}

int anchoColumnaCodigo(const QWidget& grilla)
{
    // Ten of a character measured as one text: a character's own width is rounded to a pixel,
    // and ten rounded widths can fall short of the text.
    const QFontMetrics medidas = grilla.fontMetrics();
    int ancho = 0;
    for (const auto& [primero, ultimo] : {std::pair{u'A', u'Z'}, std::pair{u'0', u'9'}})
        for (char16_t c = primero; c <= ultimo; ++c)
            ancho = std::max(ancho, medidas.horizontalAdvance(QString(kCaracteresCodigo, QChar(c))));
    // The item delegate keeps the focus frame's margin and one pixel more on each side of the text.
    const int margen = grilla.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grilla) + 1;
    return ancho + 2 * margen;
}

QSize tamanoAcotado(QSize disenado, QSize disponible)
{
    return disenado.boundedTo((disponible - kMarcoVentana).expandedTo(QSize(1, 1)));
}

void fijarTamanoInicial(QWidget& ventana, QSize disenado)
{
    const QWidget* padre = ventana.parentWidget();
    QScreen* pantalla = padre ? padre->screen() : ventana.screen();
    if (!pantalla)
        pantalla = QGuiApplication::primaryScreen();
    ventana.resize(pantalla ? tamanoAcotado(disenado, pantalla->availableGeometry().size()) : disenado);
}

} // namespace corvan::shell
