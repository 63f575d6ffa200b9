// SPDX-License-Identifier: GPL-3.0-or-later
#include "EdicionDosis.h"

#include "shell/Formatos.h"

#include <cmath>

namespace corvan::programming {

// Dose text goes through numeroDosis on its way to the grid or the device, so a malformed cell
// becomes a number, 0 at worst, and never an error. The formatters then differ in padding and
// rounding, while dosisTrasTecla edits the raw text without parsing it.
double numeroDosis(const QString& texto)
{
    QString inicio;
    bool punto = false;
    for (const QChar c : texto) {
        if (c >= u'0' && c <= u'9') {
            inicio += c;
        } else if (c == u'.' && !punto) {
            punto = true;
            inicio += c;
        } else {
            break;
        }
    }
    bool ok = false;
    // A lone "." or an empty prefix fails to convert and gives 0; "12.5.3" stops at its second
    // point and gives 12.5.
    const double valor = inicio.toDouble(&ok); // QString::toDouble is locale-free: "." always
    return ok ? valor : 0.0;
}

AvisoTecla teclearDosis(CeldaDosis& celda, QChar tecla, bool decimalAdmitido)
{
    if (tecla == u'\b') {
        celda.tecleada = true;
        celda.decimalRehusado = false;
        if (!celda.texto.isEmpty())
            celda.texto.chop(1);
        return AvisoTecla::Ninguno;
    }
    if (tecla == u'.' || tecla == u',') {
        if (!decimalAdmitido) {
            celda.tecleada = true;
            celda.decimalRehusado = true;
            return AvisoTecla::GramosEnteros;
        }
        if (!celda.tecleada) {
            celda = {QStringLiteral("."), true, false};
        } else if (!celda.texto.contains(u'.')) {
            celda.texto += u'.';
        }
        return AvisoTecla::Ninguno;
    }
    if (tecla >= u'0' && tecla <= u'9') {
        if (celda.decimalRehusado)
            return AvisoTecla::GramosEnteros;
        if (!celda.tecleada)
            celda = {QString(tecla), true, false};
        else
            celda.texto += tecla;
    }
    return AvisoTecla::Ninguno;
}

void editarDosis(CeldaDosis& celda)
{
    celda.tecleada = true;
}

QString dosisConfirmada(const QString& texto, std::uint8_t modo)
{
    const double valor = numeroDosis(texto);
    // Halves round away from zero: 12.5 becomes 13 and is shown as "013".
    if (modo == kModoCuba)
        return QString::number(std::round(valor), 'f', 0).rightJustified(3, u'0');
    // 7.26 scales to 72.6, rounds to 73 and prints "7.3".
    const QString decimal = QString::number(std::round(valor * 10.0) / 10.0, 'f', 1);
    // Two integer digits at least: "7.0" becomes "07.0".
    return decimal.rightJustified(4, u'0');
}

QString dosisMemoriaAEnviar(const QString& texto)
{
    return shell::textoDosis(float(numeroDosis(texto)));
}

QString dosisMemoriaLeida(const QString& textoEquipo)
{
    return shell::textoDosis(float(numeroDosis(textoEquipo)));
}

} // namespace corvan::programming
