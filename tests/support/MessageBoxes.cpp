// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageBoxes.h"

#include "Pictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTest>

namespace corvan::testing {

MessageBoxes::MessageBoxes(QMessageBox::StandardButton answer) : answer_(answer)
{
    // Polling works even while a box blocks its caller in exec(), because that nested event loop
    // still delivers timer events to look().
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &MessageBoxes::look);
    timer_.start();
}

QStringList MessageBoxes::texts() const
{
    QStringList out;
    for (const SeenBox& box : seen_)
        out << box.text;
    return out;
}

bool MessageBoxes::anyOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    }
    return false;
}

bool MessageBoxes::eventFilter(QObject* watched, QEvent* event)
{
    // A box shown again (the same object run twice) is a new question.
    if (event->type() == QEvent::Hide)
        answered_.removeIf([watched](const QPointer<QObject>& box) { return box.data() == watched; });
    return QObject::eventFilter(watched, event);
}

void MessageBoxes::look()
{
    // Answering runs the program's code, which may close or delete other windows.
    QList<QPointer<QMessageBox>> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            boxes << box;
    }
    answered_.removeAll(nullptr);
    for (const QPointer<QMessageBox>& box : std::as_const(boxes)) {
        if (!box || !box->isVisible() || answered_.contains(QPointer<QObject>(box.data())))
            continue;
        // Marked before it is answered: the answer may run an event loop in which the timer calls
        // look() again, and the same box would then be recorded twice.
        answered_ << QPointer<QObject>(box.data());
        box->installEventFilter(this);
        answer(*box);
    }
}

void MessageBoxes::answer(QMessageBox& box)
{
    // Recorded first, because the click may delete the box. The count after this append numbers
    // the picture, so the first box gets 1.
    seen_.append({box.icon(), box.windowTitle(), box.text(), box.standardButtons()});
    if (!picturePrefix_.isEmpty()) {
        savePicture(box, QStringLiteral("%1-%2-%3")
                             .arg(picturePrefix_, QLatin1String(QTest::currentTestFunction()))
                             .arg(seen_.size()));
    }
    if (onBox)
        onBox(box, seen_.constLast());
    // Tries the chosen button, then a sole other button, and otherwise rejects. With Ok chosen, a
    // box with only Close gets Close, while one with Yes and No is rejected. Nothing touches the
    // box after that, as it may be gone.
    QAbstractButton* button = box.button(answer_);
    if (!button && box.buttons().size() == 1)
        button = box.buttons().first();
    if (button)
        button->click();
    else
        box.reject();
}

} // namespace corvan::testing
