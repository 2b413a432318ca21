#pragma once

#include "runtime/edit/EditBootReport.h"
#include "runtime/edit/EditChanges.h"
#include "pages/edit/EditExport.h"
#include "pages/edit/EditSave.h"
#include "pages/edit/EditUnpack.h"
#include "pages/edit/EditWait.h"
#include "runtime/edit/HeldImage.h"
#include "runtime/edit/NodeBound.h"
#include "pages/shared/ItemBrowser.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/BootPlan.h"
#include "runtime/items/ItemTree.h"
#include "runtime/tools/StopFlag.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CImageButton;
class CLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class SCheckBoxHeaderView;

// The edit page: shows an image's tree as xorriso loads it (read by the
// page's own reader); the save makes the page's changes on that tree with
// xorriso. The image is held open from the load on, and unpacked (by xorriso,
// from the same tree) into a private staging folder only for an export.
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
    Item* CurrentItem() const { return m_browser.Current(); }
    ItemTree& Tree() { return m_itemTree; }
    QMenu* TableMenu() const { return m_menu; }
    QString StagingPath() const { return m_staging.Path(); }
    // True while a load reads the image.
    bool IsListing() const { return m_reading; }
    bool IsUnpacking() const { return m_unpack.IsRunning(); }
    // True when the save takes the loaded image's tree and files as they are
    // (every save does).
    bool SavesFromImage() const { return true; }
    // Starts unpacking the loaded image into the staging folder unless it has
    // been; the changes made so far follow it there.
    void StageImage();
    bool IsSaving() const { return m_saver.IsRunning() || m_wait.IsWaiting(); }
    CProgressDialog& Progress() { return m_progress; }
    bool UnpackFailed() const { return m_unpackFailed; }
    const std::optional<BootPlan>& Plan() const { return m_plan; }
    bool IsReadingBootSetup() const { return m_bootReport.IsRunning(); }
    // The boot options the next save would pass, for tests.
    QStringList SaveBootArguments() const;
    int HeldTaskCount() const { return static_cast<int>(m_heldTasks.size()); }
    CFileCopy& Copier() { return m_copier; }

    // Leaving asks while changes to the image are not saved.
    QString LeaveQuestion() const override;
    // A page that closes frees its staged copy at once (the copier removes it);
    // the home window makes a new page for the next edit.
    void done(int result) override;

public slots:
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
    void slotSelectAll(bool checked);
    void OnSearch();
    void OnListContextMenuRequest(QPoint pos);

private:
    void SetButtonsEnabled(bool enabled);
    // Forgets the loaded image and its changes; Load and Back stay on.
    void Unload();
    // True when changes may go into folder; else the user is told why not.
    static bool FolderTakesChanges(const Item& folder);
    // An entry's name as a message shows it, quoted, line breaks written out.
    static QString ShownName(const QString& itemPath);
    void SubmitTask(const QString& source, const QString& target, int kind);
    void ReleaseHeldTasks();
    Item* ParentOf(const Item& item);
    void RefreshViews();
    // True when a tree path ("a/b") names a file the saved image would hold
    // at that path (a file of the item tree).
    bool IsSavedFile(const QString& treePath) const;
    // The loaded image's boot setup with the page's renames and deletions.
    EditBootSetup CurrentBootSetup() const;
    // Waits for the boot report; false when it failed (the user is told) or
    // Stop was pressed.
    bool BootSetupReady();
    // Empty while the loaded image is as it was loaded; else the message
    // that tells the user it changed.
    QString ImageChanged() const;

    QString m_imagePath;
    ItemBrowser m_browser;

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
    // How the image boots, per xorriso, and what the page did since to the
    // paths it names (old path, new path; new empty when deleted).
    EditBootReport m_bootReport;
    QList<QPair<QString, QString>> m_bootEdits;
    // The loaded image, held open: the unpacking and the save read it.
    std::unique_ptr<HeldImage> m_held;
    bool m_joliet = true;
    QString m_volumeId;
    // What xorriso may read of the image, and what it unpacks.
    NodeBound m_nodes;
    qint64 m_entries = 0;
    // The image holds entries no file can be named as (not shown).
    bool m_unsafeNames = false;
    // Declared after the staging area: the copier stops before the area goes.
    CFileCopy m_copier;
    QList<CopyTask> m_heldTasks;
    CProgressDialog m_progress;
    // After the copier and the dialog, which they use.
    EditWait m_wait;
    EditExport m_exporter;
    EditSave m_saver;
    EditUnpack m_unpack;
    QString m_outputPath;
    bool m_busy = false;
    bool m_reading = false; // the load reads the image's trees aside
    int m_load = 0;         // which load may go on once its trees are read
    // Ends a tool the load runs aside when the page goes.
    std::shared_ptr<StopFlag> m_loadStop;
    bool m_unpackFailed = false;
    bool m_unsaved = false; // changes since the load or the last save
    // The image is unpacked only for an export (m_staged once started).
    bool m_staged = false;
    EditChanges m_changes;
};
