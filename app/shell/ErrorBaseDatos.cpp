#include "ErrorBaseDatos.h"

#include <QMessageBox>

namespace corvan::shell {

QString textoErrorBaseDatos(const db::DbError& error)
{
    return QStringLiteral("Error de la base de datos: %1").arg(error.toString());
}

void mostrarErrorBaseDatos(QWidget* padre, const QString& accion, const db::DbError& error)
{
    QMessageBox::critical(padre, accion, textoErrorBaseDatos(error));
}

} // namespace corvan::shell
