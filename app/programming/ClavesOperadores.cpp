// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClavesOperadores.h"

#include "db/ConsultasProgramacion.h"
#include "db/Database.h"
#include "shell/ErrorBaseDatos.h"
#include "shell/ErrorEquipo.h"

#include <corvan/CorvanComm.h>

namespace corvan::programming {

namespace {

bool esLetraDeNombre(QChar c)
{
    // Letters of the Western code page: a-z, A-Z and the accented ones, "ñ" and "ç" among them.
    return c.isLetter() && c.unicode() <= 0xFF && c != u'ª' && c != u'º' && c != u'µ';
}

// The keys the device holds now; the member gives them at indexes 1 to 16.
QStringList clavesDelEquipo(CorvanComm& corvan)
{
    QStringList claves;
    for (int n = 0; n < kOperadores; ++n)
        claves.append(corvan.GET_USER(std::uint8_t(n + 1)));
    return claves;
}

// The keys written, or why not.
QString grabarClaves(CorvanComm& corvan, const QStringList& claves, GrabacionOperadores& r)
{
    bool ninguna = true;
    for (const QString& clave : claves)
        ninguna = ninguna && clave.isEmpty();
    if (ninguna)
        return QStringLiteral("No hay claves que grabar: Corvan no las ha dado (pulse «Leer Corvan» con Corvan "
                              "conectado). No se ha enviado ninguna clave a Corvan.");
    QStringList enviadas = {QString()};   // the member takes them at indexes 1 to 16
    for (int n = 0; n < kOperadores; ++n) {
        const QString clave = claves.value(n);
        if (clave.size() != kLargoClave)
            return QStringLiteral("La clave de ") + etiquetaOperador(n)
                + QStringLiteral(" debe tener cuatro dígitos: no se ha enviado ninguna clave a Corvan.");
        enviadas.append(clave);
    }
    if (!corvan.CORVAN_WRITE_USERS(enviadas))
        return QStringLiteral("No se pudieron grabar las claves en Corvan: ") + shell::textoErrorEquipo(corvan);
    r.clavesGrabadas = true;
    r.claves = clavesDelEquipo(corvan);
    return QStringLiteral("Las claves se han grabado en Corvan.");
}

} // namespace

QString etiquetaOperador(int operador)
{
    return QStringLiteral("Op. ") + QString::number(operador);
}

QString nombreTrasTecla(const QString& texto, QChar tecla)
{
    if (tecla == u'\b')
        return texto.isEmpty() ? texto : texto.chopped(1);
    if (texto.size() >= kLargoNombre)
        return texto;
    if (tecla.isDigit() && tecla.unicode() < 0x80)
        return texto + tecla;
    if (esLetraDeNombre(tecla))
        return texto + tecla;
    if (tecla == u' ' && !texto.isEmpty() && !texto.endsWith(u' '))
        return texto + tecla;
    return texto;
}

QString claveTrasTecla(const QString& texto, QChar tecla)
{
    if (tecla == u'\b')
        return texto.isEmpty() ? texto : texto.chopped(1);
    if (texto.size() >= kLargoClave)
        return texto;
    if (tecla >= u'0' && tecla <= u'9')
        return texto + tecla;
    return texto;
}

LecturaClaves leerClaves(CorvanComm& corvan)
{
    LecturaClaves r;
    if (!corvan.CORVAN_READ_USERS()) {
        r.problema = QStringLiteral("No se pudieron leer las claves de Corvan: ") + shell::textoErrorEquipo(corvan);
        return r;
    }
    r.leidas = true;
    r.claves = clavesDelEquipo(corvan);
    return r;
}

GrabacionOperadores grabarOperadores(CorvanComm& corvan, db::Database& baseDatos, const QStringList& nombres,
                                     const QStringList& claves)
{
    GrabacionOperadores r;
    for (int n = 0; n < kOperadores; ++n)
        r.nombres.append(nombres.value(n).trimmed());
    QString avisoNombres;
    if (db::guardarNombresOperadores(baseDatos, r.nombres)) {
        r.nombresGuardados = true;
        avisoNombres = QStringLiteral("Los nombres se han guardado.");
    } else {
        avisoNombres = QStringLiteral("Los nombres no se han guardado: ")
            + shell::textoErrorBaseDatos(baseDatos.lastError());
    }
    r.mensaje = avisoNombres + QStringLiteral("\n") + grabarClaves(corvan, claves, r);
    return r;
}

} // namespace corvan::programming
