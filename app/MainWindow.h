#pragma once

#include "widgets/ImageDialog.h"

class CImageButton;
class DeviceWatcher;
class QMenu;

// The home window: title-bar buttons, five task tiles, the help menu. Pages
// open as children over the tile area and stay as hidden children once closed.
class MainWindow final : public ImageDialog
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    DeviceWatcher* Watcher() const { return m_watcher; }
    // The help menu of the last press of the menu button, or null.
    static QMenu* HelpMenu();

signals:
    void sigdrivechange();

public slots:
    void onClose();
    void onMin();
    void onMenu();
    void onBurn();
    void onExtract();
    void onCreate();
    void onEdit();
    void onCopy();
    void onHome();
    void onHelp();
    void aboutus();

private:
    CImageButton* AddButton(const char* name, int x, int y);
    void OpenPage(ImageDialog* page, bool initialize, int x, int y);

    DeviceWatcher* m_watcher = nullptr;
};
