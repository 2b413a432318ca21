#pragma once

#include "pages/shared/ItemBrowser.h"
#include "pages/shared/JobProgress.h"
#include "pages/shared/PromptedQuestions.h"
#include "runtime/edit/EditExportJob.h"
#include "runtime/edit/EditLoadJob.h"
#include "runtime/edit/EditSaveJob.h"
#include "runtime/edit/EditSession.h"
#include "runtime/edit/EditUnpackJob.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/BootPlan.h"
#include "runtime/items/ItemTree.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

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

// The edit page: shows an image's tree as xorriso loads it and lets the user
// change it; the session (EditSession) makes every change, the jobs load,
// save and export. The image is held open from the load on, and unpacked (by
// xorriso, from the same tree) into a private staging folder only for an
// export.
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
    QString ImagePath() const { return m_session.ImagePath(); }
    Item* CurrentItem() const { return m_browser.Current(); }
    ItemTree& Tree() { return m_session.Tree(); }
    EditSession& Session() { return m_session; }
    QMenu* TableMenu() const { return m_menu; }
    QString StagingPath() const { return m_staging.Path(); }
    // True while a load reads the image.
    bool IsListing() const { return Running(m_load.get()); }
    bool IsUnpacking() const { return Running(m_unpack.get()); }
    // True when the save takes the loaded image's tree and files as they are
    // (every save does).
    bool SavesFromImage() const { return true; }
    // Starts unpacking the loaded image into the staging folder unless it has
    // been; the changes made so far follow it there.
    void StageImage();
    // True while a save or an export runs.
    bool IsSaving() const { return Running(m_saveJob.get()) || IsExporting(); }
    bool IsExporting() const { return Running(m_exportJob.get()); }
    CProgressDialog& Progress() { return m_progress; }
    bool UnpackFailed() const { return m_unpackFailed; }
    const std::optional<BootPlan>& Plan() const { return m_session.Plan(); }
    bool IsReadingBootSetup() const { return m_session.BootReport().IsRunning(); }
    // The boot options the next save would pass, for tests.
    QStringList SaveBootArguments() const { return m_session.SaveBootArguments(); }
    int HeldTaskCount() const { return m_session.PendingStagingTasks(); }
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
    static bool Running(const Job* job) { return job && job->IsRunning(); }
    void SetButtonsEnabled(bool enabled);
    // Forgets the loaded image and its changes; Load and Back stay on.
    void Unload();
    void OnLoadFinished();
    // After an edit: the view follows, the staged copy gets the change
    // (held while the image unpacks), and a refusal is told.
    void Edited(const QString& refusal);
    void ReleaseHeldTasks();
    void RefreshViews();
    // Shows the message and returns false when it is not empty.
    static bool Fine(const QString& message);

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

    EditSession m_session;
    StagingArea m_staging;
    // Declared after the staging area: the copier stops before the area goes.
    CFileCopy m_copier;
    CProgressDialog m_progress;
    JobProgress m_jobProgress;
    PromptedQuestions m_questions;
    // After what they use: they end first.
    std::unique_ptr<EditLoadJob> m_load;
    std::unique_ptr<EditUnpackJob> m_unpack;
    std::unique_ptr<EditSaveJob> m_saveJob;
    std::unique_ptr<EditExportJob> m_exportJob;
    bool m_busy = false;
    bool m_unpackFailed = false;
    // The image is unpacked only for an export (m_staged once started).
    bool m_staged = false;
};
