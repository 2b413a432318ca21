#pragma once

#include "runtime/BootPlan.h"
#include "runtime/CFileCopy.h"
#include "runtime/CopyTask.h"
#include "runtime/ItemTree.h"
#include "runtime/StagingArea.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CImageButton;
class CLineEdit;
class CRunCommandThread;
class QEventLoop;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class SCheckBoxHeaderView;

// The edit page: lists an image for browsing and unpacks it into a private
// staging folder that later changes and the save work on.
class CPage4 final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage4(QWidget* parent = nullptr);
    ~CPage4() override;

    virtual void InitializeUI();
    virtual void RefreshListView();
    virtual void AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent);

    // True when the last listed name is shown for the filter (blanks trimmed,
    // letter case ignored; an empty filter shows everything).
    static bool MatchesFilter(const QString& itemPath, const QString& filter);
    // True for the pseudo entries 7-Zip lists for the boot images.
    static bool IsBootPseudoEntry(const QString& itemPath);

    // For tests: what the page holds.
    QString ImagePath() const { return m_imagePath; }
    Item* CurrentItem() const { return m_current; }
    ItemTree& Tree() { return m_itemTree; }
    QMenu* TableMenu() const { return m_menu; }
    QString StagingPath() const { return m_staging.Path(); }
    bool IsListing() const { return m_listRunner != nullptr; }
    bool IsUnpacking() const { return m_extractRunner != nullptr; }
    bool IsSaving() const { return m_createRunner != nullptr || m_waitLoop != nullptr; }
    CProgressDialog& Progress() { return m_progress; }
    bool UnpackFailed() const { return m_unpackFailed; }
    const std::optional<BootPlan>& Plan() const { return m_plan; }
    int HeldTaskCount() const { return static_cast<int>(m_heldTasks.size()); }
    CFileCopy& Copier() { return m_copier; }

public slots:
    virtual void OnUnzipFinished();
    virtual void OnLineOutput(QString line);
    virtual void OnExtractOutput(QString line);
    virtual void OnExtractFinished();
    virtual void OnTreeCurrentChanged();
    virtual void OnListViewDoubleClicked();
    virtual void OnListViewClicked(QTableWidgetItem* cell);
    virtual void RefreshTreeWidget();
    void OnLoadISO();
    void OnAdd();
    void OnRename();
    void OnDelete();
    void OnNew();
    void OnSave();
    void OnExport();
    void StopCreate();
    void OnCreateOutput(QString line);
    void OnCreateFinished();
    void slotSelectAll(bool checked);
    void OnSearch();
    void OnListContextMenuRequest(QPoint pos);

private slots:
    void OnListingRunFinished();

private:
    void SetButtonsEnabled(bool enabled);
    void Retire(std::unique_ptr<CRunCommandThread> runner);
    void StartUnpacking();
    void SubmitTask(const QString& source, const QString& target, int kind);
    void ReleaseHeldTasks();
    QList<Item*> TickedItems() const;
    Item* ParentOf(const Item& item);
    void RefreshViews();
    // Waits, with the GUI running, for the unpacking and every queued change;
    // false when stopped or the page went meanwhile.
    bool WaitForStaging();
    void StartBuild();

    QString m_imagePath;
    Item* m_current = nullptr;

    CImageButton* m_loadIso = nullptr;
    CImageButton* m_add = nullptr;
    CImageButton* m_export = nullptr;
    CImageButton* m_rename = nullptr;
    CImageButton* m_delete = nullptr;
    CImageButton* m_new = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_save = nullptr;
    CLineEdit* m_search = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTableWidget* m_list = nullptr;
    QMenu* m_menu = nullptr;
    SCheckBoxHeaderView* m_header = nullptr;

    ItemTree m_itemTree;
    StagingArea m_staging;
    std::optional<BootPlan> m_plan;
    // Declared after the staging area: the copier stops before the area goes.
    CFileCopy m_copier;
    QList<CopyTask> m_heldTasks;
    CProgressDialog m_progress;
    std::unique_ptr<CRunCommandThread> m_createRunner;
    QEventLoop* m_waitLoop = nullptr;
    QString m_outputPath;
    QString m_partPath;
    QStringList m_toolLines;
    bool m_cancelled = false;
    std::unique_ptr<CRunCommandThread> m_listRunner;
    std::unique_ptr<CRunCommandThread> m_extractRunner;
    std::vector<std::unique_ptr<CRunCommandThread>> m_retired;
    int m_ExtractProgress = 0;
    int m_listRun = 0;
    int m_extractRun = 0;
    bool m_listing = false;
    bool m_listingDone = false;
    bool m_busy = false;
    bool m_unpackFailed = false;
};
