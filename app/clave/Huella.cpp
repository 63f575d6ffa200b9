// SPDX-License-Identifier: GPL-3.0-or-later
#include "clave/Huella.h"

#include <corvan/CorvanComm.h>

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>

namespace corvan::clave {

namespace {

constexpr int kBytesSal = 16;
constexpr int kBytesHuella = 32;

QByteArray salInstalacion()
{
    QSettings ajustes(corvan::settingsFile(), QSettings::IniFormat);
    QByteArray sal = QByteArray::fromHex(ajustes.value(QLatin1String(kSalHuella)).toByteArray());
    if (sal.size() == kBytesSal)
        return sal;
    sal.resize(kBytesSal);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(sal.data()), kBytesSal / 4);
    ajustes.setValue(QLatin1String(kSalHuella), QString::fromLatin1(sal.toHex()));
    ajustes.sync();
    return ajustes.status() == QSettings::NoError ? sal : QByteArray();
}

} // namespace

QString huellaClave(const QString& clave)
{
    const QByteArray sal = salInstalacion();
    if (sal.isEmpty())
        return {};
    QByteArray secreto = clave.toUtf8();
    const QByteArray huella = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, secreto, sal,
                                                                 kIteraciones, kBytesHuella);
    secreto.fill('\0');
    return QString::fromLatin1(huella.toHex());
}

} // namespace corvan::clave
