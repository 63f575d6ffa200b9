// SPDX-License-Identifier: GPL-3.0-or-later
// Answers, from the test, the message boxes the program opens, the way a user would, and keeps
// what each box said so the test can check it.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace corvan::testing {

struct SeenBox
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// While it lives, every message box that comes up is recorded once and answered with the chosen
// button; a box without that button is answered with its only button, and one with several
// other buttons is rejected with none of them pressed.
class MessageBoxes : public QObject
{
public:
    explicit MessageBoxes(QMessageBox::StandardButton answer = QMessageBox::Ok);

    // The button for the boxes that come up from now on.
    void answerWith(QMessageBox::StandardButton answer) { answer_ = answer; }
    // Also saves a picture of each box, as PREFIX-<test function>-<n>.png (see Pictures.h).
    void pictureEach(const QString& prefix) { picturePrefix_ = prefix; }
    // Runs for each box once it is recorded, while it still shows, before it is answered.
    std::function<void(QMessageBox&, const SeenBox&)> onBox;

    const QList<SeenBox>& seen() const { return seen_; }
    QStringList texts() const;
    void forget() { seen_.clear(); }

    // Whether any message box shows now.
    static bool anyOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void look();
    void answer(QMessageBox& box);

    QMessageBox::StandardButton answer_;
    // The boxes answered in their current showing: one that does not hide when answered (its
    // button disabled, or a slot that opens another box first) is not recorded again. Held as
    // QObjects: a box's last hide comes from ~QDialog, when it is no longer a QMessageBox.
    QList<QPointer<QObject>> answered_;
    QString picturePrefix_;
    QList<SeenBox> seen_;
    QTimer timer_;
};

} // namespace corvan::testing
