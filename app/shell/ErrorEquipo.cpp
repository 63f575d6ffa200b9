// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorEquipo.h"

#include <corvan/CorvanComm.h>

namespace corvan::shell {

ErrorEquipo leerErrorEquipo(CorvanComm& corvan)
{
    ErrorEquipo e;
    e.codigo = corvan.CODIGO_ERROR();
    // "No Error." would contradict the failure it explains.
    e.texto = e.codigo == kErrorEquipoNinguno ? QStringLiteral("Corvan no ha respondido como se esperaba.")
                                              : corvan.DESCRIPTOR_ERROR(e.codigo);
    return e;
}

QString textoErrorEquipo(CorvanComm& corvan)
{
    return leerErrorEquipo(corvan).texto;
}

} // namespace corvan::shell
