// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/RegistrosDescarga.h"

#include <corvan/CorvanComm.h>

#include <QLocale>

namespace corvan::download {

namespace {

bool soloDigitos(QStringView texto)
{
    for (const QChar c : texto) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !texto.isEmpty();
}

QString nombrePar(int op, int alm)
{
    return QStringLiteral("%1 / %2").arg(textoModoOperacion(op), textoModoAlmacenamiento(alm));
}

// Reads record indice of the pair; false with problema set when the library holds no record
// of this download there.
bool leerRegistro(const CorvanComm& corvan, std::uint8_t op, std::uint8_t alm, std::int32_t indice,
                  RegistroAplicacion& r, QString& problema)
{
    const auto registro = corvan.GET_REG_GAS(op, alm, indice);
    if (!registro) {
        problema = QStringLiteral("El registro %1 de %2 no se puede leer.")
                       .arg(indice + 1)
                       .arg(nombrePar(op, alm));
        return false;
    }
    r.op = op;
    r.alm = alm;
    r.dosis = registro->gramos;
    r.operador = registro->operador;
    r.reloj = registro->reloj;
    // Storage mode 1 records carry no code.
    r.codigo = registro->codigo;
    return true;
}

} // namespace

QString textoModoOperacion(int op)
{
    switch (op) {
    case 1: return QStringLiteral("Barrica Llena");
    case 2: return QStringLiteral("Barrica Vacia");
    case 3: return QStringLiteral("Cuba");
    default: return {};
    }
}

QString textoModoAlmacenamiento(int alm)
{
    switch (alm) {
    case 1: return QStringLiteral("Dosis");
    case 2: return QStringLiteral("Lotes");
    case 3: return QStringLiteral("Barricas");
    default: return {};
    }
}

bool leerRegistros(const CorvanComm& corvan, RegistrosLeidos& leidos, QString& problema)
{
    leidos = {};
    problema.clear();
    RegistrosLeidos lectura;
    for (std::uint8_t alm = 1; alm <= kModosGuardados; ++alm) {
        for (std::uint8_t op = 1; op <= kModosGuardados; ++op) {
            const std::int32_t total = corvan.GET_REG_GAS_TOTAL(op, alm);
            // Clearing the log after storing fewer records than the device counts would lose
            // the rest: a count that cannot be read in full stops the download.
            if (total < 0 || total > kRegistrosPorPar) {
                problema = QStringLiteral("El equipo indica %1 registros en %2, y solo se pueden "
                                          "leer entre 0 y %3.")
                               .arg(total)
                               .arg(nombrePar(op, alm))
                               .arg(kRegistrosPorPar);
                return false;
            }
            lectura.totales[op - 1][alm - 1] = total;
            for (std::int32_t i = 0; i < total; ++i) {
                RegistroAplicacion r;
                if (!leerRegistro(corvan, op, alm, i, r, problema))
                    return false;
                lectura.registros.append(std::move(r));
            }
        }
    }
    leidos = std::move(lectura);
    return true;
}

std::optional<float> leerDosis(int op, const QString& texto)
{
    const bool gramosEnteros = op == 3;
    const bool forma = gramosEnteros
        ? texto.size() == 3 && soloDigitos(texto)
        : texto.size() == 4 && soloDigitos(QStringView(texto).left(2)) && texto.at(2) == u'.'
              && soloDigitos(QStringView(texto).mid(3));
    if (!forma)
        return std::nullopt;
    bool ok = false;
    const float valor = QLocale::c().toFloat(texto, &ok);
    return ok ? std::optional<float>(valor) : std::nullopt;
}

std::optional<std::uint8_t> leerOperador(const QString& texto)
{
    if (texto.size() > 3 || !soloDigitos(texto))
        return std::nullopt;
    const int valor = texto.toInt();
    return valor <= 255 ? std::optional<std::uint8_t>(std::uint8_t(valor)) : std::nullopt;
}

std::optional<QDateTime> leerReloj(const QString& texto)
{
    static const char forma[] = "0000-00-00 00:00:00";
    if (texto.size() != int(sizeof forma) - 1)
        return std::nullopt;
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (forma[i] == '0' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(forma[i]))
            return std::nullopt;
    }
    const auto numero = [&texto](int desde, int largo) { return texto.mid(desde, largo).toInt(); };
    // Date and time apart, so that no time zone's gap or repeat can touch the device's time.
    const QDate fecha(numero(0, 4), numero(5, 2), numero(8, 2));
    const QTime hora(numero(11, 2), numero(14, 2), numero(17, 2));
    if (!fecha.isValid() || !hora.isValid())
        return std::nullopt;
    return QDateTime(fecha, hora, Qt::UTC);
}

} // namespace corvan::download
