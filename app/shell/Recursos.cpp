// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recursos.h"

#include <QStringList>

// The resources of a static library are registered only when asked for.
static void registrarRecursos()
{
    static const bool registrados = [] {
        Q_INIT_RESOURCE(shell);
        return true;
    }();
    (void)registrados;
}

namespace corvan::shell {

QIcon iconoPrograma()
{
    registrarRecursos();
    QIcon icono;
    for (const char* tamano : {"32", "64", "128", "256"})
        icono.addFile(QStringLiteral(":/corvan/corvan-%1.png").arg(QLatin1String(tamano)));
    return icono;
}

QPixmap imagenInicial()
{
    registrarRecursos();
    return QPixmap(QStringLiteral(":/corvan/inicial.png"));
}

} // namespace corvan::shell
