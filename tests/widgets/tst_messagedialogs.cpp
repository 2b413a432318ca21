/*
 * Tests the application's message, choice, name-prompt, progress and picture dialogs by driving
 * them as a user would. Buttons found by object name are clicked, keys go to the focused widget,
 * and layouts are checked in pixels. Blocking calls such as ShowMessage or AskChoice get a
 * callback through OnNextModal, which inspects and dismisses the dialog from inside its loop; the
 * test then checks the return value. For the whole run, a handler for file URLs takes the place of
 * the desktop file browser and records each folder the code asks to open into m_opened, which init
 * empties before each test.
 */
#include "tests/support/Clicks.h"
#include "tests/widgets/ModalDriver.h"
#include "widgets/CChoiceDialog.h"
#include "widgets/CImageButton.h"
#include "widgets/CInputDialog.h"
#include "widgets/CProgressDialog.h"
#include "widgets/CommDialog.h"
#include "widgets/GerneralDialog.h"
#include "widgets/Messages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using ModalDriver::OnNextModal;

namespace {

// Buttons are found by object name: btnok, btncancel, btnclose, or the choice's own text in choice
// dialogs.
CImageButton* Button(QWidget* dialog, const char* name)
{
    return dialog->findChild<CImageButton*>(QLatin1String(name));
}

// The message text sits in the child QLabel whose object name is "label".
QLabel* Label(QWidget* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("label"));
}

// What a user does to end a dialog, by the button's object name, or a key:
// "escape", "return", "space" or "enter" (the keypad's), pressed where the
// keyboard focus is.
void Dismiss(QWidget* dialog, const QString& how)
{
    // Keypad Enter is sent with KeypadModifier, as a real keypad sends it, so it is told apart
    // from Return.
    const QHash<QString, QPair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {QStringLiteral("escape"), {Qt::Key_Escape, Qt::NoModifier}},
        {QStringLiteral("return"), {Qt::Key_Return, Qt::NoModifier}},
        {QStringLiteral("space"), {Qt::Key_Space, Qt::NoModifier}},
        {QStringLiteral("enter"), {Qt::Key_Enter, Qt::KeypadModifier}}};
    if (keys.contains(how)) {
        // Keys go to the focused child, as a real keyboard's would, so default buttons and line
        // edits take part; a dialog with no focus widget gets the key itself.
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, keys[how].first, keys[how].second);
        return;
    }
    // Any other value of `how` is taken as a button's object name; the failure message repeats it.
    QVERIFY2(TestClicks::Click(Button(dialog, qPrintable(how))), qPrintable(how));
}

// Press and release over a control even when it is disabled, as a user's
// mouse would; the toolkit must be what keeps a disabled button from clicking.
void ForceClick(QWidget* button)
{
    const QPoint local(button->width() / 2, button->height() / 2);
    const QPoint global = button->mapToGlobal(local);
    // The cursor is moved there too, so the hover state agrees with the events that follow.
    QCursor::setPos(global);
    // The enter event comes first, so the button sees the hover before the press.
    QEnterEvent enter(local, local, global);
    QApplication::sendEvent(button, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // The release reports no buttons held, because the left button has just come up.
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
}

} // namespace

class TestMessageDialogs : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the file browser: folders are "opened" into this list.
    void RecordUrl(const QUrl& url) { m_opened.append(url); }

private:
    // Each URL handed to QDesktopServices with the file scheme, in the order it was asked for.
    QList<QUrl> m_opened;

private slots:
    void initTestCase()
    {
        // RecordUrl is named as a string, so it must stay a public slot taking a const QUrl&.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "RecordUrl");
    }

    // Removed at the end, so that the handler does not outlive this object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void init() { m_opened.clear(); }

    void showMessageWrapsAndOffersOnlyOk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ok") << QStringLiteral("btnok");
        QTest::newRow("close") << QStringLiteral("btnclose");
        QTest::newRow("escape") << QStringLiteral("escape");
        // OK is the default button.
        QTest::newRow("return") << QStringLiteral("return");
        QTest::newRow("space") << QStringLiteral("space");
        QTest::newRow("keypad enter") << QStringLiteral("enter");
    }

    void showMessageWrapsAndOffersOnlyOk()
    {
        QFETCH(QString, how);
        const QString text = QStringLiteral(
            "The image could not be written to the selected USB stick because the stick was "
            "removed while the files were being copied. Insert it again and retry.");
        // If no modal dialog appears, the callback never runs and ShowMessage just returns; seen
        // catches that.
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            seen = true;
            QVERIFY(qobject_cast<CommDialog*>(dialog));
            QLabel* label = Label(dialog);
            QCOMPARE(label->text(), text);
            QVERIFY(label->wordWrap());
            // The long text takes three lines, and the label holds them above the buttons.
            QVERIFY(label->heightForWidth(label->width()) > 2 * label->fontMetrics().lineSpacing());
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            // Comparing the label's bottom edge with OK's top means the text never covers the
            // buttons.
            QVERIFY(label->geometry().bottom() < Button(dialog, "btnok")->y());
            QVERIFY(!Button(dialog, "btncancel")->isVisible());
            QVERIFY(Button(dialog, "btnclose")->isVisible());
            // OK keeps a fixed layout position even though Cancel is hidden.
            QCOMPARE(Button(dialog, "btnok")->pos(), QPoint(165, 140));
            Dismiss(dialog, how);
        });
        ShowMessage(text);
        QVERIFY(seen);
    }

    void folderMessageOpensFolderAndStaysOpen()
    {
        // The space in the path checks that the URL is built from a local path.
        const QString folder = QStringLiteral("/tmp/out put");
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            seen = true;
            QLabel* label = Label(dialog);
            // A success may name what was kept or skipped: it wraps too.
            QVERIFY(label->wordWrap());
            QCOMPARE(label->text(), QStringLiteral("Extract files successfully."));
            // In a folder message btncancel serves as the open-folder button, as its image shows.
            CImageButton* open = Button(dialog, "btncancel");
            QCOMPARE(open->Image(1), QStringLiteral(":/nwu/Open-Folder1"));
            // Clicking twice opens the folder twice and the dialog stays up, so two equal URLs are
            // recorded.
            for (int press = 1; press <= 2; ++press) {
                QVERIFY(TestClicks::Click(open));
                QCOMPARE(m_opened.size(), press);
                QVERIFY(dialog->isVisible());
            }
            QVERIFY(TestClicks::Click(Button(dialog, "btnok")));
        });
        ShowFolderMessage(QStringLiteral("Extract files successfully."), folder);
        QVERIFY(seen);
        QCOMPARE(m_opened, QList<QUrl>({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
    }

    // A text longer than the band between the title and the buttons scrolls
    // there: no line is cut off at the top or the bottom.
    void longMessageScrolls_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("message") << false;
        QTest::newRow("folder message") << true;
    }

    void longMessageScrolls()
    {
        QFETCH(bool, folder);
        QStringList lines{QStringLiteral("Extracting files failed: /tmp/out is not writable.")};
        // Thirteen lines in all, more than the band can hold, so the scroll area must get a range.
        for (int i = 0; i < 12; ++i)
            lines << QStringLiteral("Line %1 of a long report about what happened.").arg(i);
        const QString text = lines.join(QLatin1Char('\n'));
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            seen = true;
            QLabel* label = Label(dialog);
            QCOMPARE(label->text(), text);
            auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("labelscroll"));
            QVERIFY(scroll);
            QCOMPARE(scroll->widget(), label);
            // Every line is in the label; the area sits between title and buttons.
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(scroll->geometry().top() >= 40);
            QVERIFY(scroll->geometry().bottom() < Button(dialog, "btnok")->y());
            // A positive maximum means the label is taller than the area, so the area really
            // scrolls.
            QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
            // The screenshot is written into the build folder that the build passes in as a macro.
            const QString shot = QStringLiteral(ORVANE_BUILD_DIR "/long-message.png");
            QVERIFY(dialog->grab().save(shot));
            Dismiss(dialog, QStringLiteral("btnok"));
        });
        if (folder)
            ShowFolderMessage(text, QStringLiteral("/tmp/out"));
        else
            ShowMessage(text);
        QVERIFY(seen);
    }

    // Replace all, skip existing or cancel: the index of the button, -1
    // when the dialog is closed; Return picks nothing.
    void choiceDialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("chosen");
        QTest::newRow("first") << QStringLiteral("Replace-All") << 0;
        QTest::newRow("second") << QStringLiteral("Skip-Existing") << 1;
        QTest::newRow("third") << QStringLiteral("Cancel") << 2;
        QTest::newRow("close") << QStringLiteral("btnclose") << -1;
        QTest::newRow("escape") << QStringLiteral("escape") << -1;
    }

    void choiceDialog()
    {
        QFETCH(QString, how);
        const QStringList choices{"Replace-All", "Skip-Existing", "Cancel"};
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            seen = true;
            QVERIFY(qobject_cast<CChoiceDialog*>(dialog));
            QVERIFY(!Button(dialog, "btnok")->isVisible());
            QVERIFY(!Button(dialog, "btncancel")->isVisible());
            // Right edge of the previous button; each button must start past it, so the buttons
            // sit in order from left to right without overlap.
            int right = 0;
            for (const QString& choice : choices) {
                CImageButton* button = Button(dialog, qPrintable(choice));
                QVERIFY(button && button->isVisible());
                // Each button's first state image is named after its choice.
                QCOMPARE(button->Image(1), QStringLiteral(":/nwu/") + choice + QLatin1Char('1'));
                QVERIFY(button->x() > right);
                right = button->geometry().right();
                QVERIFY(Label(dialog)->geometry().bottom() < button->y());
            }
            // The last button ends inside the dialog.
            QVERIFY(right < dialog->width());
            // Return must not pick a choice: the dialog stays up, and the dismissal that follows
            // decides the result.
            QTest::keyClick(dialog, Qt::Key_Return);
            QVERIFY(dialog->isVisible());
            // Only one row saves the screenshot.
            if (how == QLatin1String("Replace-All"))
                QVERIFY(dialog->grab().save(QStringLiteral(ORVANE_BUILD_DIR "/choice.png")));
            Dismiss(dialog, how);
        });
        const int chosen =
            AskChoice(QStringLiteral("2 entries are already in /tmp/out: readme.txt, "
                                     "boot/grub/grub.cfg.\nReplace them with the "
                                     "image's copies, or keep them and extract "
                                     "the rest?"),
                      choices);
        QVERIFY(seen);
        // QTEST compares the result with this row's "chosen" column.
        QTEST(chosen, "chosen");
    }

    void openFolderUrl_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrl>("url");
        QTest::newRow("unix folder")
            << "/home/me/iso out" << QUrl::fromLocalFile(QStringLiteral("/home/me/iso out"));
        QTest::newRow("backslashes")
            << "C:\\Users\\me" << QUrl(QStringLiteral("file:///C:/Users/me"));
        // '#' and '%' must be encoded as path characters, not read as a fragment or an escape.
        QTest::newRow("hash and percent")
            << "/tmp/C# 100%" << QUrl::fromLocalFile(QStringLiteral("/tmp/C# 100%"));
        QTest::newRow("missing folder is passed on")
            << "/no/such/dir" << QUrl::fromLocalFile(QStringLiteral("/no/such/dir"));
    }

    void openFolderUrl()
    {
        QFETCH(QString, path);
        QFETCH(QUrl, url);
        // OpenFolder reaches RecordUrl through QDesktopServices before it returns, so m_opened can
        // be checked right away.
        OpenFolder(path);
        QCOMPARE(m_opened, QList<QUrl>{url});
    }

    void askWithImageIsOneOnlyForOk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        // 1 only for OK and for the keys that press it; every other way out gives 0.
        QTest::newRow("ok") << QStringLiteral("btnok") << 1;
        QTest::newRow("cancel") << QStringLiteral("btncancel") << 0;
        QTest::newRow("close") << QStringLiteral("btnclose") << 0;
        QTest::newRow("escape") << QStringLiteral("escape") << 0;
        QTest::newRow("return presses ok") << QStringLiteral("return") << 1;
        QTest::newRow("space presses ok") << QStringLiteral("space") << 1;
    }

    void askWithImageIsOneOnlyForOk()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        OnNextModal([&](QWidget* dialog) {
            auto* comm = qobject_cast<CommDialog*>(dialog);
            QVERIFY(comm);
            QCOMPARE(comm->BackgroundImage(), QStringLiteral(":/nwu/format_usb"));
            QCOMPARE(comm->size(), QSize(420, 188));
            // The picture carries the message, so the label stays empty.
            QVERIFY(Label(dialog)->text().isEmpty());
            for (const char* name : {"btnok", "btncancel", "btnclose"})
                QVERIFY2(Button(dialog, name)->isVisible(), name);
            Dismiss(dialog, how);
        });
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/format_usb")), expected);
    }

    void askWithMissingPictureKeepsStandardBackground()
    {
        OnNextModal([](QWidget* dialog) {
            QCOMPARE(qobject_cast<CommDialog*>(dialog)->BackgroundImage(),
                     QStringLiteral(":/nwu/commdialogbg"));
            QVERIFY(TestClicks::Click(Button(dialog, "btnok")));
        });
        // ignoreMessage expects exactly this debug text: the test fails if it is not printed, and
        // it is kept out of the log.
        QTest::ignoreMessage(QtDebugMsg, "Can not load the image file  \":/nwu/no_such\"");
        // Even with the standard background, OK still gives 1.
        QCOMPARE(AskWithImage(QStringLiteral(":/nwu/no_such")), 1);
    }

    // Each row sets a range and then values in order; text is the percentage expected afterwards.
    void progressText_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 100 << QList<int>{0} << "0%";
        QTest::newRow("a quarter of 200") << 0 << 200 << QList<int>{50} << "25%";
        // 1 of 3 is 33.333…, shown with two decimals as 33.33%.
        QTest::newRow("a third") << 0 << 3 << QList<int>{1} << "33.33%";
        QTest::newRow("two decimals") << 0 << 10000 << QList<int>{3725} << "37.25%";
        // Whole percentages drop their decimals: 50%, not 50.00%.
        QTest::newRow("half") << 0 << 100 << QList<int>{50} << "50%";
        QTest::newRow("complete") << 0 << 7 << QList<int>{7} << "100%";
        // A range of zero width gives 0%.
        QTest::newRow("range of 0") << 0 << 0 << QList<int>{0} << "0%";
        // (150 - 100) / (300 - 100) = 25%.
        QTest::newRow("minimum above 0") << 100 << 300 << QList<int>{150} << "25%";
        // 150 lies outside 0..100, so the 40 set before it stays.
        QTest::newRow("value outside range keeps the last")
            << 0 << 100 << QList<int>{40, 150} << "40%";
        // The span, 4294967295, does not fit in an int; 0 is 2147483648 above the minimum, and
        // that ratio rounds to 50%.
        QTest::newRow("range spanning all ints")
            << std::numeric_limits<int>::min() << std::numeric_limits<int>::max() << QList<int>{0}
            << "50%";
    }

    void progressText()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(QList<int>, values);
        QFETCH(QString, text);
        // The percentage always uses a point, whatever the user's locale.
        const QLocale before;
        // German writes a decimal comma. The locale is set before the dialog is built and put back
        // before any comparison, so a failing QCOMPARE cannot leave it set for later tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        CProgressDialog dialog;
        dialog.SetRange(minimum, maximum);
        for (int value : values)
            dialog.SetValue(value);
        QLocale::setDefault(before);
        QCOMPARE(dialog.ProgressText(), text);
        // The bar's own format string carries the same text, so the bar shows it exactly.
        QCOMPARE(dialog.findChild<QProgressBar*>()->format(), text);
    }

    void progressIsComplete()
    {
        CProgressDialog dialog;
        dialog.SetRange(0, 10);
        // 9 of 10 is not complete; only reaching the maximum is.
        dialog.SetValue(9);
        QVERIFY(!dialog.IsComplete());
        dialog.SetValue(10);
        QVERIFY(dialog.IsComplete());
    }

    void progressShowsWithoutBlocking()
    {
        CProgressDialog dialog;
        dialog.SetText(QStringLiteral("Extracting files..."));
        dialog.show();
        // show() came back: no dialog loop, yet other windows are blocked.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        QVERIFY(!Button(&dialog, "btnok")->isVisible());
        QVERIFY(!Button(&dialog, "btnclose")->isVisible());
        QCOMPARE(Label(&dialog)->text(), QStringLiteral("Extracting files..."));
    }

    void progressStopHidesThenCancels()
    {
        CProgressDialog dialog;
        dialog.show();
        QList<bool> visibleAtCancel;
        // Records whether the dialog is visible at the moment SigCancel fires, which shows it is
        // hidden before the signal.
        connect(&dialog, &CProgressDialog::SigCancel, this,
                [&]() { visibleAtCancel.append(dialog.isVisible()); });
        CImageButton* stop = Button(&dialog, "btncancel");
        QCOMPARE(stop->Image(1), QStringLiteral(":/nwu/Stop1"));
        QCOMPARE(stop->pos(), QPoint(325, 140));
        QVERIFY(TestClicks::Click(stop));
        QCOMPARE(visibleAtCancel, QList<bool>{false});
        // Shown again for the next operation, Stop works again.
        dialog.show();
        QVERIFY(TestClicks::Click(stop));
        QCOMPARE(visibleAtCancel, QList<bool>({false, false}));
    }

    void progressDisableCancel()
    {
        CProgressDialog dialog;
        dialog.show();
        QSignalSpy cancelled(&dialog, &CProgressDialog::SigCancel);
        dialog.DisableCancel();
        CImageButton* stop = Button(&dialog, "btncancel");
        // While cancel is off, the disabled Stop button shows its own image.
        QCOMPARE(stop->ImageForState(CBaseImageCtrl::Disabled), QStringLiteral(":/nwu/Stop4"));
        // The events go straight to the disabled button; no SigCancel and a dialog still shown
        // mean the toolkit dropped them.
        ForceClick(stop);
        QCOMPARE(cancelled.count(), 0);
        QVERIFY(dialog.isVisible());
    }

    void progressEscape_data()
    {
        QTest::addColumn<bool>("stoppable");
        QTest::newRow("stoppable: hidden, not cancelled") << true;
        QTest::newRow("not stoppable: stays") << false;
    }

    // Escape hides the dialog and cancels only while Stop works; otherwise the dialog ignores it.
    void progressEscape()
    {
        QFETCH(bool, stoppable);
        CProgressDialog dialog;
        dialog.show();
        if (!stoppable)
            dialog.DisableCancel();
        QSignalSpy cancelled(&dialog, &CProgressDialog::SigCancel);
        // Its OK is hidden and Stop is no default button: Return and Space do nothing.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Space);
        QVERIFY(dialog.isVisible());
        QCOMPARE(cancelled.count(), 0);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.isVisible(), !stoppable);
        QCOMPARE(cancelled.count(), stoppable ? 1 : 0);
    }

    void namePrompt_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("name");
        // The offered name is shown trimmed. The result is trimmed at both ends, but inner blanks
        // are kept.
        QTest::newRow("ok trims, keeps inner blanks") << " old.txt "
                                                      << "  new  name.txt  "
                                                      << "btnok" << true << "new  name.txt";
        // A null typed value means nothing is typed, and the offered name comes back trimmed.
        QTest::newRow("ok without typing") << "  disc  " << QString() << "btnok" << true << "disc";
        // On cancel, the output string keeps whatever the caller put in it.
        QTest::newRow("cancel") << "old"
                                << "new"
                                << "btncancel" << false << "untouched";
        QTest::newRow("close") << "old"
                               << "new"
                               << "btnclose" << false << "untouched";
        // Return in the field confirms; a space is part of the name.
        QTest::newRow("return confirms") << "old"
                                         << "new name"
                                         << "return" << true << "new name";
        QTest::newRow("escape cancels") << "old"
                                        << "new"
                                        << "escape" << false << "untouched";
    }

    void namePrompt()
    {
        QFETCH(QString, offered);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, confirmed);
        QFETCH(QString, name);
        OnNextModal([&](QWidget* dialog) {
            QVERIFY(qobject_cast<CInputDialog*>(dialog));
            QCOMPARE(Label(dialog)->text(), QStringLiteral("Please input the name:"));
            auto* edit = dialog->findChild<QLineEdit*>();
            QCOMPARE(dialog->focusWidget(), edit);
            QCOMPARE(edit->text(), offered.trimmed());
            // The whole trimmed name is selected when the dialog opens.
            QCOMPARE(edit->selectedText(), offered.trimmed());
            // isNull tells the no-typing row apart; every other row types a non-empty name.
            if (!typed.isNull()) {
                // The whole name is selected, so typing replaces it.
                QTest::keyClicks(edit, typed);
                QCOMPARE(edit->text(), typed);
            }
            Dismiss(dialog, how);
        });
        // Starts as a marker, so a result that was left alone can be told apart from one that was
        // set.
        QString result = QStringLiteral("untouched");
        // AskForName returns whether the name was confirmed and writes the name through the
        // pointer only then.
        QCOMPARE(AskForName(offered, &result), confirmed);
        QCOMPARE(result, name);
    }

    void pictureNotice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ok") << QStringLiteral("btnok");
        QTest::newRow("close") << QStringLiteral("btnclose");
        QTest::newRow("return") << QStringLiteral("return");
        QTest::newRow("space") << QStringLiteral("space");
    }

    void pictureNotice()
    {
        QFETCH(QString, how);
        bool seen = false;
        OnNextModal([&](QWidget* dialog) {
            seen = true;
            auto* notice = qobject_cast<GerneralDialog*>(dialog);
            QVERIFY(notice);
            QCOMPARE(notice->BackgroundImage(), QStringLiteral(":/nwu/insert_usb"));
            QCOMPARE(notice->size(), QSize(420, 188));
            CImageButton* close = Button(dialog, "btnclose");
            // The close button's top-right corner sits at (418, 1) in the 420-wide notice.
            QCOMPARE(close->geometry().topRight(), QPoint(420 - 2, 1));
            CImageButton* ok = Button(dialog, "btnok");
            QCOMPARE(ok->Image(1), QStringLiteral(":/nwu/OK_1"));
            // OK is centred across the width; its y is the 123 passed to ShowPictureNotice.
            QCOMPARE(ok->x(), (420 - ok->width()) / 2);
            QCOMPARE(ok->y(), 123);
            Dismiss(dialog, how);
        });
        ShowPictureNotice(QStringLiteral(":/nwu/insert_usb"), 123);
        QVERIFY(seen);
    }

    void gerneralDialogButtons_data()
    {
        QTest::addColumn<bool>("okButton");
        QTest::addColumn<int>("result");
        QTest::newRow("OK accepts") << true << 1;
        QTest::newRow("NO rejects") << false << 0;
    }

    void gerneralDialogButtons()
    {
        QFETCH(bool, okButton);
        QFETCH(int, result);
        GerneralDialog dialog;
        // A GerneralDialog made directly is 400 by 300, unlike the 420 by 188 picture dialogs.
        QCOMPARE(dialog.size(), QSize(400, 300));
        dialog.SetCloseImage(QStringLiteral(":/nwu/burn-fails"));
        // Both add functions take y and then x: (150, 40) puts the button at x 40, y 150.
        CImageButton* button = okButton ? dialog.AddOKButton(150, 40) : dialog.AddNOButton(150, 40);
        QCOMPARE(button->pos(), QPoint(40, 150));
        // The button is clicked from inside exec(); OK ends it with 1 and NO with 0.
        OnNextModal([&](QWidget*) { QVERIFY(TestClicks::Click(button)); });
        QCOMPARE(dialog.exec(), result);
    }
};

QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
