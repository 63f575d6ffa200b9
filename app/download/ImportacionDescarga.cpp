// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ImportacionDescarga.h"

#include "db/ConsultasDescarga.h"
#include "db/ConsultasServidor.h"
#include "shell/Puesto.h"

namespace corvan::download {

bool buscarEquipo(db::Database& baseDatos, const QString& identidad, std::optional<std::int64_t>& idEquipo)
{
    // Cleared first, so a failed query or an unknown device never leaves an earlier id behind.
    idEquipo.reset();
    std::optional<db::Equipo> equipo;
    if (!db::findEquipo(baseDatos, identidad, equipo))
        return false;
    if (equipo)
        idEquipo = equipo->id;
    return true;
}

db::Aplicacion filaAplicacion(const RegistroAplicacion& registro, std::int64_t idDescarga)
{
    db::Aplicacion a;
    // Dereferenced unchecked: the storage mode must have a table, which guardarDescarga verifies
    // for the whole list beforehand.
    a.tabla = *db::tablaParaModoAlmacenamiento(registro.alm);
    a.idDescarga = idDescarga;
    a.dosis = registro.dosis;
    a.idOp = registro.operador;
    a.fecha = registro.reloj;
    a.modo = registro.op;
    a.codigo = registro.alm == 1 ? QString() : registro.codigo;
    return a;
}

bool guardarDescarga(db::Database& baseDatos, const QString& identidad,
                     const QList<RegistroAplicacion>& registros, DescargaGuardada& guardada,
                     const TrasFila& trasFila, bool olvidarSinBorrar, const HallazgosDescarga& hallazgos)
{
    guardada = {};
    for (const RegistroAplicacion& r : registros) {
        if (!db::tablaParaModoAlmacenamiento(r.alm) || r.op < 1 || r.op > kModosGuardados) {
            baseDatos.setError(SQLITE_MISUSE, QStringLiteral("application record of mode %1 "
                                                             "and storage mode %2 is not stored")
                                                  .arg(r.op).arg(r.alm));
            return false;
        }
    }

    db::Transaction transaccion(baseDatos);
    if (!transaccion.isActive())
        return false;

    DescargaGuardada resultado;
    // Looked up again inside the transaction: the notice was shown before it began.
    std::optional<std::int64_t> idEquipo;
    if (!db::bloquearIdentidad(baseDatos, identidad) || !buscarEquipo(baseDatos, identidad, idEquipo))
        return false;
    if (idEquipo) {
        resultado.idEquipo = *idEquipo;
    } else {
        if (!db::insertEquipo(baseDatos, identidad, resultado.idEquipo))
            return false;
        resultado.equipoRegistrado = true;
    }

    if (olvidarSinBorrar && !db::deleteDescargasSinBorrar(baseDatos, resultado.idEquipo))
        return false;
    const QUuid identificador = QUuid::createUuid();
    const db::DatosDescarga datos{hallazgos.ocupacionMaxima, hallazgos.desfaseReloj, shell::nombrePc(),
                                  shell::usuarioSistema()};
    if (!db::insertDescarga(baseDatos, resultado.idEquipo, db::ahora(), identificador, resultado.idDescarga, datos)
        || !db::insertDescargaSinBorrar(baseDatos, resultado.idDescarga))
        return false;

    QList<db::Aplicacion> filas;
    filas.reserve(registros.size());
    for (const RegistroAplicacion& r : registros)
        filas << filaAplicacion(r, resultado.idDescarga);
    if (!db::insertarAplicaciones(baseDatos, filas, trasFila))
        return false;
    resultado.filas = int(filas.size());

    // A server lost while COMMIT was on its way may have stored it: asked again by the identifier.
    if (!transaccion.commit() && !db::descargaConfirmada(baseDatos, identificador, resultado.idDescarga))
        return false;
    guardada = resultado;
    return true;
}

} // namespace corvan::download
