// SPDX-License-Identifier: GPL-3.0-or-later
#include "Avisos.h"

#include <corvan/CorvanComm.h>

#include <QMessageBox>

namespace corvan::programming {

QString errorDelEquipo(CorvanComm& corvan)
{
    return descripcionErrorEquipo(corvan, corvan.CODIGO_ERROR());
}

QString descripcionErrorEquipo(CorvanComm& corvan, std::uint8_t codigo)
{
    // Some members fail without a code, when the link cannot even start a request.
    if (codigo == 0)
        return QStringLiteral("Corvan no responde.");
    return corvan.DESCRIPTOR_ERROR(codigo);
}

void informar(QWidget* padre, const QString& titulo, const QString& texto)
{
    QMessageBox caja(QMessageBox::Information, titulo, texto, QMessageBox::Ok, padre);
    caja.exec();
}

bool confirmar(QWidget* padre, const QString& titulo, const QString& texto)
{
    QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No, padre);
    caja.setDefaultButton(QMessageBox::No);
    return caja.exec() == QMessageBox::Yes;
}

} // namespace corvan::programming
