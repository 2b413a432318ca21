/*
 * Drives the program's home window through Qt Test, one fresh MainWindow per test slot. The tests
 * check the fixed geometry of the home buttons, that tiles, side entries and chips each open a
 * child page of the expected class, and that dropped or opened disc images reach the extract page.
 * They also check that unsaved work asks before it is left, and that device events are grouped
 * into one sigdrivechange signal. Tests that touch files or prompts first build a TestEnv, and
 * where the window asks the user, a ScriptedPrompter whose answers are queued before the call that
 * asks. Image tests run the external genisoimage tool and need it to exit with 0.
 */
#include "app/CAboutusDialog.h"
#include "app/MainWindow.h"
#include "pages/burn/CBurnDialog.h"
#include "pages/copy/CPage5.h"
#include "pages/create/CPage3.h"
#include "pages/edit/CPage4.h"
#include "pages/extract/CPage2.h"
#include "platform/DeviceWatcher.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "tests/widgets/ModalDriver.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

// Each private slot is one test case, run by QTEST_MAIN; the helpers under plain private are not
// slots, so they never run as tests. Each slot with a _data partner runs once per row that partner
// adds.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Only direct children are returned, hidden ones included, so the page counts below count
    // every page the window ever created as its own child and ignore widgets of the same class
    // nested deeper.
    template <typename Page> static QList<Page*> Pages(MainWindow& window)
    {
        return window.findChildren<Page*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The search is recursive and by object name; it yields null when no such button exists, which
    // is why callers verify the result before relying on it.
    static CImageButton* Button(QWidget& window, const char* name)
    {
        return window.findChild<CImageButton*>(QString::fromLatin1(name));
    }

private slots:
    // Geometry is checked without showing the window. In the 860-wide window the three title
    // buttons abut: 775+28 is 803 and 803+28 is 831, and close ends at 859, the last pixel column.
    void homeWindowLayout()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Orvane"));
        QCOMPARE(window.size(), QSize(860, 580));
        QVERIFY(window.IsMovable());
        struct Expect
        {
            const char* name;
            QRect geometry;
        };
        const Expect expected[] = {
            {"menu", {775, 1, 28, 25}},        {"min", {803, 1, 28, 25}},
            {"close", {831, 1, 28, 25}},       {"burn", {205, 120, 428, 220}},
            {"extract", {644, 120, 206, 220}}, {"create", {205, 350, 208, 219}},
            {"edit", {424, 350, 210, 219}},    {"copy", {644, 350, 206, 219}},
            {"home", {627, 38, 75, 68}},       {"help", {699, 38, 75, 68}},
        };
        for (const Expect& e : expected) {
            CImageButton* button = Button(window, e.name);
            // The name doubles as the failure message, so a missing button is reported by its
            // name.
            QVERIFY2(button, e.name);
            QCOMPARE(button->geometry(), e.geometry);
        }
    }

    // Each row gives the tile's object name, the class the opened page must have and its geometry.
    // Four pages fill 195..858 by 107..578 of the 860x580 window; the edit page instead starts at
    // x 3 and is 854 wide, ending at 856.
    void tilesOpenTheirPages_data()
    {
        QTest::addColumn<QByteArray>("tile");
        QTest::addColumn<QByteArray>("pageClass");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("burn") << QByteArray("burn") << QByteArray("CBurnDialog")
                              << QRect(195, 107, 664, 472);
        QTest::newRow("extract") << QByteArray("extract") << QByteArray("CPage2")
                                 << QRect(195, 107, 664, 472);
        QTest::newRow("create") << QByteArray("create") << QByteArray("CPage3")
                                << QRect(195, 107, 664, 472);
        QTest::newRow("edit spans the window")
            << QByteArray("edit") << QByteArray("CPage4") << QRect(3, 107, 854, 470);
        QTest::newRow("copy") << QByteArray("copy") << QByteArray("CPage5")
                              << QRect(195, 107, 664, 472);
    }

    void tilesOpenTheirPages()
    {
        QFETCH(QByteArray, tile);
        QFETCH(QByteArray, pageClass);
        QFETCH(QRect, geometry);
        TestEnv env;
        MainWindow window;
        window.show();
        // Clicks and keyboard focus need a mapped window, so the test waits until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(TestClicks::Click(Button(window, tile.constData())));

        // ImageDialog is used as the common base, so pages of every kind are counted; exactly one
        // must exist after one click.
        QList<ImageDialog*> pages = Pages<ImageDialog>(window);
        QCOMPARE(pages.size(), 1);
        ImageDialog* page = pages.first();
        QCOMPARE(page->metaObject()->className(), pageClass.constData());
        // The page is embedded as a child of the home window rather than opened as its own
        // top-level window, and unlike the home window it cannot be dragged.
        QVERIFY(!page->isWindow());
        QVERIFY(page->isVisible());
        QVERIFY(!page->IsMovable());
        QCOMPARE(page->geometry(), geometry);

        // The page has the keyboard: Escape, sent where a key press goes, rejects
        // the page. It hides and stays a child; the home window stays.
        QWidget* focus = QApplication::focusWidget();
        // Focus must sit on the page or inside it; otherwise the Escape below would reach some
        // other widget and prove nothing.
        QVERIFY(focus && (focus == page || page->isAncestorOf(focus)));
        QTest::keyClick(focus, Qt::Key_Escape);
        QVERIFY(!page->isVisible());
        QVERIFY(window.isVisible());
        // The keyboard is the home window's again: its Escape would end the program.
        QCOMPARE(QApplication::focusWidget(), &window);

        // A second click makes a new page object; the first stays hidden.
        QVERIFY(TestClicks::Click(Button(window, tile.constData())));
        // Pages are not reused: the hidden first page is still a child, so the count becomes 2,
        // and only the newest one is visible.
        pages = Pages<ImageDialog>(window);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.first() != pages.last());
        QVERIFY(pages.last()->isVisible());

        // The page's back button hides it just as Escape does.
        QVERIFY(TestClicks::Click(pages.last()->findChild<CImageButton*>(QStringLiteral("back"))));
        QVERIFY(!pages.last()->isVisible());
    }

    // Rows give the button's object name, the expected page class and whether USB mode must be
    // preselected; usbMode is read only for burn pages.
    void sideEntriesAndChipsOpenTheirTasks_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArray>("pageClass");
        QTest::addColumn<bool>("usbMode");
        QTest::newRow("side: burn") << QByteArray("sideburn") << QByteArray("CBurnDialog") << false;
        QTest::newRow("side: extract")
            << QByteArray("sideextract") << QByteArray("CPage2") << false;
        QTest::newRow("side: create") << QByteArray("sidecreate") << QByteArray("CPage3") << false;
        QTest::newRow("side: edit") << QByteArray("sideedit") << QByteArray("CPage4") << false;
        QTest::newRow("side: copy") << QByteArray("sidecopy") << QByteArray("CPage5") << false;
        QTest::newRow("chip: CD / DVD")
            << QByteArray("chipdisc") << QByteArray("CBurnDialog") << false;
        QTest::newRow("chip: USB stick")
            << QByteArray("chipusb") << QByteArray("CBurnDialog") << true;
    }

    void sideEntriesAndChipsOpenTheirTasks()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArray, pageClass);
        QFETCH(bool, usbMode);
        TestEnv env;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CImageButton* entry = Button(window, button.constData());
        QVERIFY(entry);
        // Side entries and chips show a pointing hand, so they read as clickable.
        QCOMPARE(entry->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(TestClicks::Click(entry));
        // VisiblePage yields the currently shown page, or null when only the home view is up.
        ImageDialog* page = window.VisiblePage();
        QVERIFY(page);
        QCOMPARE(page->metaObject()->className(), pageClass.constData());
        // The chip that opened the burn page decides the preselected radio: the USB chip checks
        // rusb, while the side entry and the disc chip both leave rdvd checked.
        if (pageClass == "CBurnDialog") {
            QCOMPARE(page->findChild<QRadioButton*>(QStringLiteral("rusb"))->isChecked(), usbMode);
            QCOMPARE(page->findChild<QRadioButton*>(QStringLiteral("rdvd"))->isChecked(), !usbMode);
        }
    }

    // The chips are children of the burn tile, so their positions are in tile coordinates: the
    // disc chip sits at (196,148) and the USB chip follows it with an 8 pixel gap.
    void chipsSitOnTheBurnTile()
    {
        MainWindow window;
        CImageButton* tile = Button(window, "burn");
        CImageButton* disc = Button(window, "chipdisc");
        CImageButton* usb = Button(window, "chipusb");
        QCOMPARE(disc->parentWidget(), tile);
        QCOMPARE(disc->pos(), QPoint(196, 148));
        QCOMPARE(usb->pos(), QPoint(196 + disc->width() + 8, 148));
        // Both sides are in tile coordinates, so this proves the USB chip is not clipped by the
        // tile.
        QVERIFY(tile->rect().contains(usb->geometry()));
    }

    // Builds a small ISO holding one file, hello.txt, then checks that a drop and a direct open
    // each show it on an extract page.
    void imageFromOutsideOpensTheExtractPage()
    {
        TestEnv env;
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("src"));
        QVERIFY(QDir().mkpath(source));
        QFile file(source + QStringLiteral("/hello.txt"));
        // write must report all 5 bytes, or the image would not hold the expected content.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("hello") == 5);
        file.close();
        const QString image = dir.filePath(QStringLiteral("dropped.iso"));
        QCOMPARE(QProcess::execute(QStringLiteral("genisoimage"),
                                   {QStringLiteral("-quiet"), QStringLiteral("-o"), image, source}),
                 0);

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.acceptDrops());

        // A drop of one local file, as a file manager sends it.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(image)});
        // The drag-enter must be accepted before the drop is sent, as a real drag would only
        // deliver a drop after that.
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &drop);
        auto* page = qobject_cast<CPage2*>(window.VisiblePage());
        QVERIFY(page);
        QCOMPARE(page->ImagePath(), image);
        // Listing the image runs asynchronously; the test polls for up to 20 seconds until it
        // ends.
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsListing(), 20000);
        // Either case of the name is accepted, since the image is built without name-extension
        // options and its names may be stored in upper case.
        QVERIFY(page->Tree().root.children.Find(QStringLiteral("hello.txt")) ||
                page->Tree().root.children.Find(QStringLiteral("HELLO.TXT")));

        // The command line's way: a second image replaces the shown page.
        window.OpenImage(image);
        // OpenImage, given the same file again, creates a new extract page instead of reusing the
        // shown one and hides the old page.
        auto* second = qobject_cast<CPage2*>(window.VisiblePage());
        QVERIFY(second && second != page);
        QVERIFY(!page->isVisible());
        QCOMPARE(second->ImagePath(), image);
        QTRY_VERIFY_WITH_TIMEOUT(!second->IsListing(), 20000);

        // Folders and several files are no image.
        QMimeData folder;
        folder.setUrls({QUrl::fromLocalFile(dir.path())});
        QDragEnterEvent folderEnter(QPoint(400, 300), Qt::CopyAction, &folder, Qt::LeftButton,
                                    Qt::NoModifier);
        // The event is cleared first so that any acceptance could only come from the window's
        // handler; the window must leave it unaccepted for a folder.
        folderEnter.setAccepted(false);
        QApplication::sendEvent(&window, &folderEnter);
        QVERIFY(!folderEnter.isAccepted());
    }

    // Opening a path that does not exist tells the user through the prompter with this exact text
    // and opens no page.
    void missingImageIsSaid()
    {
        TestEnv env;
        ScriptedPrompter user;
        MainWindow window;
        window.OpenImage(QStringLiteral("/nonexistent/disc.iso"));
        QCOMPARE(user.Texts(),
                 QStringList{"/nonexistent/disc.iso cannot be opened: there is no such file."});
        QVERIFY(!window.VisiblePage());
    }

    // The answer is what the leave question returns: 1 lets the page go, 0 keeps it.
    void leavingUnsavedWorkAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("left");
        QTest::newRow("OK leaves") << 1 << true;
        QTest::newRow("cancel stays") << 0 << false;
    }

    void leavingUnsavedWorkAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, left);
        TestEnv env;
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("collected.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ScriptedPrompter user;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The create page is opened through the slot directly rather than through a tile click.
        window.onCreate();
        auto* page = qobject_cast<CPage3*>(window.VisiblePage());
        QVERIFY(page);
        // An empty collection is left without a question.
        QVERIFY(page->LeaveQuestion().isEmpty());
        // The queued file-dialog answer is consumed by OnAddFile, which adds the empty file to the
        // collection.
        user.AnswerOpenFiles({file.fileName()});
        page->OnAddFile();
        // With work in the collection, the question carries this picture resource path; the check
        // at the end confirms the prompt used it.
        QCOMPARE(page->LeaveQuestion(), QStringLiteral(":/nwu/leave_create"));

        // The home window's x button asks about the shown page's work too.
        user.AnswerAskWithImage(0);
        // Answer 0 cancels the close, so the home window stays visible.
        window.onClose();
        QVERIFY(window.isVisible());

        user.AnswerAskWithImage(answer);
        QVERIFY(TestClicks::Click(page->findChild<CImageButton*>(QStringLiteral("back"))));
        QCOMPARE(!page->isVisible(), left);
        // Two picture prompts in total: one from the close button, one from the back button.
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::AskWithImage).size(), 2);
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::AskWithImage).last().picture,
                 QStringLiteral(":/nwu/leave_create"));
    }

    // Loading an image is not user work, while making a new entry is. Reloading the image asks a
    // plain question and, once confirmed, discards that work.
    void editChangesAskBeforeLeaving()
    {
        TestEnv env;
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("src"));
        QVERIFY(QDir().mkpath(source));
        const QString image = dir.filePath(QStringLiteral("edit.iso"));
        QCOMPARE(QProcess::execute(QStringLiteral("genisoimage"),
                                   {QStringLiteral("-quiet"), QStringLiteral("-o"), image, source}),
                 0);
        ScriptedPrompter user;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onEdit();
        auto* page = qobject_cast<CPage4*>(window.VisiblePage());
        QVERIFY(page);
        user.AnswerOpenFile(image);
        page->OnLoadISO();
        // Listing and unpacking both run asynchronously; the test waits up to 30 seconds for both
        // to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsListing() && !page->IsUnpacking(), 30000);
        // A loaded image is no work of the user's yet.
        QVERIFY(page->LeaveQuestion().isEmpty());

        // The queued name is consumed by OnNew, which creates the entry that counts as unsaved
        // work.
        user.AnswerName(QStringLiteral("fresh"));
        page->OnNew();
        QCOMPARE(page->LeaveQuestion(), QStringLiteral(":/nwu/leave_edit"));
        // Escape where the keyboard is: asked, and "cancel" keeps the page.
        user.AnswerAskWithImage(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(page->isVisible());
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::AskWithImage).size(), 1);

        // Loading the image again asks first, then voids the changes:
        // leaving asks nothing.
        user.AnswerAsk(true);
        user.AnswerOpenFile(image);
        page->OnLoadISO();
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsListing() && !page->IsUnpacking(), 30000);
        QVERIFY(page->LeaveQuestion().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!page->isVisible());
        // The count stays at 1: the second Escape left the page without a new picture prompt.
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::AskWithImage).size(), 1);
    }

    void deviceChangesReachEveryDrivePage()
    {
        TestEnv env;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onBurn();
        // Two burn pages, one copy page and one extract page are created; the first burn page is
        // then closed, yet it must still listen.
        window.onBurn();
        window.onCopy();
        window.onExtract();
        // Every burn and copy page listens, hidden ones included.
        Pages<CBurnDialog>(window).first()->close();
        QList<QObject*> listeners;
        for (CBurnDialog* page : Pages<CBurnDialog>(window))
            listeners << page;
        for (CPage5* page : Pages<CPage5>(window))
            listeners << page;
        // 3 listeners: the two burn pages plus the copy page.
        QCOMPARE(listeners.size(), 3);
        for (QObject* page : listeners)
            QVERIFY(QObject::disconnect(&window, SIGNAL(sigdrivechange()), page, nullptr));
        // The extract page has no drives to list, so no connection exists and disconnect returns
        // false.
        QVERIFY(!QObject::disconnect(&window, SIGNAL(sigdrivechange()),
                                     Pages<CPage2>(window).first(), nullptr));
    }

    // Rows give a device event and how many drive-change signals it must raise: additions and
    // removals of disks and partitions signal, except for loop devices. Media changes and other
    // actions such as bind raise nothing.
    void deviceWatcherRaisesOnlyVolumeChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("devtype");
        QTest::addColumn<QString>("sysname");
        QTest::addColumn<int>("expectedSignals");
        QTest::newRow("stick plugged in") << "add"
                                          << "disk"
                                          << "sdb" << 1;
        QTest::newRow("its partition") << "add"
                                       << "partition"
                                       << "sdb1" << 1;
        QTest::newRow("stick removed") << "remove"
                                       << "partition"
                                       << "sdb1" << 1;
        QTest::newRow("disc inserted") << "change"
                                       << "disk"
                                       << "sr0" << 0;
        QTest::newRow("optical drive appears") << "add"
                                               << "disk"
                                               << "sr0" << 1;
        QTest::newRow("loop device") << "add"
                                     << "disk"
                                     << "loop3" << 0;
        QTest::newRow("media change on a stick") << "change"
                                                 << "disk"
                                                 << "sdb" << 0;
        QTest::newRow("other action") << "bind"
                                      << "disk"
                                      << "sdb" << 0;
    }

    void deviceWatcherRaisesOnlyVolumeChanges()
    {
        QFETCH(QString, action);
        QFETCH(QString, devtype);
        QFETCH(QString, sysname);
        QFETCH(int, expectedSignals);
        MainWindow window;
        QSignalSpy spy(&window, &MainWindow::sigdrivechange);
        window.Watcher()->HandleEvent(action, devtype, sysname);
        // Waiting three burst windows gives any delayed, grouped signal time to fire before
        // counting.
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        QCOMPARE(spy.count(), expectedSignals);
    }

    void helpShortcutsWorkWithoutTheMenu()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QStringList shortcuts;
        for (QAction* action : window.actions()) {
            shortcuts << action->shortcut().toString();
            // The window context lets the shortcuts fire whenever the home window is active, with
            // no menu open.
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
        }
        QCOMPARE(shortcuts, QStringList({"Ctrl+H", "Ctrl+U", "Ctrl+E"}));
        bool aboutShown = false;
        // The callback runs when the next modal dialog opens and rejects it, so the modal call
        // returns. With an 860x580 window and a 420x188 dialog it expects the offset (220,196),
        // which centers the dialog.
        ModalDriver::OnNextModal([&](QWidget* modal) {
            aboutShown = qobject_cast<CAboutusDialog*>(modal) != nullptr;
            QCOMPARE(modal->pos(), window.pos() + QPoint((860 - 420) / 2, (580 - 188) / 2));
            qobject_cast<QDialog*>(modal)->reject();
        });
        QTest::keyClick(&window, Qt::Key_U, Qt::ControlModifier);
        QVERIFY(aboutShown);
        // Ctrl+U shows the about dialog without ever showing the help menu.
        QVERIFY(!MainWindow::HelpMenu() || !MainWindow::HelpMenu()->isVisible());
    }

    // One stick: the disk, then its partitions, within moments; the pages
    // scan once for all of them.
    void deviceWatcherReportsABurstOnce()
    {
        MainWindow window;
        QSignalSpy spy(&window, &MainWindow::sigdrivechange);
        DeviceWatcher* watcher = window.Watcher();
        watcher->HandleEvent("add", "disk", "sdb");
        watcher->HandleEvent("add", "partition", "sdb1");
        watcher->HandleEvent("change", "disk", "sdb");
        watcher->HandleEvent("add", "partition", "sdb2");
        // Events that arrive within one burst raise nothing at first.
        QCOMPARE(spy.count(), 0);
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        // After the burst window the four events together raise exactly one signal.
        QCOMPARE(spy.count(), 1);
        // The stick goes: a burst of its own.
        watcher->HandleEvent("remove", "partition", "sdb1");
        watcher->HandleEvent("remove", "partition", "sdb2");
        watcher->HandleEvent("remove", "disk", "sdb");
        // The removals form a new burst; QTRY_COMPARE polls until its single signal arrives, and
        // the wait after proves no further one follows.
        QTRY_COMPARE(spy.count(), 2);
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        QCOMPARE(spy.count(), 2);
    }

    void helpMenuIsRebuiltOnEveryPress()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The close timer is armed before onMenu, so it can fire while the menu is up, even if
        // that call waits for the menu to close.
        const auto closeMenuSoon = [] {
            QTimer::singleShot(50, [] {
                if (QMenu* menu = MainWindow::HelpMenu())
                    menu->close();
            });
        };
        closeMenuSoon();
        window.onMenu();
        // A QPointer turns null when its object is deleted, which lets the test detect that the
        // second press destroyed this menu.
        QPointer<QMenu> first = MainWindow::HelpMenu();
        QVERIFY(first);
        QStringList texts;
        for (QAction* action : first->actions())
            texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
        // The separator has no text and no shortcut, so it shows up as a bare "|".
        QCOMPARE(texts,
                 QStringList({"Help(&H)|Ctrl+H", "About US(&U)|Ctrl+U", "|", "Exit(&E)|Ctrl+E"}));

        closeMenuSoon();
        window.onMenu();
        QVERIFY(first.isNull());
        QVERIFY(MainWindow::HelpMenu());
        // The window's own actions, reused by every menu: they outlive the menus.
        QCOMPARE(window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
        QCOMPARE(MainWindow::HelpMenu()->actions().value(0), window.HelpActions().value(0));
    }

    // The about dialog is 420x188 and movable. Its close button spans 391..418, leaving the same 1
    // pixel right margin as the home window's close button.
    void aboutDialog()
    {
        CAboutusDialog about;
        QCOMPARE(about.size(), QSize(420, 188));
        QVERIFY(about.IsMovable());
        auto* close = about.findChild<CImageButton*>(QStringLiteral("close"));
        QCOMPARE(close->geometry(), QRect(391, 1, 28, 25));
        auto* label = about.findChild<QLabel*>(QStringLiteral("label"));
        QCOMPARE(label->geometry(), QRect(192, 112, 186, 20));
        // The label text holds link markup.
        QVERIFY(label->text().contains(QLatin1String("href=")));

        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(TestClicks::Click(close));
        QVERIFY(!about.isVisible());
    }
};

// QTEST_MAIN supplies main with the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
