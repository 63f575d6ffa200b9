// SPDX-License-Identifier: GPL-3.0-or-later
#include "Hijos.h"

#include <QObject>

namespace corvan::shell {

// Collects a window's descendants with findChildren, which recurses by default, and cuts only
// their connections to the window itself.
void desconectarHijos(QObject& ventana)
{
    const QList<QObject*> hijos = ventana.findChildren<QObject*>();
    for (QObject* hijo : hijos)
        QObject::disconnect(hijo, nullptr, &ventana, nullptr);
}

} // namespace corvan::shell
