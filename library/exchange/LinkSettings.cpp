// SPDX-License-Identifier: LGPL-2.1-or-later
#include "exchange/LinkSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace corvan::settings {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QSettings writes through a save file that keeps the permissions of the file it replaces,
// so creating the file owner-only once is enough for every later write.
void keepOwnerOnly(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;   // created meanwhile, or not creatable: QSettings reports that itself
        file.close();
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther
                        | QFileDevice::ExeOther;
    if (file.permissions() & others)
        file.setPermissions(kOwnerOnly);
}

} // namespace

std::unique_ptr<QSettings> corvanSettings()
{
    // Named by path: QSettings' own naming gives an INI-format file the extension ".ini".
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Corvan/Corvan.conf");
    keepOwnerOnly(path);
    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    return s;
}

bool isAutoPort(const QString& port)
{
    return port.compare(QLatin1String(kAutoPort), Qt::CaseInsensitive) == 0;
}

QString portSetting()
{
    const QString port = corvanSettings()->value(QLatin1String(kPortKey)).toString().trimmed();
    return port.isEmpty() ? QString::fromLatin1(kAutoPort) : port;
}

void traceSettings(bool& trace, QString& file)
{
    trace = false;
    file.clear();
    // Read only: a link that never needs the settings file (the in-process one) must not
    // create it.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Corvan/Corvan.conf");
    if (!QFileInfo::exists(path))
        return;
    const QSettings s(path, QSettings::IniFormat);
    trace = s.value(QLatin1String(kTraceKey), false).toBool();
    if (trace)
        file = s.value(QLatin1String(kTraceFileKey)).toString().trimmed();
}

bool traceSetting()
{
    return corvanSettings()->value(QLatin1String(kTraceKey), false).toBool();
}

} // namespace corvan::settings

namespace corvan {

QString settingsFile()
{
    return settings::corvanSettings()->fileName();
}

} // namespace corvan
