// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/PortProblem.h"

#include "corvan/CorvanComm.h"

#include <cerrno>

namespace corvan {

namespace {

// Sorts a failed port open into a fault, words it for the user and keeps the latest text. The text
// is held per thread, so linkProblem gives only what was set on the calling thread, and an empty
// string after clearLinkProblem.
thread_local QString lastProblem;

} // namespace

PortFault classifyOpenFailure(QSerialPort::SerialPortError error, int accessErrno)
{
    switch (error) {
    case QSerialPort::PermissionError:
        // With accessErrno 0 the process may open the device, so a PermissionError then means that
        // another program holds it.
        return accessErrno == EACCES || accessErrno == EPERM ? PortFault::PermissionDenied
                                                             : PortFault::Busy;
    case QSerialPort::DeviceNotFoundError:
        return PortFault::NotFound;
    default:
        // Qt may report a missing device under another error; ENOENT from the access check still
        // makes it NotFound.
        return accessErrno == ENOENT ? PortFault::NotFound : PortFault::OpenFailed;
    }
}

QString portProblemText(PortFault fault, const QStringList& ports, const QString& detail)
{
    // value(0) gives an empty name for an empty list, where at(0) would assert.
    const QString port = ports.value(0);
    switch (fault) {
    case PortFault::PermissionDenied:
        return QStringLiteral("No se puede abrir el puerto %1: permiso denegado. El usuario debe "
                              "pertenecer al grupo «dialout» (sudo usermod -aG dialout NOMBRE y "
                              "volver a iniciar la sesión).")
            .arg(port);
    case PortFault::Busy:
        return QStringLiteral("No se puede abrir el puerto %1: está ocupado por otro programa. "
                              "Cierre el otro programa que lo usa y vuelva a intentarlo.")
            .arg(port);
    case PortFault::NotFound:
        return QStringLiteral("No se puede abrir el puerto %1: el puerto no existe. Compruebe que "
                              "el Corvan está conectado y revise el puerto elegido en la "
                              "configuración (Equipo/Puerto).")
            .arg(port);
    case PortFault::OpenFailed:
        // Both arguments go in at one pass, so a "%1" inside detail is not replaced.
        return QStringLiteral("No se puede abrir el puerto %1: %2.").arg(port, detail);
    }
    return {};
}

void setLinkProblem(const QString& text)
{
    lastProblem = text;
}

void clearLinkProblem()
{
    lastProblem.clear();
}

QString linkProblem()
{
    return lastProblem;
}

} // namespace corvan
