// SPDX-License-Identifier: GPL-3.0-or-later
#include "LlaveroPrueba.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvan::testing {

namespace {

bool g_cerrado = false;

const QString kCerrado = QStringLiteral("The keyring is locked");

} // namespace

LlaveroPrueba::LlaveroPrueba(QString carpeta)
    : m_carpeta(std::move(carpeta))
{
    QDir().mkpath(m_carpeta);
}

void LlaveroPrueba::cerrar(bool cerrado)
{
    g_cerrado = cerrado;
}

QString LlaveroPrueba::contenido(const QString& carpeta, const QString& entrada)
{
    QFile f(carpeta + QLatin1Char('/') + entrada);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

clave::Llavero::Estado LlaveroPrueba::leer(const QString& entrada, QString& secreto, QString& problema)
{
    if (g_cerrado) {
        problema = kCerrado;
        return Estado::Inaccesible;
    }
    QFile f(m_carpeta + QLatin1Char('/') + entrada);
    if (!f.open(QIODevice::ReadOnly))
        return Estado::NoEsta;
    secreto = QString::fromUtf8(f.readAll());
    return Estado::Hecho;
}

clave::Llavero::Estado LlaveroPrueba::guardar(const QString& entrada, const QString& secreto, QString& problema)
{
    if (g_cerrado) {
        problema = kCerrado;
        return Estado::Inaccesible;
    }
    QSaveFile f(m_carpeta + QLatin1Char('/') + entrada);
    if (!f.open(QIODevice::WriteOnly) || f.write(secreto.toUtf8()) < 0 || !f.commit()) {
        problema = f.errorString();
        return Estado::Inaccesible;
    }
    return Estado::Hecho;
}

clave::Llavero::Estado LlaveroPrueba::borrar(const QString& entrada, QString& problema)
{
    if (g_cerrado) {
        problema = kCerrado;
        return Estado::Inaccesible;
    }
    QFile::remove(m_carpeta + QLatin1Char('/') + entrada);
    return Estado::Hecho;
}

void usarLlaveroPrueba(const QString& carpeta)
{
    clave::ponerLlavero(std::make_unique<LlaveroPrueba>(carpeta));
}

} // namespace corvan::testing
