#pragma once

#include "widgets/ImageDialog.h"

class CImageButton;
class DeviceWatcher;
class QAction;
class QMenu;

// The home window: title-bar buttons, five task tiles, the help menu. Pages
// open as children over the tile area and stay as hidden children once closed.
class MainWindow final : public ImageDialog
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    DeviceWatcher* Watcher() const { return m_watcher; }
    // The help menu of the last press of the menu button, or null.
    static QMenu* HelpMenu();
    // The help menu's actions, which are also the window's shortcuts.
    QList<QAction*> HelpActions() const { return m_helpActions; }

    // The page shown over the tiles, or null.
    ImageDialog* VisiblePage() const;
    // Opens the extract page with the image at path loaded (a file named on
    // the command line or dropped on the window). A page with unsaved work is
    // left only when the user agrees.
    void OpenImage(const QString& path);

    // Leaving the home window ends the program: the shown page's question first.
    QString LeaveQuestion() const override;

signals:
    void sigdrivechange();

public slots:
    void onClose();
    void onMin();
    void onMenu();
    void onBurn();
    void onBurnUsb();
    void onExtract();
    void onCreate();
    void onEdit();
    void onCopy();
    void onHome();
    void onHelp();
    void aboutus();
    void done(int result) override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    CImageButton* AddButton(const char* name, int x, int y);
    void AddHelpActions();
    void AddShortcutsToTasks();
    ImageDialog* OpenPage(ImageDialog* page, bool initialize, int x, int y);

    DeviceWatcher* m_watcher = nullptr;
    QList<QAction*> m_helpActions;
};
