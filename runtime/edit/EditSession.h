#pragma once

#include "runtime/edit/EditBootReport.h"
#include "runtime/edit/EditBootSetup.h"
#include "runtime/edit/EditChanges.h"
#include "runtime/edit/EditLoad.h"
#include "runtime/edit/HeldImage.h"
#include "runtime/edit/NodeBound.h"
#include "runtime/files/CopyTask.h"
#include "runtime/image/BootPlan.h"
#include "runtime/items/ItemTree.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class StagingArea;

// One image being edited, without a window: the loaded image held open, its
// tree as xorriso loads it, the boot plan, xorriso's report of how it boots,
// its volume id, entry count and node bound, and the names it holds that the
// tree cannot show. Every edit is made here, in one place: the tree changes,
// the xorriso command that makes the same change at the save is recorded,
// the boot setup follows renames and deletions, and (with a staging area)
// what the staged copy of an export needs is queued.
//
// Edits come in two forms. The page's take item paths ("a\b", "" for the top
// folder) of entries it shows. The headless ones, for the command line
// (`orvane edit IMAGE OUT --add SOURCE=/PATH --delete /PATH --rename /OLD=/NEW
// --mkdir /PATH`), take image paths ("/a/b"):
//     QString AddAt(const QString& source, const QString& imagePath);
//     QString DeleteAt(const QString& imagePath);
//     QString RenameAt(const QString& oldImagePath, const QString& newImagePath);
//     QString MakeFolderAt(const QString& imagePath);
// Each returns the message of a refusal, empty when the edit was made; a
// refused edit changes nothing. AddAt puts a file or folder on disk at
// imagePath (the name may differ from the source's); RenameAt keeps the entry
// in its folder. Load with EditLoadJob, save with EditSaveJob.
class EditSession final
{
public:
    EditSession();
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    // The image read by EditLoadJob, held open as held; starts the boot report.
    void Take(std::unique_ptr<HeldImage> held, const QString& imagePath, EditLoad::Result loaded);
    // Forgets the image, its tree and its changes; a report under way ends.
    void Clear();

    bool IsLoaded() const { return m_held != nullptr && m_plan.has_value(); }
    QString ImagePath() const { return m_imagePath; }
    const HeldImage* Held() const { return m_held.get(); }
    ItemTree& Tree() { return m_tree; }
    const ItemTree& Tree() const { return m_tree; }
    const std::optional<BootPlan>& Plan() const { return m_plan; }
    QString VolumeId() const { return m_volumeId; }
    bool Joliet() const { return m_joliet; }
    // The loaded image's UDF tree, which a save cannot keep: none when false.
    bool HasUdf() const { return m_udf; }
    int UdfOnlyFiles() const { return m_udfOnlyFiles; }
    // What xorriso may count when it reads the image, and what it unpacks.
    qint64 Entries() const { return m_entries; }
    const NodeBound& Nodes() const { return m_nodes; }
    // The image holds entries no file can be named as (kept, not shown).
    bool HasUnsafeNames() const { return m_unsafeNames; }
    // What the load tells: entries not shown, names xorriso gives.
    const QStringList& Notes() const { return m_notes; }
    EditBootReport& BootReport() { return m_report; }
    const EditBootReport& BootReport() const { return m_report; }

    // With an area, every edit also queues what the area's staged copy of
    // the image needs; null for none (the command line).
    void KeepStaged(const StagingArea* staging) { m_staging = staging; }
    // The queued tasks for the staged copy, oldest first.
    QList<CopyTask> TakeStagingTasks();
    int PendingStagingTasks() const { return int(m_pending.size()); }

    // Edits by item path. Empty when entries may be added to or made in the
    // folder; else the message.
    QString FolderProblem(const QString& folderPath) const;
    // Adds files and folders on disk into the folder, each under its own name
    // (a link to a file under the link's name); the message names those not added.
    QString Add(const QString& folderPath, const QStringList& sources);
    // The message names the entries not deleted.
    QString Delete(const QStringList& itemPaths);
    // Empty when the entry may get a new name; else why not.
    QString RenameProblem(const QString& itemPath) const;
    QString Rename(const QString& itemPath, const QString& newName);
    QString MakeFolder(const QString& folderPath, const QString& name);

    // The same by image path (see above).
    QString AddAt(const QString& source, const QString& imagePath);
    QString DeleteAt(const QString& imagePath);
    QString RenameAt(const QString& oldImagePath, const QString& newImagePath);
    QString MakeFolderAt(const QString& imagePath);

    // Changes since the load or the last save.
    bool HasUnsavedChanges() const { return m_unsaved; }
    void Saved() { m_unsaved = false; }
    // The changes as xorriso commands, in the order they were made.
    QStringList Commands() const { return m_changes.Commands(); }
    // The loaded image's boot setup with the renames and deletions made.
    EditBootSetup CurrentBootSetup() const;
    // The boot options the next save would pass.
    QStringList SaveBootArguments() const;
    // True when a tree path ("a/b") names a file the saved image would hold.
    bool IsSavedFile(const QString& treePath) const;
    // True when the top folder holds an entry of this name.
    bool HasTopEntry(const QString& name) const;
    // Empty while the loaded image is as it was loaded; else the message.
    QString ImageChanged() const;

    // An entry's name as a message shows it, quoted, line breaks written out.
    static QString ShownName(const QString& itemPath);

private:
    void AddOne(const QString& folderPath, const QString& picked, const QString& name,
                QStringList* refused, QStringList* problems);
    Item* Folder(const QString& folderPath);
    Item* ParentOf(const QString& itemPath);
    void Stage(const QString& source, const QString& target, int kind);
    QString StagedPath(const QString& itemPath) const;
    // "/a/b" as its folder's item path ("a") and its name ("b"); false with
    // the message when it is not the path of an entry (mustExist) or of a
    // place for a new one.
    bool Place(const QString& imagePath, bool mustExist, QString* folderPath, QString* name,
               QString* problem);

    std::unique_ptr<HeldImage> m_held;
    QString m_imagePath;
    ItemTree m_tree;
    std::optional<BootPlan> m_plan;
    QString m_volumeId;
    bool m_joliet = true;
    bool m_udf = false;
    int m_udfOnlyFiles = 0;
    qint64 m_entries = 0;
    NodeBound m_nodes;
    bool m_unsafeNames = false;
    QStringList m_notes;
    EditBootReport m_report;

    EditChanges m_changes;
    // Old path and new path ("a/b") of what the edits did to the tree; new
    // empty when deleted.
    QList<QPair<QString, QString>> m_bootEdits;
    const StagingArea* m_staging = nullptr;
    QList<CopyTask> m_pending;
    bool m_unsaved = false;
};
