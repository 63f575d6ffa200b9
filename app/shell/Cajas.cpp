// SPDX-License-Identifier: GPL-3.0-or-later
#include "Cajas.h"

#include "ErrorBaseDatos.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace corvan::shell {

namespace {

// The window of padre's line that is on screen, or none.
QWidget* ventanaVisible(QWidget* padre)
{
    for (QWidget* w = padre; w; w = w->parentWidget()) {
        if (w->window()->isVisible())
            return w->window();
        w = w->window();
    }
    return nullptr;
}

// A message box that, as it shows with its final size, centres itself on the window it belongs
// to, when Qt would not: Qt centres a box on its parent's geometry whether or not the parent is
// on screen.
class CajaCentrada : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* evento) override
    {
        QMessageBox::showEvent(evento);   // sets the box's final size
        QWidget* padre = parentWidget();
        QWidget* ancla = ventanaVisible(padre);
        if (ancla && padre && ancla == padre->window())
            return;
        QRect sobre;
        if (ancla)
            sobre = ancla->frameGeometry();
        else if (const QScreen* pantalla = QGuiApplication::primaryScreen())
            sobre = pantalla->availableGeometry();
        else
            return;
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(), sobre).topLeft());
    }
};

} // namespace

QMessageBox::StandardButton mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo,
                                        const QString& texto, QMessageBox::StandardButtons botones,
                                        QMessageBox::StandardButton defecto)
{
    CajaCentrada caja(icono, titulo, texto, botones, padre);
    if (defecto != QMessageBox::NoButton)
        caja.setDefaultButton(defecto);
    return QMessageBox::StandardButton(caja.exec());
}

// Declared with the texts it shows (ErrorBaseDatos.h), which need no window.
void mostrarErrorBaseDatos(QWidget* padre, const QString& accion, const db::DbError& error,
                           const QString& consecuencia)
{
    mostrarCaja(padre, QMessageBox::Critical, accion, textoErrorBaseDatos(error, consecuencia));
}

QMessageBox::StandardButton mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo,
                                        const QString& texto, const QList<BotonCaja>& botones,
                                        QMessageBox::StandardButton defecto)
{
    QMessageBox::StandardButtons todos;
    for (const BotonCaja& b : botones)
        todos |= b.boton;
    CajaCentrada caja(icono, titulo, texto, todos, padre);
    for (const BotonCaja& b : botones)
        caja.button(b.boton)->setText(b.texto);
    caja.setDefaultButton(defecto);
    return QMessageBox::StandardButton(caja.exec());
}

} // namespace corvan::shell
