// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formatos.h"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <charconv>

namespace corvan::shell {

namespace {

// Fixed, so that no locale's data ("sept.", "mar.") changes what a cellar reads.
constexpr std::array<const char*, 12> kMeses = {
    "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};

} // namespace

QString textoFechaHora(const QDateTime& momento)
{
    if (!momento.isValid())
        return {};
    const QDate fecha = momento.date();
    const QTime hora = momento.time();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMeses[std::size_t(fecha.month() - 1)]))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'))
        .arg(hora.hour(), 2, 10, QLatin1Char('0'))
        .arg(hora.minute(), 2, 10, QLatin1Char('0'))
        .arg(hora.second(), 2, 10, QLatin1Char('0'));
}

QString textoDosis(float gramos)
{
    // std::to_chars without a precision gives the shortest text that round-trips, in the
    // "C" locale's form.
    char texto[32];
    const auto fin = std::to_chars(texto, texto + sizeof texto, gramos).ptr;
    return QString::fromLatin1(texto, int(fin - texto));
}

QString textoAplicaciones(std::int64_t aplicaciones)
{
    if (aplicaciones == 0)
        return QStringLiteral("Ninguna aplicación");
    if (aplicaciones == 1)
        return QStringLiteral("1 aplicación");
    const QLocale espanol(QLocale::Spanish, QLocale::Spain);
    return QStringLiteral("%1 aplicaciones").arg(espanol.toString(qlonglong(aplicaciones)));
}

QString textoPcUsuario(const QString& pc, const QString& usuario)
{
    const QString kNinguno = QStringLiteral("—");
    if (pc.isEmpty() && usuario.isEmpty())
        return kNinguno;
    return (pc.isEmpty() ? kNinguno : pc) + QLatin1Char('/') + (usuario.isEmpty() ? kNinguno : usuario);
}

QString textoDescarga(const QDateTime& fecha, const QString& equipo, std::int64_t aplicaciones, const QString& pc,
                      const QString& usuario)
{
    return QStringLiteral("%1 · equipo %2 · %3 · %4")
        .arg(textoFechaHora(fecha), equipo, textoAplicaciones(aplicaciones).toLower(), textoPcUsuario(pc, usuario));
}

} // namespace corvan::shell
