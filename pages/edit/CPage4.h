#pragma once

#include "pages/edit/EditBootReport.h"
#include "pages/edit/EditChanges.h"
#include "pages/edit/EditExport.h"
#include "pages/edit/EditSave.h"
#include "pages/edit/EditUnpack.h"
#include "pages/edit/EditWait.h"
#include "pages/shared/ItemBrowser.h"
#include "runtime/files/CFileCopy.h"
#include "runtime/files/CopyTask.h"
#include "runtime/files/StagingArea.h"
#include "runtime/image/BootPlan.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class CImageButton;
class CLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class SCheckBoxHeaderView;

// The edit page: lists an image for browsing; the save makes the page's
// changes on the image's own tree with xorriso. The image is unpacked into a
// private staging folder only for an export (or, for images whose tree xorriso
// may read otherwise than 7-Zip, at the load: the save then writes that folder).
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
    bool IsListing() const { return m_listing.IsRunning(); }
    bool IsUnpacking() const { return m_unpack.IsRunning(); }
    // True when the save takes the loaded image's tree and files as they are.
    bool SavesFromImage() const { return m_fromImage; }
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
    void slotSelectAll(bool checked);
    void OnSearch();
    void OnListContextMenuRequest(QPoint pos);

private slots:
    void OnListingRunFinished();

private:
    // What the load reads from the image itself, off the window's thread.
    struct ImageTrees
    {
        std::optional<BootPlan> plan;
        Iso9660Reader::Volume volume;
        QHash<QString, QString> rockRidgeNames; // Joliet path -> Rock Ridge path
        // What the page keeps of the entries, as its members of those names.
        QSet<QString> bootFolderEntries;
        QSet<QString> linkStandIns;
        QSet<QString> heldFiles;
        QSet<QString> volumePaths;
        QHash<QString, QString> listedNames;
        QHash<QString, QString> backslashNames;
        QStringList unsafeFolders;
    };
    static ImageTrees ReadTrees(const QString& imagePath);
    void SetButtonsEnabled(bool enabled);
    // A listed entry goes into the tree under its Rock Ridge name; the boot
    // pseudo entries and the old boot catalog stay out.
    bool TakeListed(Item& item);
    // True when changes may go into folder; else the user is told why not.
    static bool FolderTakesChanges(const Item& folder);
    // An entry's name as a message shows it, quoted, line breaks written out.
    static QString ShownName(const QString& itemPath);
    void SubmitTask(const QString& source, const QString& target, int kind);
    void ReleaseHeldTasks();
    Item* ParentOf(const Item& item);
    void RefreshViews();
    // True when an item path names a regular file of the staging, reached
    // without following a link.
    bool IsStagedFile(const QString& treePath) const;
    // True when a tree path ("a/b") names a file the saved image would hold
    // at that path: in the item tree when the save starts from the image,
    // else in the staging folder.
    bool IsSavedFile(const QString& treePath) const;
    // The loaded image's boot setup with the page's renames and deletions.
    EditBootSetup CurrentBootSetup() const;
    // Waits for the boot report; false when it failed (the user is told) or
    // Stop was pressed.
    bool BootSetupReady();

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
    // The save reads boot parts from the image: it must be as loaded.
    qint64 m_imageSize = -1;
    QDateTime m_imageTime;
    bool m_joliet = true;
    QString m_volumeId;
    // Joliet path -> Rock Ridge path where 7-Zip's names cut the image's short.
    QHash<QString, QString> m_rockRidgeNames;
    // Paths of the image's own top-level "[BOOT]" folder and what it holds.
    QSet<QString> m_bootFolderEntries;
    // Links whose path the image also gives a file or folder, and the files.
    QSet<QString> m_linkStandIns;
    QSet<QString> m_heldFiles;
    QSet<QString> m_volumePaths;
    // Listed path -> the image's path where 7-Zip writes a line break as "_".
    QHash<QString, QString> m_listedNames;
    // Paths holding a backslash ("/" in place of it), left out of the views.
    QHash<QString, QString> m_backslashNames;
    QStringList m_leftOut;
    // Folders (image paths) holding entries named ".", ".." or nothing.
    QStringList m_unsafeFolders;
    // Declared after the staging area: the copier stops before the area goes.
    CFileCopy m_copier;
    QList<CopyTask> m_heldTasks;
    CProgressDialog m_progress;
    // After the copier and the dialog, which they use.
    EditWait m_wait;
    EditExport m_exporter;
    EditSave m_saver;
    ImageListing m_listing;
    EditUnpack m_unpack;
    QString m_outputPath;
    int m_ExtractProgress = 0;
    bool m_busy = false;
    bool m_reading = false; // the load reads the image's trees aside
    int m_load = 0;         // which load may go on once its trees are read
    bool m_unpackFailed = false;
    bool m_unsaved = false; // changes since the load or the last save
    // The save starts from the loaded image, the changes made on its tree;
    // the image is unpacked only for an export (m_staged once started).
    bool m_fromImage = false;
    bool m_staged = false;
    EditChanges m_changes;
    Iso9660Reader::Volume m_volume;
};
