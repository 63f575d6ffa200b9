#include "Avisos.h"

#include <QMessageBox>

namespace corvan::masterdata {

void informar(QWidget* parent, const QString& titulo, const QString& texto)
{
    QMessageBox::information(parent, titulo, texto);
}

bool preguntar(QWidget* parent, const QString& titulo, const QString& texto)
{
    QMessageBox caja(QMessageBox::NoIcon, titulo, texto, QMessageBox::Yes | QMessageBox::No, parent);
    caja.setDefaultButton(QMessageBox::Yes);
    return caja.exec() == QMessageBox::Yes;
}

} // namespace corvan::masterdata
