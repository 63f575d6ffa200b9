// SPDX-License-Identifier: GPL-3.0-or-later
#include "clave/AlmacenClave.h"

#include "clave/Llavero.h"
#include "db/Schema.h"
#include "ajustes/Ajustes.h"

#include <corvan/CorvanComm.h>

#include <QSettings>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvan::clave {

namespace {

std::unique_ptr<QSettings> archivoAjustes()
{
    return std::make_unique<QSettings>(corvan::settingsFile(), QSettings::IniFormat);
}

QString claveAjuste(Ranura ranura)
{
    return QString::fromLatin1(ranura == Ranura::Actual ? ajustes::kClave : kClavePendiente);
}

// The keyring's entry names.
QString entradaLlavero(Ranura ranura)
{
    return ranura == Ranura::Actual ? QStringLiteral("clave-base-datos")
                                    : QStringLiteral("clave-base-datos-pendiente");
}

QString sinLlavero(const QString& motivo)
{
    return QStringLiteral("No se ha podido usar el llavero del escritorio, donde se guarda la clave de "
                          "la base de datos (BaseDatos/ClaveEn=llavero): %1. Abra la sesión del "
                          "escritorio y desbloquee su llavero.")
        .arg(motivo);
}

bool escribirAjustes(const std::function<void(QSettings&)>& cambio, QString& problema)
{
    const auto ajustes = archivoAjustes();
    cambio(*ajustes);
    ajustes->sync();
    if (ajustes->status() == QSettings::NoError)
        return true;
    problema = QStringLiteral("No se ha podido escribir el archivo de ajustes %1.").arg(ajustes->fileName());
    return false;
}

Lectura leerAjustes(Ranura ranura)
{
    Lectura l;
    l.leida = true;
    l.clave = ranura == Ranura::Actual ? ajustes::claveBaseDatos()
                                       : archivoAjustes()->value(claveAjuste(ranura)).toString();
    return l;
}

Lectura leerLlavero(Ranura ranura)
{
    Lectura l;
    QString problema;
    switch (llavero().leer(entradaLlavero(ranura), l.clave, problema)) {
    case Llavero::Estado::Hecho:
        l.leida = true;
        break;
    case Llavero::Estado::NoEsta:
        l.clave.clear();
        l.leida = ranura == Ranura::Pendiente;
        if (!l.leida)
            l.problema = sinLlavero(QStringLiteral("el llavero no guarda la clave de Corvan"));
        break;
    case Llavero::Estado::Inaccesible:
        l.clave.clear();
        l.problema = sinLlavero(problema);
        break;
    }
    return l;
}

Lectura leerEn(Lugar lugar, Ranura ranura)
{
    return lugar == Lugar::Llavero ? leerLlavero(ranura) : leerAjustes(ranura);
}

bool guardarEn(Lugar lugar, Ranura ranura, const QString& clave, QString& problema)
{
    if (lugar == Lugar::Ajustes)
        return escribirAjustes([&](QSettings& a) { a.setValue(claveAjuste(ranura), clave); }, problema);
    QString motivo;
    if (llavero().guardar(entradaLlavero(ranura), clave, motivo) == Llavero::Estado::Hecho)
        return true;
    problema = sinLlavero(motivo);
    return false;
}

bool borrarEn(Lugar lugar, Ranura ranura, QString& problema)
{
    if (lugar == Lugar::Ajustes)
        return escribirAjustes([&](QSettings& a) { a.remove(claveAjuste(ranura)); }, problema);
    QString motivo;
    if (llavero().borrar(entradaLlavero(ranura), motivo) == Llavero::Estado::Hecho)
        return true;
    problema = sinLlavero(motivo);
    return false;
}

} // namespace

QString nombreLugar(Lugar lugar)
{
    return lugar == Lugar::Llavero ? QStringLiteral("llavero") : QStringLiteral("ajustes");
}

Lugar lugarClave()
{
    const QString valor = archivoAjustes()->value(QLatin1String(kClaveEn)).toString().trimmed();
    return valor.compare(nombreLugar(Lugar::Llavero), Qt::CaseInsensitive) == 0 ? Lugar::Llavero
                                                                                : Lugar::Ajustes;
}

Lectura leerClave(Ranura ranura)
{
    return leerEn(lugarClave(), ranura);
}

bool guardarClave(Ranura ranura, const QString& clave, QString& problema)
{
    return guardarEn(lugarClave(), ranura, clave, problema);
}

bool borrarClave(Ranura ranura, QString& problema)
{
    return borrarEn(lugarClave(), ranura, problema);
}

bool moverClaves(Lugar destino, QString& problema)
{
    const Lugar origen = lugarClave();
    if (origen == destino)
        return true;
    const Lectura actual = leerEn(origen, Ranura::Actual);
    const Lectura pendiente = leerEn(origen, Ranura::Pendiente);
    if (!actual.leida || !pendiente.leida) {
        problema = actual.leida ? pendiente.problema : actual.problema;
        return false;
    }
    if (!guardarEn(destino, Ranura::Actual, actual.clave, problema))
        return false;
    if (pendiente.clave.isEmpty() ? !borrarEn(destino, Ranura::Pendiente, problema)
                                  : !guardarEn(destino, Ranura::Pendiente, pendiente.clave, problema))
        return false;
    if (!escribirAjustes([&](QSettings& a) { a.setValue(QLatin1String(kClaveEn), nombreLugar(destino)); }, problema))
        return false;
    // The place the setting now names holds both keys: what is left in the old one only goes.
    QString sinBorrar;
    const bool borradas = borrarEn(origen, Ranura::Pendiente, sinBorrar) && borrarEn(origen, Ranura::Actual, sinBorrar);
    if (!borradas)
        problema = sinBorrar;
    return borradas;
}

bool usaClaveDeFabrica()
{
    const Lectura actual = leerClave(Ranura::Actual);
    return actual.leida && mismaClave(actual.clave, QString::fromLatin1(db::kDefaultKey));
}

QString problemaClaveNueva(const QString& nueva, const QString& repetida)
{
    if (nueva.size() < kLongitudMinima)
        return QStringLiteral("La clave nueva debe tener al menos %1 caracteres.").arg(kLongitudMinima);
    if (nueva != repetida)
        return QStringLiteral("Las dos copias de la clave nueva no coinciden.");
    return {};
}

bool mismaClave(const QString& una, const QString& otra)
{
    const QByteArray a = una.toUtf8();
    const QByteArray b = otra.toUtf8();
    if (a.size() != b.size())
        return false;
    unsigned diferencia = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diferencia |= unsigned(std::uint8_t(a[i] ^ b[i]));
    return diferencia == 0;
}

} // namespace corvan::clave
