// SPDX-License-Identifier: GPL-3.0-or-later
// The widget tests' helpers: which button a box gets, what is kept of it, a box shown again,
// and where the pictures go.
#include "Captions.h"
#include "MessageBoxes.h"
#include "Pictures.h"
#include "WidgetTestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

using corvan::testing::MessageBoxes;
using corvan::testing::SeenBox;

class TestSupportWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs answerGiven once for each row: the buttons offered, the answer asked for and
    // the button expected to be clicked.
    void answerGiven_data()
    {
        QTest::addColumn<QMessageBox::StandardButtons>("buttons");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QMessageBox::StandardButton>("clicked");
        QTest::newRow("the chosen button")
            << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No)
            << QMessageBox::No << QMessageBox::No;
        QTest::newRow("the chosen button among three")
            << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
            << QMessageBox::Yes << QMessageBox::Yes;
        QTest::newRow("no such button: the only one")
            << QMessageBox::StandardButtons(QMessageBox::Ok) << QMessageBox::Yes
            << QMessageBox::Ok;
        // With two buttons and neither of them the answer, no choice is made for the test, yet the
        // box must still end, or exec in answerGiven would not return.
        QTest::newRow("no such button among several: none clicked")
            << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No)
            << QMessageBox::Ok << QMessageBox::NoButton;
    }
    void answerGiven()
    {
        QFETCH(QMessageBox::StandardButtons, buttons);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QMessageBox::StandardButton, clicked);
        MessageBoxes boxes(answer);
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Título"), QStringLiteral("Texto"),
                        buttons);
        box.exec();
        // clickedButton is null when nothing was clicked, and standardButton turns that into
        // NoButton, which the last row expects.
        QCOMPARE(box.standardButton(box.clickedButton()), clicked);
        QCOMPARE(boxes.seen().size(), 1);
        const SeenBox& seen = boxes.seen().first();
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.title, QStringLiteral("Título"));
        QCOMPARE(seen.text, QStringLiteral("Texto"));
        QCOMPARE(seen.buttons, buttons);
    }

    // One object serves several boxes: the answer can change between them, and forgetting empties
    // the list without ending the watch.
    void changedAnswerAndForgetting()
    {
        MessageBoxes boxes(QMessageBox::Yes);
        QCOMPARE(QMessageBox::question(nullptr, QString(), QStringLiteral("uno")), QMessageBox::Yes);
        boxes.answerWith(QMessageBox::No);
        QCOMPARE(QMessageBox::question(nullptr, QString(), QStringLiteral("dos")), QMessageBox::No);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
        boxes.forget();
        QVERIFY(boxes.seen().isEmpty());
        // This box offers only Ok, so it ends whichever answer is set, as in the row with the only
        // button.
        QMessageBox::information(nullptr, QString(), QStringLiteral("tres"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("tres")});
    }

    // One box object shown twice is seen and answered twice, not left waiting the second time.
    void sameBoxShownAgain()
    {
        MessageBoxes boxes;
        QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("otra vez"),
                        QMessageBox::Ok);
        QCOMPARE(box.exec(), int(QMessageBox::Ok));
        QCOMPARE(box.exec(), int(QMessageBox::Ok));
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("otra vez"), QStringLiteral("otra vez")}));
    }

    // A box that does not go when answered is kept once, however many looks see it.
    void boxThatStaysIsKeptOnce()
    {
        MessageBoxes boxes;
        QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("sigue"),
                        QMessageBox::Ok);
        // A disabled button ignores clicks, which keeps the box open after it is answered.
        box.button(QMessageBox::Ok)->setEnabled(false);
        // Shown with show because exec would not return for a box that stays.
        box.show();
        // Runs the event loop long enough for the open box to be looked at more than once.
        QTest::qWait(150);
        QVERIFY(box.isVisible());
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("sigue")});
    }

    // The hook has to run before the click, while the box is visible and has no clicked button;
    // that is what lets a hook inspect or picture it.
    void hookSeesTheBoxStillShowing()
    {
        MessageBoxes boxes;
        bool showing = false;
        QString text;
        boxes.onBox = [&](QMessageBox& box, const SeenBox& seen) {
            showing = box.isVisible() && !box.clickedButton();
            text = seen.text;
        };
        QMessageBox::information(nullptr, QString(), QStringLiteral("aviso"));
        QVERIFY(showing);
        QCOMPARE(text, QStringLiteral("aviso"));
    }

    void picturesGoToTheNamedFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two levels that do not exist yet, so saving must make both.
        const QString folder = dir.filePath(QStringLiteral("nueva/carpeta"));
        qputenv("CORVAN_CAPTURAS", folder.toLocal8Bit());
        QLabel label(QStringLiteral("Corvan"));
        label.resize(120, 40);
        const QString path = corvan::testing::savePicture(label, QStringLiteral("etiqueta"));
        QCOMPARE(path, QDir(folder).filePath(QStringLiteral("etiqueta.png")));
        // The grab has the widget's size at a device pixel ratio of 1; a scaled screen would give
        // more pixels.
        QCOMPARE(QImage(path).size(), QSize(120, 40));

        MessageBoxes boxes;
        boxes.pictureEach(QStringLiteral("caja"));
        QMessageBox::information(nullptr, QString(), QStringLiteral("con foto"));
        // The name is made of the prefix, the running test function and a number, so renaming this
        // function means changing the name here.
        QVERIFY(QFileInfo::exists(
            QDir(folder).filePath(QStringLiteral("caja-picturesGoToTheNamedFolder-1.png"))));
        // The folder goes away with dir, so later tests must not be sent to it.
        qunsetenv("CORVAN_CAPTURAS");
    }

    void picturesOtherwiseGoToTheWorkingFolder()
    {
        // The variable may have been set for the whole run from outside, so it is cleared before
        // the default is checked.
        qunsetenv("CORVAN_CAPTURAS");
        QCOMPARE(corvan::testing::picturePath(QStringLiteral("x")),
                 QDir::current().filePath(QStringLiteral("x.png")));
    }

    void unwritablePictureGivesNoPath()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A file where the folder should be.
        const QString blocked = dir.filePath(QStringLiteral("archivo"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("CORVAN_CAPTURAS", blocked.toLocal8Bit());
        QLabel label(QStringLiteral("Corvan"));
        // A plain file blocks the folder even for root, so this needs no permissions and no change
        // of user. savePicture gives up at mkpath, before it grabs the widget.
        QCOMPARE(corvan::testing::savePicture(label, QStringLiteral("etiqueta")), QString());
        qunsetenv("CORVAN_CAPTURAS");
    }

    void captionsReadWithoutTheirMark_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("key");
        QTest::newRow("first letter") << "&Grabar Corvan" << "Grabar Corvan" << "g";
        QTest::newRow("inner letter") << "Ce&rrar" << "Cerrar" << "r";
        QTest::newRow("accented letter") << "&Último" << "Último" << "ú";
        QTest::newRow("a sign") << "&>>" << ">>" << ">";
        QTest::newRow("a doubled ampersand is an ampersand") << "Lotes && &Barricas" << "Lotes & Barricas" << "b";
        QTest::newRow("no mark") << "Cerrar" << "Cerrar" << "";
        QTest::newRow("a mark at the end marks nothing") << "Cerrar&" << "Cerrar&" << "";
    }
    void captionsReadWithoutTheirMark()
    {
        QFETCH(QString, caption);
        QFETCH(QString, read);
        QFETCH(QString, key);
        QCOMPARE(corvan::testing::withoutMnemonic(caption), read);
        const QChar tecla = corvan::testing::mnemonicOf(caption);
        QCOMPARE(tecla.isNull() ? QString() : QString(tecla), key);
    }

    void reachableCaptionsLeaveHiddenPagesAndDisabledButtonsOut()
    {
        QWidget window;
        auto* shown = new QPushButton(QStringLiteral("&Uno"), &window);
        shown->setObjectName(QStringLiteral("shown"));
        auto* off = new QPushButton(QStringLiteral("&Dos"), &window);
        off->setEnabled(false);
        auto* tabs = new QTabWidget(&window);
        tabs->setObjectName(QStringLiteral("tabs"));
        auto* first = new QPushButton(QStringLiteral("&Tres"));
        first->setObjectName(QStringLiteral("first"));
        tabs->addTab(first, QStringLiteral("&Primera"));
        tabs->addTab(new QPushButton(QStringLiteral("&Cuatro")), QStringLiteral("&Segunda"));
        QStringList seen;
        for (const auto& a : corvan::testing::reachableCaptions(window))
            seen << a.caption;
        seen.sort();
        QCOMPARE(seen, (QStringList{"&Primera", "&Segunda", "&Tres", "&Uno"}));
    }
};

// Supplies main. The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
CORVAN_WIDGET_TEST_MAIN(TestSupportWidgets)
#include "tst_support_widgets.moc"
