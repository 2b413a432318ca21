#pragma once

#include "pages/shared/ImageChecksum.h"
#include "pages/shared/ItemBrowser.h"
#include "pages/shared/JobProgress.h"
#include "pages/shared/PromptedQuestions.h"
#include "runtime/extract/ExtractJob.h"
#include "runtime/items/ImageReadJob.h"
#include "runtime/items/ItemTree.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

class CImageButton;
class QLabel;
class QMenu;
class QTimer;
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
    bool IsListing() const { return m_lister && m_lister->IsRunning(); }
    bool IsExtracting() const { return m_job && m_job->IsRunning(); }
    qint64 LastFixUpMs() const { return m_job ? m_job->FixUpMs() : 0; }
    // The entries ticked in any folder, in the order they were ticked.
    QList<Item*> TickedItems() const;
    // "2 entries ticked (1.5 KB)", or empty when nothing is ticked.
    QString TickedText() const;

public slots:
    virtual void OnLoadISO();
    // The loaded image's checksum, compared with the one published beside it.
    void OnChecksum();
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
    void OnCellChanged(QTableWidgetItem* cell);
    void SetTicked(Item* item, bool ticked);
    void ForgetTicks();
    void ShowTickedText();
    void ShowTicks(int first, int last);

    QString m_imagePath;
    QString m_destination;

    // Ticks live with the Items, not the rows, so browsing keeps them.
    struct Tick
    {
        quint64 order = 0;
        int entries = 0;
        qint64 bytes = 0;
    };
    QHash<Item*, Tick> m_ticks;
    quint64 m_nextTick = 0;
    int m_tickedEntries = 0;
    qint64 m_tickedBytes = 0;
    bool m_filling = false;
    bool m_tickingAll = false;
    QLabel* m_tickedLabel = nullptr;
    // The tick a row had before the clicks of a double-click toggled it:
    // opening a folder gives it back.
    Item* m_clickedItem = nullptr;
    bool m_tickedBeforeClicks = false;
    QElapsedTimer m_sinceClick;

    CImageButton* m_loadIso = nullptr;
    CImageButton* m_checksumButton = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_extract = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_list = nullptr;
    QMenu* m_menu = nullptr;
    SCheckBoxHeaderView* m_header = nullptr;

    CProgressDialog m_progress;
    std::unique_ptr<ExtractJob> m_job;
    JobProgress m_jobProgress;
    PromptedQuestions m_questions;
    ImageChecksum m_checksum;

    bool m_busy = false;
    ItemTree m_itemTree;
    // After the tree it fills.
    std::unique_ptr<ImageReadJob> m_lister;
    // What the image holds, as read at the load: names, modes, 7-Zip's names.
    std::shared_ptr<const ImageContents::Result> m_contents;
    ItemBrowser m_browser;
};
