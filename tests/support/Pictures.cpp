// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace corvan::testing {

// Names PNG files and grabs widgets into them; the environment is read at each call, so a test can
// change the folder between two pictures.
QString picturePath(const QString& name)
{
    const QString folder = qEnvironmentVariableIsSet("CORVAN_CAPTURAS")
                               ? qEnvironmentVariable("CORVAN_CAPTURAS")
                               : QDir::currentPath();
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

QString savePicture(QWidget& widget, const QString& name)
{
    const QString path = picturePath(name);
    // mkpath also succeeds when the folder is already there; it fails when a plain file stands in
    // its place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    return widget.grab().save(path) ? path : QString();
}

} // namespace corvan::testing
