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

#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <cstdlib>

namespace {
// At most one help menu exists; it is rebuilt on every press.
QMenu* g_helpMenu = nullptr;
} // namespace

MainWindow::MainWindow(QWidget* parent) : ImageDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWindow"));
    resize(860, 580);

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

    const auto wire = [this](CImageButton* button, void (MainWindow::*slot)()) {
        connect(button, qOverload<>(&CImageButton::clicked), this, slot);
    };
    menu->SetImage(QStringLiteral(":/nwu/menu"), 3);
    min->SetImage(QStringLiteral(":/nwu/minimize"), 3);
    close->SetImage(QStringLiteral(":/nwu/close"), 3);
    wire(close, &MainWindow::onClose);
    wire(min, &MainWindow::onMin);
    wire(menu, &MainWindow::onMenu);

    const auto tile = [](CImageButton* button, const QString& name) {
        button->SetImages(QStringLiteral(":/nwu/%1%2").arg(name).arg(1),
                          QStringLiteral(":/nwu/%1%2").arg(name).arg(2),
                          QStringLiteral(":/nwu/%1%2").arg(name).arg(3), QString());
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

    m_watcher = new DeviceWatcher(this);
    connect(m_watcher, &DeviceWatcher::sigdrivechange, this, &MainWindow::sigdrivechange);
}

CImageButton* MainWindow::AddButton(const char* name, int x, int y)
{
    auto* button = new CImageButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->move(x, y);
    return button;
}

QMenu* MainWindow::HelpMenu()
{
    return g_helpMenu;
}

void MainWindow::onClose()
{
    std::exit(0);
}

void MainWindow::onMin()
{
    showMinimized();
}

void MainWindow::onMenu()
{
    delete g_helpMenu;
    g_helpMenu = new QMenu(tr("Help"));
    g_helpMenu->setTitle(tr("Help"));
    g_helpMenu->setStyleSheet(
        QStringLiteral("QMenu{background:#ffffff;border:1px solid #C2EFFD;padding:4px 0;}"
                       "QMenu::item{padding:6px 24px 6px 18px;color:#24465c;}"
                       "QMenu::item:selected{background:#E2F8FE;color:#0b5a78;}"
                       "QMenu::separator{height:1px;background:#C2EFFD;margin:4px 10px;}"));
    struct Entry
    {
        const char* text;
        const char* shortcut;
        void (MainWindow::*slot)();
    };
    const Entry entries[] = {{"Help(&H)", QT_TR_NOOP("CTRL+H"), &MainWindow::onHelp},
                             {"About US(&U)", QT_TR_NOOP("CTRL+U"), &MainWindow::aboutus},
                             {nullptr, nullptr, nullptr},
                             {"Exit(&E)", QT_TR_NOOP("CTRL+E"), nullptr}};
    for (const Entry& entry : entries) {
        if (!entry.text) {
            g_helpMenu->addSeparator();
            continue;
        }
        // The actions belong to the home window, so they outlive the menu.
        auto* action = new QAction(QString::fromLatin1(entry.text), this);
        action->setShortcut(QKeySequence(tr(entry.shortcut)));
        if (entry.slot)
            connect(action, &QAction::triggered, this, entry.slot);
        else
            connect(action, &QAction::triggered, this, &QWidget::close);
        g_helpMenu->addAction(action);
    }
    g_helpMenu->exec(QCursor::pos());
}

void MainWindow::OpenPage(ImageDialog* page, bool initialize, int x, int y)
{
    // Plain re-parenting clears the window type: the page becomes a child widget.
    page->setParent(this);
    if (initialize) {
        if (auto* extract = qobject_cast<CPage2*>(page))
            extract->InitializeUI();
        else if (auto* edit = qobject_cast<CPage4*>(page))
            edit->InitializeUI();
    }
    page->move(x, y);
    page->SetMovable(false);
    page->show();
}

void MainWindow::onBurn()
{
    OpenPage(new CBurnDialog(this), false, 195, 107);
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

void MainWindow::onHome()
{
    QDesktopServices::openUrl(QUrl(ProductLinks::HomePage()));
}

void MainWindow::onHelp()
{
    QDesktopServices::openUrl(QUrl(ProductLinks::HelpPage()));
}

void MainWindow::aboutus()
{
    CAboutusDialog dialog;
    dialog.show();
    dialog.exec();
}
