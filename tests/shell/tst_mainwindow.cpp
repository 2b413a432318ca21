#include "app/CAboutusDialog.h"
#include "app/MainWindow.h"
#include "pages/burn/CBurnDialog.h"
#include "pages/copy/CPage5.h"
#include "pages/create/CPage3.h"
#include "pages/edit/CPage4.h"
#include "pages/extract/CPage2.h"
#include "platform/DeviceWatcher.h"
#include "tests/support/Clicks.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    template <typename Page> static QList<Page*> Pages(MainWindow& window)
    {
        return window.findChildren<Page*>(QString(), Qt::FindDirectChildrenOnly);
    }

    static CImageButton* Button(QWidget& window, const char* name)
    {
        return window.findChild<CImageButton*>(QString::fromLatin1(name));
    }

private slots:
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
            QVERIFY2(button, e.name);
            QCOMPARE(button->geometry(), e.geometry);
        }
    }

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
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(TestClicks::Click(Button(window, tile.constData())));

        QList<ImageDialog*> pages = Pages<ImageDialog>(window);
        QCOMPARE(pages.size(), 1);
        ImageDialog* page = pages.first();
        QCOMPARE(page->metaObject()->className(), pageClass.constData());
        QVERIFY(!page->isWindow());
        QVERIFY(page->isVisible());
        QVERIFY(!page->IsMovable());
        QCOMPARE(page->geometry(), geometry);

        // Escape rejects the page: it hides, stays a child, the home window stays.
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(!page->isVisible());
        QVERIFY(window.isVisible());

        // A second click makes a new page object; the first stays hidden.
        QVERIFY(TestClicks::Click(Button(window, tile.constData())));
        pages = Pages<ImageDialog>(window);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.first() != pages.last());
        QVERIFY(pages.last()->isVisible());

        QVERIFY(TestClicks::Click(pages.last()->findChild<CImageButton*>(QStringLiteral("back"))));
        QVERIFY(!pages.last()->isVisible());
    }

    void deviceChangesReachEveryDrivePage()
    {
        TestEnv env;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.onBurn();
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
        QCOMPARE(listeners.size(), 3);
        for (QObject* page : listeners)
            QVERIFY(QObject::disconnect(&window, SIGNAL(sigdrivechange()), page, nullptr));
        QVERIFY(!QObject::disconnect(&window, SIGNAL(sigdrivechange()),
                                     Pages<CPage2>(window).first(), nullptr));
    }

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
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        QCOMPARE(spy.count(), expectedSignals);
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
        QCOMPARE(spy.count(), 0);
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        QCOMPARE(spy.count(), 1);
        // The stick goes: a burst of its own.
        watcher->HandleEvent("remove", "partition", "sdb1");
        watcher->HandleEvent("remove", "partition", "sdb2");
        watcher->HandleEvent("remove", "disk", "sdb");
        QTRY_COMPARE(spy.count(), 2);
        QTest::qWait(DeviceWatcher::BurstMs * 3);
        QCOMPARE(spy.count(), 2);
    }

    void helpMenuIsRebuiltOnEveryPress()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto closeMenuSoon = [] {
            QTimer::singleShot(50, [] {
                if (QMenu* menu = MainWindow::HelpMenu())
                    menu->close();
            });
        };
        closeMenuSoon();
        window.onMenu();
        QPointer<QMenu> first = MainWindow::HelpMenu();
        QVERIFY(first);
        QStringList texts;
        for (QAction* action : first->actions())
            texts << action->text() + QLatin1Char('|') + action->shortcut().toString();
        QCOMPARE(texts,
                 QStringList({"Help(&H)|Ctrl+H", "About US(&U)|Ctrl+U", "|", "Exit(&E)|Ctrl+E"}));

        closeMenuSoon();
        window.onMenu();
        QVERIFY(first.isNull());
        QVERIFY(MainWindow::HelpMenu());
        // Actions belong to the home window and outlive their menus.
        QCOMPARE(window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 6);
    }

    void aboutDialog()
    {
        CAboutusDialog about;
        QCOMPARE(about.size(), QSize(420, 188));
        QVERIFY(about.IsMovable());
        auto* close = about.findChild<CImageButton*>(QStringLiteral("close"));
        QCOMPARE(close->geometry(), QRect(391, 1, 28, 25));
        auto* label = about.findChild<QLabel*>(QStringLiteral("label"));
        QCOMPARE(label->geometry(), QRect(192, 112, 186, 20));
        QVERIFY(label->text().contains(QLatin1String("href=")));

        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(TestClicks::Click(close));
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
