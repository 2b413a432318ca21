#pragma once

#include "pages/shared/ItemBrowser.h"
#include "runtime/extract/ExtractOutcome.h"
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "runtime/tools/RetiredRunners.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QStringList>

#include <memory>

class CImageButton;
class CRunCommandThread;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class SCheckBoxHeaderView;

// The extract page: lists an ISO image with 7-Zip, shows it as a folder tree
// and a file table, and extracts the ticked rows into a folder (Parts 3.1, 3.2).
class CPage2 final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage2(QWidget* parent = nullptr);
    ~CPage2() override;

    virtual void InitializeUI();
    virtual void RefreshListView();
    virtual void AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent);
    // Lists the image at path, as loading it through the file dialog does.
    void LoadISO(const QString& path);

    // For tests and the home window: what the page holds.
    QString ImagePath() const { return m_imagePath; }
    Item* CurrentItem() const { return m_browser.Current(); }
    ItemTree& Tree() { return m_itemTree; }
    CProgressDialog& Progress() { return m_progress; }
    QMenu* TableMenu() const { return m_menu; }
    bool IsListing() const { return m_listing.IsRunning(); }
    bool IsExtracting() const { return m_extracting; }

public slots:
    virtual void OnLoadISO();
    virtual void OnBack();
    virtual void OnExtract();
    virtual void OnStopExtract();
    virtual void OnUnzipFinished();
    virtual void OnLineOutput(QString line);
    virtual void OnTreeCurrentChanged();
    virtual void OnListViewDoubleClicked();
    virtual void OnListContextMenuRequest(QPoint pos);
    virtual void OnExtractOutput(QString line);
    virtual void OnExtractFinished();
    virtual void RefreshTreeWidget();
    void OnListViewClicked(QTableWidgetItem* cell);
    void slotSelectAll(bool checked);

private slots:
    // The listing run ended: leaves the busy state even when 7-Zip never
    // printed the closing separator (not an image, a damaged one).
    void OnListingRunFinished();

private:
    void SetButtonsEnabled(bool enabled);
    QString CurrentFolderPrefix() const;

    QString m_imagePath;
    QString m_destination;
    QString m_prefix;
    QStringList m_selectedNames;

    CImageButton* m_loadIso = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_extract = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_list = nullptr;
    QMenu* m_menu = nullptr;
    SCheckBoxHeaderView* m_header = nullptr;

    CProgressDialog m_progress;
    std::unique_ptr<CRunCommandThread> m_extractRunner;
    // Runners that were stopped or replaced, kept until they have ended.
    RetiredRunners m_retired;
    ExtractOutcome m_outcome;

    bool m_busy = false;
    bool m_extracting = false;
    int m_extractRun = 0; // which extraction run may deliver lines
    ItemTree m_itemTree;
    // After the tree it fills.
    ImageListing m_listing;
    ItemBrowser m_browser;
};
