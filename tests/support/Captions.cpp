// SPDX-License-Identifier: GPL-3.0-or-later
#include "Captions.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QWidget>

namespace corvan::testing {

QString withoutMnemonic(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

QChar mnemonicOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return caption.at(i + 1).toLower();
        ++i;
    }
    return {};
}

QList<Accelerated> reachableCaptions(QWidget& window)
{
    QList<Accelerated> out;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        // The scroll and close buttons of a tab bar are the bar's own, with no caption.
        if (b->isVisibleTo(&window) && b->isEnabled() && !qobject_cast<QTabBar*>(b->parentWidget()))
            out.append({b->objectName(), b->text()});
    }
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        if (!bar->isVisibleTo(&window))
            continue;
        for (int t = 0; t < bar->count(); ++t)
            out.append({bar->objectName() + QStringLiteral("[%1]").arg(t), bar->tabText(t)});
    }
    return out;
}

} // namespace corvan::testing
