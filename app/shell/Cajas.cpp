#include "Cajas.h"

#include <QGuiApplication>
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

} // namespace

void centrarCaja(QMessageBox& caja)
{
    QWidget* padre = caja.parentWidget();
    QWidget* ancla = ventanaVisible(padre);
    if (ancla && padre && ancla == padre->window())
        return; // Qt centres a dialog on a parent that shows
    caja.adjustSize();
    QRect sobre;
    if (ancla) {
        sobre = ancla->frameGeometry();
    } else if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
        sobre = pantalla->availableGeometry();
    } else {
        return;
    }
    caja.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, caja.size(), sobre));
}

QMessageBox::StandardButton mostrarCaja(QWidget* padre, QMessageBox::Icon icono, const QString& titulo,
                                        const QString& texto, QMessageBox::StandardButtons botones,
                                        QMessageBox::StandardButton defecto)
{
    QMessageBox caja(icono, titulo, texto, botones, padre);
    if (defecto != QMessageBox::NoButton)
        caja.setDefaultButton(defecto);
    centrarCaja(caja);
    return QMessageBox::StandardButton(caja.exec());
}

} // namespace corvan::shell
