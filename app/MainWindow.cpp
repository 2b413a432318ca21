/*
 * The program's home window. It builds title-bar buttons, five task tiles, burn-mode chips and a
 * side task list from named image buttons, and wires each to a slot that opens a page as a child
 * over the tile area. OpenPage is the one path every page takes. VisiblePage finds the page on top
 * again for LeaveQuestion, OpenImage and drag-and-drop. The help actions are made once and owned
 * by the window, and onMenu rebuilds a global menu around them on each press. The window registers
 * itself as the home window, clears that on destruction, and quits the application when it ends.
 */
#include "app/MainWindow.h"

#include "app/CAboutusDialog.h"
#include "app/ProductLinks.h"
#include "pages/burn/CBurnDialog.h"
#include "pages/copy/CPage5.h"
#include "pages/create/CPage3.h"
#include "pages/edit/CPage4.h"
#include "pages/extract/CPage2.h"
#include "platform/DeviceWatcher.h"
#include "widgets/CImageButton.h"
#include "widgets/Messages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>

namespace {
// At most one help menu exists; it is rebuilt on every press.
QMenu* g_helpMenu = nullptr;

// The burn tile's two chips, in tile coordinates: the first starts here, the
// second 8 pixels after it.
const QPoint kChipsAt(196, 148);
constexpr int kChipGap = 8;

// The side panel's task list: one entry per task, 34 pixels apart.
const QPoint kSideTasksAt(10, 189);
constexpr int kSideTaskStep = 34;

// The single local file a drag carries, or an empty text.
QString DroppedFile(const QMimeData* data)
{
    // Only a drag of exactly one URL counts. Two files dropped together give an empty text, and
    // the drag is refused.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    // A folder or a missing path also gives an empty text, so only a regular file reaches
    // OpenImage.
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : ImageDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(860, 580);

    // Each button is a named child so findChild can reach it later, as AddShortcutsToTasks does
    // for the burn tile.
    CImageButton* menu = AddButton("menu", 775, 1);
    CImageButton* min = AddButton("min", 803, 1);
    CImageButton* close = AddButton("close", 831, 1);
    CImageButton* burn = AddButton("burn", 205, 120);
    CImageButton* extract = AddButton("extract", 644, 120);
    CImageButton* create = AddButton("create", 205, 350);
    CImageButton* edit = AddButton("edit", 424, 350);
    CImageButton* copy = AddButton("copy", 644, 350);
    CImageButton* home = AddButton("home", 627, 38);
    CImageButton* help = AddButton("help", 699, 38);

    setWindowTitle(QStringLiteral("Orvane"));
    SetBackgroundImage(QStringLiteral(":/nwu/main"));
    SetMovable(true);

    // wire connects the button's argument-less clicked overload to a slot of this window;
    // qOverload picks that overload among the clicked signals.
    const auto wire = [this](CImageButton* button, void (MainWindow::*slot)()) {
        connect(button, qOverload<>(&CImageButton::clicked), this, slot);
    };
    menu->SetImage(QStringLiteral(":/nwu/menu"), 3);
    min->SetImage(QStringLiteral(":/nwu/minimize"), 3);
    close->SetImage(QStringLiteral(":/nwu/close"), 3);
    wire(close, &MainWindow::onClose);
    wire(min, &MainWindow::onMin);
    wire(menu, &MainWindow::onMenu);

    // tile gives a task tile three state images from one stem, with no fourth image. For example,
    // "Edit" yields :/nwu/Edit1, :/nwu/Edit2 and :/nwu/Edit3.
    const auto tile = [](CImageButton* button, const QString& name) {
        button->SetImages(QStringLiteral(":/nwu/%1%2").arg(name).arg(1),
                          QStringLiteral(":/nwu/%1%2").arg(name).arg(2),
                          QStringLiteral(":/nwu/%1%2").arg(name).arg(3), QString());
        button->setCursor(Qt::PointingHandCursor);
    };
    tile(burn, QStringLiteral("mburn"));
    tile(extract, QStringLiteral("Extract"));
    tile(create, QStringLiteral("Create"));
    tile(edit, QStringLiteral("Edit"));
    tile(copy, QStringLiteral("Copy-Disc"));
    wire(burn, &MainWindow::onBurn);
    wire(extract, &MainWindow::onExtract);
    wire(create, &MainWindow::onCreate);
    wire(edit, &MainWindow::onEdit);
    wire(copy, &MainWindow::onCopy);

    home->SetImage(QStringLiteral(":/nwu/Home"), 4);
    help->SetImage(QStringLiteral(":/nwu/Help"), 4);
    wire(home, &MainWindow::onHome);
    wire(help, &MainWindow::onHelp);

    // The chips are made as children of the burn tile, so this must run after the tiles exist.
    AddShortcutsToTasks();
    AddHelpActions();
    setAcceptDrops(true);
    SetHomeWindow(this);

    m_watcher = new DeviceWatcher(this);
    // Forwards the watcher's drive changes as this window's own signal, so listeners connect to
    // the window rather than to the watcher.
    connect(m_watcher, &DeviceWatcher::sigdrivechange, this, &MainWindow::sigdrivechange);
}

MainWindow::~MainWindow()
{
    // Another window may have been registered since; only this window's own registration is
    // cleared.
    if (HomeWindow() == this)
        SetHomeWindow(nullptr);
}

CImageButton* MainWindow::AddButton(const char* name, int x, int y)
{
    auto* button = new CImageButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->move(x, y);
    return button;
}

void MainWindow::AddShortcutsToTasks()
{
    // The burn tile names its two targets on chips; each opens the page in its mode.
    auto* burn = findChild<CImageButton*>(QStringLiteral("burn"));
    // Chips are children of the burn tile, so positions are in tile coordinates.
    QPoint at = kChipsAt;
    for (const auto& [name, slot] : {std::pair{"chipdisc", &MainWindow::onBurn},
                                     std::pair{"chipusb", &MainWindow::onBurnUsb}}) {
        auto* chip = new CImageButton(burn);
        chip->setObjectName(QString::fromLatin1(name));
        const QString stem = QStringLiteral(":/nwu/") + QLatin1String(name);
        chip->SetImages(stem + QLatin1Char('1'), stem + QLatin1Char('2'), stem + QLatin1Char('3'),
                        QString());
        chip->move(at);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, qOverload<>(&CImageButton::clicked), this, slot);
        // Each next chip starts after the previous one's width plus the gap. A 60-pixel chip puts
        // the second at x = 196 + 60 + 8 = 264.
        at.rx() += chip->width() + kChipGap;
    }

    // The side panel lists the tasks; each entry opens its page like its tile.
    const std::pair<const char*, void (MainWindow::*)()> tasks[] = {
        {"sideburn", &MainWindow::onBurn},
        {"sideextract", &MainWindow::onExtract},
        {"sidecreate", &MainWindow::onCreate},
        {"sideedit", &MainWindow::onEdit},
        {"sidecopy", &MainWindow::onCopy}};
    QPoint entryAt = kSideTasksAt;
    for (const auto& [name, slot] : tasks) {
        auto* entry = new CImageButton(this);
        entry->setObjectName(QString::fromLatin1(name));
        const QString stem = QStringLiteral(":/nwu/") + QLatin1String(name);
        entry->SetImages(stem + QLatin1Char('1'), stem + QLatin1Char('2'), stem + QLatin1Char('3'),
                         QString());
        entry->move(entryAt);
        entry->setCursor(Qt::PointingHandCursor);
        connect(entry, qOverload<>(&CImageButton::clicked), this, slot);
        // Entries stack downward: y is 189, 223, 257, 291 and 325 for the five tasks.
        entryAt.ry() += kSideTaskStep;
    }
}

void MainWindow::AddHelpActions()
{
    struct Entry
    {
        const char* text;
        const char* shortcut;
        void (MainWindow::*slot)();
    };
    // The shortcut texts are marked for translation and translated when read below, so a
    // translation may change the key. The menu texts are used as written. A null slot marks the
    // Exit entry.
    const Entry entries[] = {{"Help(&H)", QT_TR_NOOP("CTRL+H"), &MainWindow::onHelp},
                             {"About US(&U)", QT_TR_NOOP("CTRL+U"), &MainWindow::aboutus},
                             {"Exit(&E)", QT_TR_NOOP("CTRL+E"), nullptr}};
    for (const Entry& entry : entries) {
        // The actions belong to the home window, so they outlive the menus and
        // their shortcuts work while no menu is open.
        auto* action = new QAction(QString::fromLatin1(entry.text), this);
        QList<QKeySequence> keys{QKeySequence(tr(entry.shortcut))};
        // Beside the menu's own keys, the ones every desktop program answers to.
        if (entry.slot == &MainWindow::onHelp)
            keys << QKeySequence::HelpContents;
        if (!entry.slot)
            keys << QKeySequence::Quit;
        action->setShortcuts(keys);
        // WindowShortcut makes the keys work anywhere in this window, including over an open page,
        // which is a child of it.
        action->setShortcutContext(Qt::WindowShortcut);
        // A null slot means Exit. It closes the window and so goes through the same leave path as
        // the close button.
        if (entry.slot)
            connect(action, &QAction::triggered, this, entry.slot);
        else
            connect(action, &QAction::triggered, this, &QWidget::close);
        addAction(action);
        // Kept in the order above; onMenu relies on Exit being last to put the separator before
        // it.
        m_helpActions << action;
    }
}

QMenu* MainWindow::HelpMenu()
{
    // Null until the menu button is first pressed.
    return g_helpMenu;
}

void MainWindow::onClose()
{
    // Through the event loop, so every page's staging folder is removed.
    close();
}

void MainWindow::done(int result)
{
    ImageDialog::done(result);
    // The home window's end is the program's, even while another window shows.
    QCoreApplication::quit();
}

QString MainWindow::LeaveQuestion() const
{
    const ImageDialog* page = VisiblePage();
    // With no page shown the home window asks nothing; otherwise the shown page's own question
    // applies.
    return page ? page->LeaveQuestion() : QString();
}

void MainWindow::onMin()
{
    showMinimized();
}

void MainWindow::onMenu()
{
    // Deleting the old menu leaves the actions alone, because they belong to the window. On the
    // first press the pointer is null and delete does nothing.
    delete g_helpMenu;
    g_helpMenu = new QMenu(tr("Help"));
    g_helpMenu->setTitle(tr("Help"));
    g_helpMenu->setStyleSheet(
        QStringLiteral("QMenu{background:#ffffff;border:1px solid #C2EFFD;padding:4px 0;}"
                       "QMenu::item{padding:6px 24px 6px 18px;color:#24465c;}"
                       "QMenu::item:selected{background:#E2F8FE;color:#0b5a78;}"
                       "QMenu::separator{height:1px;background:#C2EFFD;margin:4px 10px;}"));
    // The separator goes before the last action, so Help and About sit above it and Exit below.
    for (int i = 0; i < m_helpActions.size(); ++i) {
        if (i == m_helpActions.size() - 1)
            g_helpMenu->addSeparator();
        g_helpMenu->addAction(m_helpActions.at(i));
    }
    // exec pops the menu up at the mouse pointer and blocks until it closes.
    g_helpMenu->exec(QCursor::pos());
}

ImageDialog* MainWindow::OpenPage(ImageDialog* page, bool initialize, int x, int y)
{
    // Plain re-parenting clears the window type: the page becomes a child widget.
    page->setParent(this);
    // Only the extract and edit pages are initialized here, and only when asked; other page types
    // ignore the flag.
    if (initialize) {
        if (auto* extract = qobject_cast<CPage2*>(page))
            extract->InitializeUI();
        else if (auto* edit = qobject_cast<CPage4*>(page))
            edit->InitializeUI();
    }
    page->move(x, y);
    page->SetMovable(false);
    page->show();
    // Keys go to the page from now on: Escape leaves the page, not the program.
    page->setFocus(Qt::OtherFocusReason);
    // Returned so a caller can adjust the page after it is shown, as onBurnUsb does.
    return page;
}

ImageDialog* MainWindow::VisiblePage() const
{
    const QList<ImageDialog*> pages =
        findChildren<ImageDialog*>(QString(), Qt::FindDirectChildrenOnly);
    // Children are searched from the newest, so if several pages are visible the one opened last
    // wins. Closed pages stay as hidden children and are skipped.
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return nullptr;
}

void MainWindow::onBurn()
{
    OpenPage(new CBurnDialog(this), false, 195, 107);
}

void MainWindow::onBurnUsb()
{
    ImageDialog* page = OpenPage(new CBurnDialog(this), false, 195, 107);
    // Selects the USB target if the burn page has a radio button named rusb; otherwise the page
    // keeps its default target.
    if (auto* usb = page->findChild<QRadioButton*>(QStringLiteral("rusb")))
        usb->setChecked(true);
}

void MainWindow::onExtract()
{
    OpenPage(new CPage2(this), true, 195, 107);
}

void MainWindow::onCreate()
{
    OpenPage(new CPage3(this), false, 195, 107);
}

void MainWindow::onEdit()
{
    OpenPage(new CPage4(this), true, 3, 107);
}

void MainWindow::onCopy()
{
    OpenPage(new CPage5(this), false, 195, 107);
}

void MainWindow::OpenImage(const QString& path)
{
    // Checked first, so nothing on screen changes for a bad path.
    if (!QFileInfo(path).isFile()) {
        ShowMessage(QStringLiteral("%1 cannot be opened: there is no such file.").arg(path));
        return;
    }
    if (ImageDialog* shown = VisiblePage()) {
        auto* back = shown->findChild<CImageButton*>(QStringLiteral("back"));
        // A disabled page, or a page with a disabled back button, is treated as busy and is not
        // asked to leave.
        if (!shown->isEnabled() || (back && !back->isEnabled())) {
            ShowMessage(QStringLiteral("The page shown is still at work. Open the image when it "
                                       "has finished."));
            return;
        }
        // close runs the page's own leave question before the page hides.
        shown->close();
        if (shown->isVisible())
            return; // the user kept the page's work
    }
    // A fresh extract page is always made; the closed one stays behind as a hidden child.
    auto* page = new CPage2(this);
    OpenPage(page, true, 195, 107);
    // The absolute path is passed so the page does not depend on the working directory.
    page->LoadISO(QFileInfo(path).absoluteFilePath());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting only what DroppedFile approves shows a refused-drop cursor for anything else.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The drop reads the data again rather than relying on the check made when the drag entered.
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // A drop can arrive while another program is active, and OpenImage may show a message, so the
    // window is brought forward first.
    activateWindow();
    OpenImage(path);
}

void MainWindow::onHome()
{
    // Opens the home page in the user's default browser.
    QDesktopServices::openUrl(QUrl(ProductLinks::HomePage()));
}

void MainWindow::onHelp()
{
    QDesktopServices::openUrl(QUrl(ProductLinks::HelpPage()));
}

void MainWindow::aboutus()
{
    // A modal dialog on the stack: exec blocks until it closes, and the dialog is destroyed when
    // this returns.
    CAboutusDialog dialog;
    dialog.show();
    dialog.exec();
}
