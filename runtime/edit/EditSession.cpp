/*
 * Implements the session's edits and the data a save reads from them. Take fills the session from
 * a load result and starts the boot report. Each item-path edit (Add, Delete, Rename, MakeFolder)
 * checks its input, changes the tree, records the matching xorriso command in m_changes, and
 * queues a staging task through Stage, which also marks the session unsaved. Deletions and renames
 * are also logged in m_bootEdits, and CurrentBootSetup replays that log over the report's setup.
 * The image-path forms split "/a/b" with Place and then call the item-path forms.
 */
#include "runtime/edit/EditSession.h"

#include "runtime/edit/EditImageTree.h"
#include "runtime/edit/EditNames.h"
#include "runtime/files/StagingArea.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/EditItems.h"
#include "runtime/items/ItemPaths.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Item paths join their components with a backslash, so "a\b" is entry b in the top-level folder
// a; Joined, TreePath, Place and IsSavedFile all depend on this.
const QChar kSeparator = QLatin1Char('\\');

QString Joined(const QString& folderPath, const QString& name)
{
    // An empty folder path is the top folder, so Joined("", "x") gives "x" and Joined("a", "x")
    // gives "a\x".
    return folderPath.isEmpty() ? name : folderPath + kSeparator + name;
}

// "a\b" as the boot setup's "a/b".
QString TreePath(const QString& itemPath)
{
    return QString(itemPath).replace(kSeparator, QLatin1Char('/'));
}

} // namespace

EditSession::EditSession() = default;

EditSession::~EditSession() = default;

void EditSession::Take(std::unique_ptr<HeldImage> held, const QString& imagePath,
                       EditLoad::Result loaded)
{
    // Clearing first means no changes, boot edits, pending tasks or running report from an earlier
    // image carry over into this one.
    Clear();
    m_held = std::move(held);
    m_imagePath = imagePath;
    m_plan = loaded.plan;
    m_joliet = loaded.volume.joliet;
    m_udf = loaded.udf;
    m_udfOnlyFiles = loaded.udfOnlyFiles;
    m_volumeId = loaded.volume.volumeId;
    m_entries = EditLoad::Entries(loaded.volume);
    m_nodes = NodeBound(m_entries);
    m_unsafeNames = !loaded.volume.unsafeNames.isEmpty();
    m_notes = EditImageTree::Notes(loaded.tree);
    m_tree.rootName = QFileInfo(imagePath).fileName();
    // Only the children are moved; the root keeps the name set just above, the image file's name.
    m_tree.root.children = std::move(loaded.tree.root.children);
    // The report starts last, after the path and node bound it is given have been set.
    m_report.Start(m_imagePath, m_nodes);
}

void EditSession::Clear()
{
    // The report is stopped before the path and node bound it was started with are cleared.
    m_report.Stop();
    m_tree.Clear();
    m_plan.reset();
    m_imagePath.clear();
    m_held.reset();
    m_volumeId.clear();
    // These values match the member initializers, so a cleared session looks like a new one; the
    // staging area set by KeepStaged stays.
    m_joliet = true;
    m_udf = false;
    m_udfOnlyFiles = 0;
    m_entries = 0;
    m_nodes = NodeBound();
    m_unsafeNames = false;
    m_notes.clear();
    m_changes.Clear();
    m_bootEdits.clear();
    m_pending.clear();
    m_unsaved = false;
}

QList<CopyTask> EditSession::TakeStagingTasks()
{
    QList<CopyTask> tasks;
    // Swapping hands over the queue and leaves m_pending empty, so each task is taken only once.
    tasks.swap(m_pending);
    return tasks;
}

void EditSession::Stage(const QString& source, const QString& target, int kind)
{
    // Every staged edit marks the session unsaved, with or without a staging area; a task is
    // queued only when there is one.
    m_unsaved = true;
    if (m_staging)
        m_pending.append(CopyTask{kind, source, target});
}

QString EditSession::StagedPath(const QString& itemPath) const
{
    return m_staging ? m_staging->PathOf(itemPath) : QString();
}

Item* EditSession::Folder(const QString& folderPath)
{
    // An empty path is the top folder; any other found entry counts only if it is a folder, so a
    // file's path gives null.
    Item* folder = folderPath.isEmpty() ? &m_tree.root : m_tree.Find(folderPath);
    return folder && (folder == &m_tree.root || folder->isDir) ? folder : nullptr;
}

Item* EditSession::ParentOf(const QString& itemPath)
{
    const QString parent = EditItems::ParentPath(itemPath);
    // An empty parent path means the entry sits in the top folder, whose parent is the root.
    return parent.isEmpty() ? &m_tree.root : m_tree.Find(parent);
}

QString EditSession::ShownName(const QString& itemPath)
{
    QString name = LastComponent(itemPath);
    // A name with no last component gets a fixed wording instead of empty quotes.
    if (name.isEmpty())
        return QStringLiteral("(an entry without a name)");
    // Control characters are shown, not acted on by the message box.
    name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    // A name holding a line break is shown on one line, with the break written as a backslash and
    // n.
    name.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString EditSession::FolderProblem(const QString& folderPath) const
{
    // The top folder always accepts new entries; any other folder needs a path that
    // IsUsableItemPath accepts.
    if (folderPath.isEmpty() || IsUsableItemPath(folderPath))
        return {};
    return QStringLiteral("Nothing can be added to \"%1\": its name in the image would lead "
                          "outside the image's folder.")
        .arg(folderPath);
}

QString EditSession::Add(const QString& folderPath, const QStringList& sources)
{
    const QString problem = FolderProblem(folderPath);
    if (!problem.isEmpty())
        return problem;
    QStringList refused;
    QStringList problems;
    for (const QString& path : sources)
        AddOne(folderPath, path, QFileInfo(path).fileName(), &refused, &problems);
    if (!refused.isEmpty())
        problems << QStringLiteral("These were not added: the folder already holds an entry of "
                                   "that name, or they cannot be read: %1")
                        .arg(refused.join(QStringLiteral(", ")));
    return problems.join(QLatin1Char('\n'));
}

void EditSession::AddOne(const QString& folderPath, const QString& path, const QString& name,
                         QStringList* refused, QStringList* problems)
{
    Item* folder = Folder(folderPath);
    const QFileInfo picked(path);
    // A picked link adds what it leads to, under the link's name.
    QFileInfo entry = picked;
    if (picked.isSymLink()) {
        const QString target = picked.canonicalFilePath();
        entry = QFileInfo(target);
        // A link with no canonical path falls back to the link itself, which the existence check
        // below then judges.
        if (target.isEmpty())
            entry = picked;
    }
    // The staged copy takes a folder under its own name only.
    if (m_staging && entry.isDir() && entry.fileName() != name) {
        *problems << (picked.isSymLink()
                          ? QStringLiteral("\"%1\" cannot be added: it is a link to the folder "
                                           "\"%2\", which has another name; add that folder "
                                           "itself.")
                                .arg(picked.absoluteFilePath(), entry.absoluteFilePath())
                          : QStringLiteral("\"%1\" cannot be added as \"%2\": a folder keeps its "
                                           "own name here.")
                                .arg(picked.absoluteFilePath(), name));
        return;
    }
    const QString source = entry.absoluteFilePath();
    // Refused: a missing folder, a source that does not exist, or a folder that lies within the
    // staging area.
    if (!folder || !entry.exists() ||
        (entry.isDir() && m_staging && m_staging->LiesWithin(source))) {
        *refused << name;
        return;
    }
    Item item = EditItems::FromDisk(folderPath, entry);
    // The entry is built from the file on disk, but it takes the given name, which for AddAt may
    // differ from the source's name.
    item.path = Joined(folderPath, name);
    // A duplicate name is refused before a folder's contents are read.
    if (folder->children.Find(item.path)) {
        *refused << name;
        return;
    }
    if (entry.isDir())
        EditItems::AddFolderContents(&item, source);
    // The name check sees the full item, including a folder's contents, along with the picked path
    // and the name.
    const QString problem = EditNames::AddProblem(item, picked.absoluteFilePath(), name);
    if (!problem.isEmpty()) {
        *problems << problem;
        return;
    }
    // A failed insert is refused too, and nothing is recorded for it.
    if (!m_tree.Insert(item)) {
        *refused << name;
        return;
    }
    // The command is recorded only once the tree holds the item, so the commands and the tree stay
    // in step.
    m_changes.Added(source, item.path);
    // A folder is copied into its parent's staged path (the area's own path for the top folder)
    // and a file to its own staged path. For example, adding folder "docs" to "a" stages it into
    // StagedPath("a").
    const QString parent =
        folderPath.isEmpty() ? (m_staging ? m_staging->Path() : QString()) : StagedPath(folderPath);
    Stage(source, entry.isDir() ? parent : StagedPath(item.path), CopyTask::Copy);
}

QString EditSession::Delete(const QStringList& itemPaths)
{
    QStringList kept;
    for (const QString& path : itemPaths) {
        Item* parent = ParentOf(path);
        // An unusable path is refused before the tree is touched, and a failed Remove also leaves
        // the entry listed as kept.
        if (!IsUsableItemPath(path) || !parent || !parent->children.Remove(path)) {
            kept << ShownName(path);
            continue;
        }
        // An empty new path marks the entry as deleted when CurrentBootSetup replays the edits.
        m_bootEdits.append({TreePath(path), QString()});
        m_changes.Deleted(path);
        Stage(StagedPath(path), QString(), CopyTask::Delete);
    }
    if (kept.isEmpty())
        return {};
    return QStringLiteral("These entries were not deleted: their names in the image cannot be "
                          "used on disk: %1")
        .arg(kept.join(QStringLiteral(", ")));
}

QString EditSession::RenameProblem(const QString& itemPath) const
{
    if (IsUsableItemPath(itemPath))
        return {};
    return QStringLiteral("%1 cannot be renamed: its name in the image cannot be used on disk.")
        .arg(ShownName(itemPath));
}

QString EditSession::Rename(const QString& itemPath, const QString& newName)
{
    const QString refusal = RenameProblem(itemPath);
    if (!refusal.isEmpty())
        return refusal;
    const Item* item = m_tree.Find(itemPath);
    // A missing entry, or a new name equal to the old one, gives no message and changes nothing.
    if (!item || LastComponent(itemPath) == newName)
        return {};
    const QString parentPath = EditItems::ParentPath(itemPath);
    const QString newPath = Joined(parentPath, newName);
    Item* parent = ParentOf(itemPath);
    if (!EditItems::IsUsableName(newName) || !parent)
        return QStringLiteral("\"%1\" cannot be used as a name.").arg(newName);
    const QString nameProblem = EditNames::GivenNameProblem(newName, parentPath, item);
    if (!nameProblem.isEmpty())
        return nameProblem;
    if (parent->children.Find(newPath))
        return QStringLiteral("The folder already holds an entry named \"%1\".").arg(newName);
    // The moved copy replaces the old entry in its folder; renaming "a\b" to "c" logs the boot
    // edit "a/b" to "a/c".
    const Item moved = EditItems::MovedTo(*item, newPath);
    parent->children.Replace(itemPath, moved);
    m_bootEdits.append({TreePath(itemPath), TreePath(newPath)});
    m_changes.Renamed(itemPath, newPath);
    Stage(StagedPath(itemPath), StagedPath(newPath), CopyTask::Rename);
    return {};
}

QString EditSession::MakeFolder(const QString& folderPath, const QString& name)
{
    const QString problem = FolderProblem(folderPath);
    if (!problem.isEmpty())
        return problem;
    Item* folder = Folder(folderPath);
    const QString path = Joined(folderPath, name);
    if (!folder || !EditItems::IsUsableName(name) || folder->children.Find(path))
        return QStringLiteral("\"%1\" cannot be used as a new folder's name here.").arg(name);
    const QString nameProblem = EditNames::GivenNameProblem(name, folderPath, nullptr);
    if (!nameProblem.isEmpty())
        return nameProblem;
    Item made;
    made.path = path;
    made.isDir = true;
    // A new folder gets the current local time.
    made.time = Util::FormatTime(QDateTime::currentDateTime());
    m_tree.Insert(made);
    m_changes.MadeFolder(path);
    Stage(StagedPath(path), QString(), CopyTask::MakeFolder);
    return {};
}

bool EditSession::Place(const QString& imagePath, bool mustExist, QString* folderPath,
                        QString* name, QString* problem)
{
    QString path = imagePath;
    // A trailing slash is dropped, so "/a/b/" becomes "/a/b", but "/" itself is kept and refused
    // below with its own message.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QStringList parts = path.split(QLatin1Char('/'));
    // The path must start with "/", must not be just "/", and must have no empty, "." or ".." part
    // after the leading one, so "/a//b" and "a/b" are refused.
    if (!path.startsWith(QLatin1Char('/')) || path == QStringLiteral("/") ||
        parts.mid(1).contains(QString()) || parts.contains(QStringLiteral(".")) ||
        parts.contains(QStringLiteral(".."))) {
        *problem = path == QStringLiteral("/")
                       ? QStringLiteral("\"/\" is the image's top folder: name an entry in it, "
                                        "as /name.")
                       : QStringLiteral("\"%1\" is not a path in the image: it is written as "
                                        "/folder/name, without \".\" or \"..\" parts.")
                             .arg(imagePath);
        return false;
    }
    // This drops the empty part before the leading slash, so "/a/b" gives the folder parts ["a"],
    // the name "b" and the folder path "a".
    parts.removeFirst();
    *name = parts.takeLast();
    // A "\" would join item path parts; no entry of the tree holds one.
    *folderPath = parts.join(kSeparator);
    // A backslash inside a folder part would be read as a separator, so such a path is reported as
    // no such folder.
    if (parts.join(QString()).contains(kSeparator) || !Folder(*folderPath)) {
        *problem = QStringLiteral("There is no folder \"/%1\" in the image.")
                       .arg(parts.join(QLatin1Char('/')));
        return false;
    }
    // Deleting an entry or naming a rename's source needs an existing entry; a backslash in the
    // name is refused the same way.
    if (mustExist && (name->contains(kSeparator) || !m_tree.Find(Joined(*folderPath, *name)))) {
        *problem = QStringLiteral("There is no entry \"%1\" in the image.").arg(imagePath);
        return false;
    }
    return true;
}

QString EditSession::AddAt(const QString& source, const QString& imagePath)
{
    QString folderPath;
    QString name;
    QString problem;
    if (!Place(imagePath, false, &folderPath, &name, &problem))
        return problem;
    problem = FolderProblem(folderPath);
    if (!problem.isEmpty())
        return problem;
    QStringList refused;
    QStringList problems;
    // The name comes from the image path, so the entry may be named unlike its source.
    AddOne(folderPath, source, name, &refused, &problems);
    if (!refused.isEmpty())
        problems << QStringLiteral("These were not added: the folder already holds an entry of "
                                   "that name, or they cannot be read: %1")
                        .arg(source);
    return problems.join(QLatin1Char('\n'));
}

QString EditSession::DeleteAt(const QString& imagePath)
{
    QString folderPath;
    QString name;
    QString problem;
    if (!Place(imagePath, true, &folderPath, &name, &problem))
        return problem;
    return Delete({Joined(folderPath, name)});
}

QString EditSession::RenameAt(const QString& oldImagePath, const QString& newImagePath)
{
    QString oldFolder;
    QString oldName;
    QString newFolder;
    QString newName;
    QString problem;
    if (!Place(oldImagePath, true, &oldFolder, &oldName, &problem) ||
        !Place(newImagePath, false, &newFolder, &newName, &problem))
        return problem;
    // A rename changes only the last component, so moving an entry to another folder is refused.
    if (oldFolder != newFolder)
        return QStringLiteral("\"%1\" cannot become \"%2\": an entry is renamed inside its own "
                              "folder.")
            .arg(oldImagePath, newImagePath);
    return Rename(Joined(oldFolder, oldName), newName);
}

QString EditSession::MakeFolderAt(const QString& imagePath)
{
    QString folderPath;
    QString name;
    QString problem;
    if (!Place(imagePath, false, &folderPath, &name, &problem))
        return problem;
    return MakeFolder(folderPath, name);
}

EditBootSetup EditSession::CurrentBootSetup() const
{
    EditBootSetup boot = m_report.Setup();
    boot.EnsureVolumeId(m_volumeId);
    // The edits are replayed in the order made, so renaming a/b to a/c and then a/c to a/d chains
    // through.
    for (const auto& [from, to] : m_bootEdits) {
        if (to.isEmpty())
            boot.Deleted(from);
        else
            boot.Renamed(from, to);
    }
    return boot;
}

QStringList EditSession::SaveBootArguments() const
{
    // Arguments is given IsSavedFile so it can check each path against the edited tree.
    return CurrentBootSetup().Arguments([this](const QString& path) { return IsSavedFile(path); });
}

bool EditSession::IsSavedFile(const QString& treePath) const
{
    const Item* node = &m_tree.root;
    QString itemPath;
    // The tree path "a/b" is walked one part at a time through the item paths "a" and then "a\b";
    // a missing part gives false.
    for (const QString& part : treePath.split(QLatin1Char('/'))) {
        itemPath = Joined(itemPath, part);
        node = node->children.Find(itemPath);
        if (!node)
            return false;
    }
    // A path that ends at a folder is not a saved file.
    return !node->isDir;
}

bool EditSession::HasTopEntry(const QString& name) const
{
    return m_tree.root.children.Find(name) != nullptr;
}

QString EditSession::ImageChanged() const
{
    // With no held image the session reports it as no longer open; otherwise an empty Change means
    // the image is unchanged.
    const QString change = m_held ? m_held->Change() : QStringLiteral("it is no longer open");
    if (change.isEmpty())
        return {};
    return QStringLiteral("Saving the ISO file failed: the loaded image %1 was changed, removed "
                          "or replaced since it was loaded (%2), and the save takes its files "
                          "from it. Nothing was saved. Load it again.")
        .arg(m_imagePath, change);
}
