/*
 * Loads an ISO image, lists it with 7-Zip into m_itemTree shown as a folder tree and a table, and
 * unpacks it in parallel into a staging folder. Adding, deleting, renaming and new-folder edits
 * change the item tree at once and queue copy, delete or rename tasks on m_copier against the
 * staged copy; tasks are held while the unpack still runs. Saving waits for the staging to finish,
 * runs mkisofs into a part file and commits it; exporting copies staged entries out. Run counters
 * make signals from replaced runners drop out, and InitializeUI must come first because the slots
 * do nothing without the views.
 */
#include "pages/CPage4.h"

#include "pages/ItemViews.h"
#include "pages/MkisofsOutcome.h"
#include "pages/MkisofsProgress.h"
#include "pages/OutputTarget.h"
#include "runtime/CRunCommandThread.h"
#include "runtime/DebugCategories.h"
#include "runtime/EditItems.h"
#include "runtime/FileOps.h"
#include "runtime/ItemPaths.h"
#include "runtime/ListingParser.h"
#include "runtime/Log.h"
#include "runtime/TextFormat.h"
#include "runtime/ToolPaths.h"
#include "widgets/CImageButton.h"
#include "widgets/CLineEdit.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"
#include "widgets/SCheckBoxHeaderView.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// One style sheet shared by the tree and the table.
const char* const kViewStyle =
    "background:#ffffff;\nborder:1px solid #C2EFFD;;\ngridline-color:#C2EFFD;;\n"
    "selection-background-color:#C2EFFD;;\nselection-color:#000000;\n"
    "QHeaderView::section{font:13pt;color: black;};\n"
    "QHeaderView::section:focus{font:13pt;color: black;};";

// The name 7-Zip gives to boot pseudo entries. It is excluded from the unpack with -x!, skipped in
// the listing and removed from the staging folder afterwards.
const QString kBootEntry = QStringLiteral("[BOOT]");

} // namespace

// Cancelling the progress dialog runs StopCreate, which also ends any wait in WaitForStaging.
CPage4::CPage4(QWidget* parent) : ImageDialog(parent), m_progress(this)
{
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage4::StopCreate);
    setObjectName(QStringLiteral("CPage4"));
}

// The create runner is waited for before its part file is removed. A running wait loop is told to
// quit, and the wait cursor is ended when the page still held it.
CPage4::~CPage4()
{
    if (m_extractRunner)
        m_extractRunner->terminate();
    if (m_createRunner) {
        m_createRunner->terminate();
        m_createRunner->wait();
        QFile::remove(m_partPath);
    }
    if (m_waitLoop)
        m_waitLoop->quit();
    if (m_busy)
        Util::EndWaitCursor();
}

// The filter is trimmed and an empty one matches everything. Otherwise only the last backslash
// segment is searched, case-insensitively: "docs\\Readme.TXT" with " read " matches, "read\\x.txt"
// does not.
bool CPage4::MatchesFilter(const QString& itemPath, const QString& filter)
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    const QString name = itemPath.section(QLatin1Char('\\'), -1);
    return name.contains(wanted, Qt::CaseInsensitive);
}

// Only the first segment counts, split at either slash. "[BOOT]\\a.img" and "[BOOT]/a.img" are
// boot entries; "a\\[BOOT]" is not.
bool CPage4::IsBootPseudoEntry(const QString& itemPath)
{
    // 7-Zip writes the listed path with "/" on this system; items use "\\".
    return itemPath.section(QRegularExpression(QStringLiteral("[\\\\/]")), 0, 0) == kBootEntry;
}

// A second call returns at once, since m_list exists after the first, so the widgets are never
// built twice. The size depends on the parent only when there is one.
void CPage4::InitializeUI()
{
    if (m_list)
        return;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPage4"));
    setWindowTitle(QCoreApplication::translate("CPage4", "Dialog"));
    qDebug() << "CPage4::InitializeUI() is called!!";
    SetBackgroundImage(QStringLiteral(":/nwu/page4"));
    SetBackgroundColor(Qt::white);
    if (parentWidget())
        setFixedSize(parentWidget()->width() - 6, parentWidget()->height() - 110);

    // Each button sits at a fixed position. The new-folder button is hidden, yet its slot is still
    // connected.
    m_loadIso = MakeButton(this, "loadiso", QStringLiteral(":/nwu/loadiso"), 11, 16);
    m_add = MakeButton(this, "add", QStringLiteral(":/nwu/Add"), 226, 24);
    m_export = MakeButton(this, "export_2", QStringLiteral(":/nwu/Export"), 303, 24);
    m_rename = MakeButton(this, "rename", QStringLiteral(":/nwu/Rename"), 399, 24);
    m_delete = MakeButton(this, "delete_2", QStringLiteral(":/nwu/Delete"), 509, 24);
    m_new = MakeButton(this, "new_2", QStringLiteral(":/nwu/New"), 609, 24);
    m_new->hide();
    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/backwhite"), 11, 416);
    m_save = MakeButton(this, "save", QStringLiteral(":/nwu/save"), 741, 416);

    m_search = MakeField<CLineEdit>(this, "search", 711, 16, 136, 27);
    m_search->setStyleSheet(QStringLiteral("padding-left:28px;"));
    const QString zoom = QStringLiteral(":/nwu/zoom");
    m_search->SetIcon(zoom, zoom, zoom, 7, 7);
    m_search->setPlaceholderText(QStringLiteral("Search"));

    m_tree = MakeField<QTreeWidget>(this, "tree", 11, 58, 179, 338);
    m_tree->setStyleSheet(QLatin1String(kViewStyle));
    m_tree->setHeaderHidden(true);
    m_list = MakeField<QTableWidget>(this, "list", 190, 58, 658, 338);
    m_list->setStyleSheet(QLatin1String(kViewStyle));
    m_header = ItemViews::SetUpTable(m_list);
    ItemViews::SetUpTree(m_tree);

    // The context menu belongs to the table. An action with a slot is connected to it, and one
    // with a null slot is disabled.
    m_menu = new QMenu(m_list);
    const QList<QPair<const char*, void (CPage4::*)()>> actions{{"Add(&A)", &CPage4::OnAdd},
                                                                {"Export(&E)", &CPage4::OnExport},
                                                                {"Rename(&R)", &CPage4::OnRename},
                                                                {"Delete(&D)", &CPage4::OnDelete},
                                                                {"New(&N)", &CPage4::OnNew}};
    for (const auto& [text, slot] : actions) {
        auto* action = new QAction(QString::fromLatin1(text), this);
        m_menu->addAction(action);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        else
            action->setEnabled(false); // export is not built yet
    }

    connect(m_loadIso, qOverload<>(&CImageButton::clicked), this, &CPage4::OnLoadISO);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    connect(m_add, qOverload<>(&CImageButton::clicked), this, &CPage4::OnAdd);
    connect(m_rename, qOverload<>(&CImageButton::clicked), this, &CPage4::OnRename);
    connect(m_delete, qOverload<>(&CImageButton::clicked), this, &CPage4::OnDelete);
    connect(m_new, qOverload<>(&CImageButton::clicked), this, &CPage4::OnNew);
    connect(m_save, qOverload<>(&CImageButton::clicked), this, &CPage4::OnSave);
    connect(m_export, qOverload<>(&CImageButton::clicked), this, &CPage4::OnExport);
    connect(m_search, &QLineEdit::textChanged, this, &CPage4::OnSearch);
    connect(m_header, &SCheckBoxHeaderView::checkStausChange, this, &CPage4::slotSelectAll);
    connect(m_tree, &QTreeWidget::itemClicked, this, &CPage4::OnTreeCurrentChanged);
    connect(m_list, &QTableWidget::itemDoubleClicked, this, &CPage4::OnListViewDoubleClicked);
    connect(m_list, &QTableWidget::itemClicked, this, &CPage4::OnListViewClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPage4::OnListContextMenuRequest);

    // Disabling every button also starts the wait cursor. Back and load are then enabled again and
    // the cursor restored, so a new page accepts only those two.
    SetButtonsEnabled(false);
    m_back->setEnabled(true);
    m_loadIso->setEnabled(true);
    if (m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    }
}

// m_busy pairs the wait cursor with the disabled state, so repeated disables start the cursor once
// and repeated enables end it once. Buttons not yet made are skipped.
void CPage4::SetButtonsEnabled(bool enabled)
{
    if (enabled && m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    } else if (!enabled && !m_busy) {
        Util::BeginWaitCursor();
        m_busy = true;
    }
    for (CImageButton* button :
         {m_back, m_loadIso, m_add, m_rename, m_delete, m_new, m_save, m_export})
        if (button)
            button->setEnabled(enabled);
}

// A finished runner is kept in m_retired, not destroyed, until its thread reports isFinished. Each
// call first drops the retired runners whose threads have ended, then keeps the one passed in, if
// any.
void CPage4::Retire(std::unique_ptr<CRunCommandThread> runner)
{
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<CRunCommandThread>& old) {
                                       return old->isFinished();
                                   }),
                    m_retired.end());
    if (runner)
        m_retired.push_back(std::move(runner));
}

// Refused while an earlier unpack still runs, because the staging folder is still being written.
// Listing and unpacking then start side by side for the chosen file.
void CPage4::OnLoadISO()
{
    if (m_extractRunner) {
        ShowMessage(QStringLiteral("The image loaded before is still being unpacked. Load "
                                   "another one when that has ended."));
        return;
    }
    const QString path = Util::OpenFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    if (!m_staging.IsReady()) {
        ShowMessage(QStringLiteral("The image cannot be edited: the staging folder could not be "
                                   "made (%1).")
                        .arg(m_staging.ErrorText()));
        return;
    }
    const QFileInfo image(path);
    m_imagePath = image.absoluteFilePath();

    // The old list runner is retired and the run number raised, so lines or a finish from the old
    // run are ignored. For example, run 1 emitting after run 2 started fails run == m_listRun (1
    // vs 2).
    Retire(std::move(m_listRunner));
    m_listRunner = std::make_unique<CRunCommandThread>();
    const int run = ++m_listRun;
    connect(m_listRunner.get(), &CRunCommandThread::standoutputline, this,
            [this, run](const QString& line) {
                if (run == m_listRun)
                    OnLineOutput(line);
            });
    connect(m_listRunner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_listRun)
            OnListingRunFinished();
    });
    // The buttons stay disabled until OnUnzipFinished or OnListingRunFinished enables them again.
    SetButtonsEnabled(false);
    m_current = nullptr;
    // Clear() destroys the Items the views point at: empty the views first.
    if (m_tree && m_list)
        ItemViews::ClearViews(m_tree, m_list);
    m_listRunner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                             {QStringLiteral("l"), m_imagePath});
    // The parser flags are reset before the runner starts, so its first separator opens the
    // listing.
    m_listing = false;
    m_listingDone = false;
    m_itemTree.Clear();
    m_itemTree.rootName = image.fileName();
    m_listRunner->Start(QThread::InheritPriority);

    // The boot entries, volume id and Rock Ridge the save will keep.
    m_plan.reset();
    // A plan that cannot be read leaves m_plan null. OnSave then refuses to save, and OnLineOutput
    // keeps no catalog filter.
    QFile file(m_imagePath);
    if (file.open(QIODevice::ReadOnly)) {
        QString error;
        m_plan = BootPlan::ForImage(file, nullptr, &error);
        if (!m_plan)
            qDebug() << "CPage4::OnLoadISO: no boot plan:" << error;
    }
    // The unpack runs alongside the listing; edits made meanwhile are held by SubmitTask.
    StartUnpacking();
}

// The copier is given a barrier file to delete after any task it is already running. The GUI
// thread polls every 5 ms until the file is gone or 60000 ms pass, then empties the staging folder
// and starts 7z x into it.
void CPage4::StartUnpacking()
{
    // A fresh image starts from an empty staging folder; changes to the old one are void.
    m_heldTasks.clear();
    m_copier.ClearTasks();
    const QString barrier = m_staging.NewBarrier();
    if (!barrier.isEmpty()) {
        m_copier.AddTask(barrier, QString(), CopyTask::Delete);
        QElapsedTimer waited;
        waited.start();
        while (QFileInfo::exists(barrier) && waited.elapsed() < 60000)
            QThread::msleep(5);
    }
    const QDir staging(m_staging.Path());
    for (const QFileInfo& entry : staging.entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot))
        Util::RemoveEntry(entry.absoluteFilePath());

    // Progress restarts at 0 and the failure flag is cleared for the new unpack.
    m_ExtractProgress = 0;
    m_unpackFailed = false;
    m_extractRunner = std::make_unique<CRunCommandThread>();
    // As with listing, a raised m_extractRun makes signals from an older unpack runner drop out.
    const int run = ++m_extractRun;
    connect(m_extractRunner.get(), &CRunCommandThread::standoutputline, this,
            [this, run](const QString& line) {
                if (run == m_extractRun)
                    OnExtractOutput(line);
            });
    connect(m_extractRunner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_extractRun)
            OnExtractFinished();
    });
    m_extractRunner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                                {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bb3"),
                                 QStringLiteral("-bsp2"),
                                 QStringLiteral("-o") + m_staging.Path() + QLatin1Char('/'),
                                 m_imagePath, QStringLiteral("-x!") + kBootEntry});
    m_extractRunner->Start(QThread::InheritPriority);
}

// The number before the first "% " is the progress: "  42% 10 - a.txt" gives 42. A line with no "%
// ", or one starting with it, is ignored; an unreadable number sets 0.
void CPage4::OnExtractOutput(QString line)
{
    const int p = line.indexOf(QStringLiteral("% "));
    if (p <= 0)
        return;
    bool ok = false;
    const int value = line.left(p).trimmed().toInt(&ok);
    m_ExtractProgress = ok ? value : 0;
    qCDebug(lcToolOutput) << "m_ExtractProgress:" << m_ExtractProgress;
}

// The outcome is read before the runner is retired. Held tasks are released even when the unpack
// failed, but a failure sets m_unpackFailed, which makes save and export refuse.
void CPage4::OnExtractFinished()
{
    if (!m_extractRunner)
        return;
    const RunOutcome end = m_extractRunner->Outcome();
    Retire(std::move(m_extractRunner));
    qDebug() << "CPage4::OnExtractFinished() is called!!";
    // 7-Zip's boot pseudo entries never belong to the staged tree.
    Util::RemoveEntry(m_staging.PathOf(kBootEntry));
    ReleaseHeldTasks();
    if (end.Succeeded())
        return;
    m_unpackFailed = true;
    const QString text =
        end.kind == RunOutcome::FailedToStart
            ? QStringLiteral("The image could not be unpacked: 7-Zip could not be started.")
            : QStringLiteral("The image could not be unpacked completely, so it cannot be "
                             "edited: %1 is damaged or the disk is full.")
                  .arg(QFileInfo(m_imagePath).fileName());
    Util::WriteLog(text);
    ShowMessage(text);
}

// The first separator opens the listing and the second closes it and builds the views; later lines
// are ignored. Boot entries, and the old boot catalog compared with forward slashes, never reach
// the tree.
void CPage4::OnLineOutput(QString line)
{
    if (m_listingDone)
        return;
    ListingParser::Line parsed = ListingParser::Parse(line);
    if (parsed.kind == ListingParser::Separator) {
        if (!m_listing) {
            m_listing = true;
            return;
        }
        m_listing = false;
        m_listingDone = true;
        OnUnzipFinished();
        return;
    }
    if (!m_listing || parsed.kind != ListingParser::Entry || IsBootPseudoEntry(parsed.item.path))
        return;
    // The old boot catalog is rebuilt by the save; as an entry it could only be broken.
    if (m_plan && !m_plan->oldCatalog.isEmpty() &&
        QString(parsed.item.path).replace(QLatin1Char('\\'), QLatin1Char('/')) ==
            m_plan->oldCatalog)
        return;
    m_itemTree.Insert(parsed.item);
}

// Buttons come back first, even without views. The tree is built under one top node for the image,
// and the table shows the root.
void CPage4::OnUnzipFinished()
{
    SetButtonsEnabled(true);
    if (!m_tree || !m_list)
        return;
    QTreeWidgetItem* top = ItemViews::AddTopNode(m_tree, m_itemTree.rootName, &m_itemTree.root);
    AddTreeItems(&m_itemTree.root, nullptr, top);
    top->setIcon(0, ItemViews::FolderIcon());
    top->setExpanded(true);
    m_current = &m_itemTree.root;
    RefreshListView();
}

// When the second separator was already seen, the runner is only retired. Otherwise the listing
// never closed, so the buttons come back with an error message and log entry.
void CPage4::OnListingRunFinished()
{
    if (!m_listRunner)
        return;
    const RunOutcome end = m_listRunner->Outcome();
    Retire(std::move(m_listRunner));
    if (m_listingDone)
        return;
    m_listing = false;
    SetButtonsEnabled(true);
    const QString text =
        end.kind == RunOutcome::FailedToStart
            ? QStringLiteral("The image could not be read: 7-Zip could not be started.")
            : QStringLiteral("The image could not be read: %1 is not an ISO image, or it is "
                             "damaged.")
                  .arg(QFileInfo(m_imagePath).fileName());
    Util::WriteLog(text);
    ShowMessage(text);
}

// The table is filled from m_current through ItemViews::FillTable, keeping the items whose path
// passes MatchesFilter for the current search text.
void CPage4::RefreshListView()
{
    if (!m_list)
        return;
    const QString filter = m_search ? m_search->text() : QString();
    ItemViews::FillTable(m_list, m_current,
                         [&filter](const Item& item) { return MatchesFilter(item.path, filter); });
}

void CPage4::AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent)
{
    ItemViews::AddTreeItems(item, view, parent);
}

// Moves the tree's selection to the node of m_current.
void CPage4::RefreshTreeWidget()
{
    if (m_tree)
        ItemViews::SelectNode(m_tree, m_current);
}

// A click on a tree node makes its item current and refills the table.
void CPage4::OnTreeCurrentChanged()
{
    QTreeWidgetItem* node = m_tree ? m_tree->currentItem() : nullptr;
    if (!node)
        return;
    node->setSelected(true);
    m_current = ItemViews::ItemOfNode(node);
    RefreshListView();
}

// Only folder rows open. A file row, or no current cell, changes nothing.
void CPage4::OnListViewDoubleClicked()
{
    QTableWidgetItem* cell = m_list ? m_list->currentItem() : nullptr;
    if (!cell)
        return;
    Item* item = ItemViews::ItemOfRow(m_list, cell->row());
    if (!item || !item->isDir)
        return;
    m_current = item;
    RefreshListView();
    RefreshTreeWidget();
}

// The cursor's x position inside the table is passed along with the clicked cell.
void CPage4::OnListViewClicked(QTableWidgetItem* cell)
{
    if (m_list)
        ItemViews::ToggleRowOnClick(m_list, cell, m_list->mapFromGlobal(QCursor::pos()).x());
}

void CPage4::slotSelectAll(bool checked)
{
    if (m_list)
        ItemViews::SetAllChecked(m_list, checked);
}

void CPage4::OnSearch()
{
    RefreshListView();
}

void CPage4::OnListContextMenuRequest(QPoint)
{
    if (m_menu)
        m_menu->exec(QCursor::pos());
}

// While the unpack runs, tasks are held in order so they apply after the unpacked files exist.
// Afterwards any held tasks go first, keeping their order, then this one.
void CPage4::SubmitTask(const QString& source, const QString& target, int kind)
{
    if (m_extractRunner) {
        m_heldTasks.append(CopyTask{kind, source, target});
        return;
    }
    ReleaseHeldTasks();
    m_copier.AddTask(source, target, kind);
}

void CPage4::ReleaseHeldTasks()
{
    for (const CopyTask& task : std::as_const(m_heldTasks))
        m_copier.AddTask(task.source, task.target, task.kind);
    m_heldTasks.clear();
}

// Checked rows are mapped to their items in the order CheckedRows gives. Rows without an item are
// skipped, and an item reached twice is listed once.
QList<Item*> CPage4::TickedItems() const
{
    QList<Item*> items;
    if (!m_list)
        return items;
    for (int row : ItemViews::CheckedRows(m_list)) {
        Item* item = ItemViews::ItemOfRow(m_list, row);
        if (item && !items.contains(item))
            items << item;
    }
    return items;
}

// An empty parent path means the root. Otherwise Find may give null, which every caller checks.
Item* CPage4::ParentOf(const Item& item)
{
    const QString parent = EditItems::ParentPath(item.path);
    return parent.isEmpty() ? &m_itemTree.root : m_itemTree.Find(parent);
}

// Rebuilds the whole tree, then the table, then the tree's selection of m_current.
void CPage4::RefreshViews()
{
    if (!m_tree || !m_list)
        return;
    ItemViews::FillTree(m_tree, m_itemTree.rootName, &m_itemTree.root);
    RefreshListView();
    RefreshTreeWidget();
}

// A pick is refused when it no longer exists, when it is a folder lying within the staging folder,
// or when its name is taken or Insert declines it. Added folders also take their contents into the
// tree.
void CPage4::OnAdd()
{
    if (!m_current)
        return;
    const QStringList paths = Util::PickFilesAndFolders(this);
    if (paths.isEmpty())
        return;
    QStringList refused;
    for (const QString& path : paths) {
        const QFileInfo entry(path);
        if (!entry.exists() || (entry.isDir() && m_staging.LiesWithin(entry.absoluteFilePath()))) {
            refused << entry.fileName();
            continue;
        }
        Item item = EditItems::FromDisk(m_current->path, entry);
        if (m_current->children.Find(item.path) || !m_itemTree.Insert(item)) {
            refused << entry.fileName();
            continue;
        }
        if (entry.isDir())
            EditItems::AddFolderContents(m_itemTree.Find(item.path), entry.absoluteFilePath());
        // A folder is copied into the staged parent folder, while a file is copied to its full
        // staged path.
        const QString parent =
            m_current->path.isEmpty() ? m_staging.Path() : m_staging.PathOf(m_current->path);
        SubmitTask(entry.absoluteFilePath(), entry.isDir() ? parent : m_staging.PathOf(item.path),
                   CopyTask::Copy);
    }
    RefreshViews();
    if (!refused.isEmpty())
        ShowMessage(QStringLiteral("These were not added: the folder already holds an entry of "
                                   "that name, or they cannot be read: %1")
                        .arg(refused.join(QStringLiteral(", "))));
}

// Items with unusable paths, or missing from their parent's children, are skipped without a
// message. One staged delete is queued for each item removed.
void CPage4::OnDelete()
{
    const QList<Item*> items = TickedItems();
    if (items.isEmpty())
        return;
    for (Item* item : items) {
        const QString path = item->path;
        if (!IsUsableItemPath(path))
            continue;
        Item* parent = ParentOf(*item);
        if (!parent || !parent->children.Remove(path))
            continue;
        SubmitTask(m_staging.PathOf(path), QString(), CopyTask::Delete);
    }
    RefreshViews();
}

// Only the first ticked item is renamed, and it stays in the same parent folder.
void CPage4::OnRename()
{
    const QList<Item*> items = TickedItems();
    if (items.isEmpty())
        return;
    const Item* item = items.first();
    const QString oldName = item->path.section(QLatin1Char('\\'), -1);
    QString newName;
    if (!AskForName(oldName, &newName) || newName == oldName)
        return;
    const QString parentPath = EditItems::ParentPath(item->path);
    const QString newPath =
        parentPath.isEmpty() ? newName : parentPath + QLatin1Char('\\') + newName;
    Item* parent = ParentOf(*item);
    if (!EditItems::IsUsableName(newName) || !IsUsableItemPath(item->path) || !parent) {
        ShowMessage(QStringLiteral("\"%1\" cannot be used as a name.").arg(newName));
        return;
    }
    if (parent->children.Find(newPath)) {
        ShowMessage(QStringLiteral("The folder already holds an entry named \"%1\".").arg(newName));
        return;
    }
    // The old path is copied before Remove, because removing the item from its parent may end it.
    // The moved item is appended, so it goes to the end of its parent's children.
    const QString oldPath = item->path;
    const Item moved = EditItems::MovedTo(*item, newPath);
    parent->children.Remove(oldPath);
    parent->children.Append(moved);
    SubmitTask(m_staging.PathOf(oldPath), m_staging.PathOf(newPath), CopyTask::Rename);
    RefreshViews();
}

// The new name is refused when it is unusable or already taken in the current folder.
void CPage4::OnNew()
{
    if (!m_current)
        return;
    QString name;
    if (!AskForName(QStringLiteral("New Folder"), &name))
        return;
    const QString path =
        m_current->path.isEmpty() ? name : m_current->path + QLatin1Char('\\') + name;
    if (!EditItems::IsUsableName(name) || m_current->children.Find(path)) {
        ShowMessage(QStringLiteral("\"%1\" cannot be used as a new folder's name here.").arg(name));
        return;
    }
    Item folder;
    folder.path = path;
    folder.isDir = true;
    folder.time = Util::FormatTime(QDateTime::currentDateTime());
    m_itemTree.Insert(folder);
    // An empty folder of its own, copied in like an added one.
    const QString empty = m_staging.NewBarrier();
    QFile::remove(empty);
    if (empty.isEmpty() || !QDir().mkpath(empty + QLatin1Char('/') + name)) {
        ShowMessage(QStringLiteral("The new folder could not be made."));
        return;
    }
    // The copy is queued before the delete, so the scratch source is removed only after it has
    // been copied.
    SubmitTask(empty + QLatin1Char('/') + name,
               m_current->path.isEmpty() ? m_staging.Path() : m_staging.PathOf(m_current->path),
               CopyTask::Copy);
    // The empty source beside the area goes once it has been copied.
    SubmitTask(empty, QString(), CopyTask::Delete);
    RefreshViews();
}

// The checks run in order: an empty tree, a failed unpack or missing plan, the chosen file, then
// the output target. The staging must then be complete and without failures before the boot images
// are staged and the build starts.
void CPage4::OnSave()
{
    if (m_itemTree.root.children.isEmpty()) {
        ShowMessage(QStringLiteral("Please add files or directorys first!"));
        return;
    }
    if (m_unpackFailed || !m_plan) {
        ShowMessage(QStringLiteral("The image could not be unpacked or read, so it cannot be "
                                   "saved. Load it again."));
        return;
    }
    const QString chosen = Util::SaveFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (chosen.isEmpty())
        return;
    const QString output = QFileInfo(chosen).absoluteFilePath();
    if (m_staging.Contains(output) || output == m_imagePath) {
        ShowMessage(QStringLiteral("The ISO file cannot be saved over the loaded image or inside "
                                   "the staging folder. Choose another file."));
        return;
    }
    const QString problem = OutputTarget::Problem(output, m_itemTree.TotalSize());
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return;
    }
    m_cancelled = false;
    m_progress.show();
    m_progress.SetRange(0, 100);
    m_progress.SetText(QStringLiteral("Extracting iso..."));
    // False means cancelled, no barrier could be made, or the page was destroyed, so nothing more
    // is touched.
    if (!WaitForStaging())
        return;
    // Every copier failure is logged, and the failures are reset so the next save starts clean.
    if (m_unpackFailed || m_copier.HasFailures()) {
        for (const QString& failure : m_copier.Failures())
            Util::WriteLog(QStringLiteral("CPage4: staging task failed: ") + failure);
        m_copier.ResetFailures();
        m_progress.hide();
        ShowMessage(QStringLiteral("Saving the ISO file failed: some files could not be staged "
                                   "(unpacked, copied, renamed or removed). Check the free "
                                   "space in %1.")
                        .arg(m_staging.Path()));
        return;
    }
    QString error;
    QFile image(m_imagePath);
    if (!image.open(QIODevice::ReadOnly) || !m_plan->Stage(image, m_staging.Path(), &error)) {
        m_progress.hide();
        ShowMessage(QStringLiteral("Saving the ISO file failed: the boot images could not be "
                                   "kept (%1).")
                        .arg(error.isEmpty() ? image.errorString() : error));
        return;
    }
    m_outputPath = output;
    StartBuild();
}

// Loops in nested 20 ms event loops so the GUI stays live, showing the unpack percent while the
// unpack runs. After that it releases held tasks, queues one barrier delete and returns true once
// the barrier file is gone. It returns false on cancel, when no barrier could be made, or when the
// page was destroyed during a wait, which QPointer detects before any member is touched.
bool CPage4::WaitForStaging()
{
    QPointer<CPage4> self(this);
    QString barrier;
    for (;;) {
        if (m_cancelled)
            return false;
        if (m_extractRunner) {
            m_progress.SetText(QStringLiteral("Extracting iso..."));
            m_progress.SetValue(m_ExtractProgress);
        } else {
            if (barrier.isEmpty()) {
                ReleaseHeldTasks();
                m_progress.SetText(QStringLiteral("Copy files and directories..."));
                // Gone once every task queued before it has run.
                barrier = m_staging.NewBarrier();
                if (barrier.isEmpty())
                    return false;
                m_copier.AddTask(barrier, QString(), CopyTask::Delete);
            }
            if (!QFileInfo::exists(barrier))
                return true;
        }
        QEventLoop loop;
        m_waitLoop = &loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        if (!self)
            return false;
        m_waitLoop = nullptr;
        if (m_cancelled)
            return false;
    }
}

// mkisofs writes to a part path next to the output, with the plan's arguments, then -o and the
// staging folder. The progress range switches to MkisofsProgress::kRange.
void CPage4::StartBuild()
{
    m_progress.SetText(QStringLiteral("Saving ISO file..."));
    m_progress.SetRange(0, MkisofsProgress::kRange);
    m_progress.SetValue(0);
    m_partPath = OutputTarget::PartPathFor(m_outputPath);
    m_toolLines.clear();
    m_createRunner = std::make_unique<CRunCommandThread>();
    m_createRunner->SetCommand(ToolPaths::Resolve(ToolPaths::Mkisofs),
                               m_plan->arguments +
                                   QStringList{QStringLiteral("-o"), m_partPath, m_staging.Path()});
    connect(m_createRunner.get(), &CRunCommandThread::standoutputline, this,
            &CPage4::OnCreateOutput);
    connect(m_createRunner.get(), &CRunCommandThread::sigfinished, this, &CPage4::OnCreateFinished);
    SetButtonsEnabled(false);
    m_createRunner->Start(QThread::InheritPriority);
}

// Lines from any runner other than the current create runner are dropped. Progress lines move the
// bar; other non-blank lines are kept, up to 200, for MkisofsOutcome.
void CPage4::OnCreateOutput(QString line)
{
    if (sender() && sender() != m_createRunner.get())
        return;
    if (const std::optional<int> value = MkisofsProgress::Parse(line))
        m_progress.SetValue(*value);
    else if (!line.trimmed().isEmpty() && m_toolLines.size() < 200)
        m_toolLines << line;
    qCDebug(lcToolOutput) << "CPage4::OnCreateOutput" << line;
}

// The cause comes from the outcome, the kept lines and the part file's size, which is -1 when the
// file is missing. Any cause removes the part file; only a clean build hands it to
// OutputTarget::Commit for m_outputPath.
void CPage4::OnCreateFinished()
{
    if (!m_createRunner || (sender() && sender() != m_createRunner.get()))
        return;
    const RunOutcome outcome = m_createRunner->Outcome();
    Retire(std::move(m_createRunner));
    m_progress.hide();
    SetButtonsEnabled(true);
    const QFileInfo part(m_partPath);
    const QString folder = QFileInfo(m_outputPath).absolutePath();
    const MkisofsOutcome::Cause cause =
        MkisofsOutcome::CauseOf(outcome, m_toolLines, part.exists() ? part.size() : -1);
    if (cause != MkisofsOutcome::NoCause) {
        QFile::remove(m_partPath);
        Util::WriteLog(
            QStringLiteral("CPage4: genisoimage failed, exit code %1").arg(outcome.exitCode));
        ShowMessage(MkisofsOutcome::Message(cause, folder, outcome.exitCode));
        return;
    }
    QString problem;
    if (!OutputTarget::Commit(m_partPath, m_outputPath, &problem)) {
        ShowMessage(problem);
        return;
    }
    Util::WriteLog(QStringLiteral("Save ISO file successfully :") + m_outputPath);
    ShowFolderMessage(QStringLiteral("Save ISO file successfully!"), folder);
}

// Sets the cancel flag that WaitForStaging checks and ends its current wait. A running mkisofs is
// terminated and waited for, and its part file is removed.
void CPage4::StopCreate()
{
    m_cancelled = true;
    if (m_waitLoop)
        m_waitLoop->quit();
    if (m_createRunner) {
        m_createRunner->terminate();
        m_createRunner->wait();
        Retire(std::move(m_createRunner));
        QFile::remove(m_partPath);
        SetButtonsEnabled(true);
    }
    m_progress.hide();
}

// Refused with nothing ticked, or with a destination inside or within the staging folder. Only
// paths that pass IsUsableItemPath are exported.
void CPage4::OnExport()
{
    const QList<Item*> items = TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select files or directorys in the list first."));
        return;
    }
    const QString chosen = Util::OpenDirectoryDialog(this);
    if (chosen.isEmpty())
        return;
    const QString dest = QFileInfo(chosen).absoluteFilePath();
    if (m_staging.Contains(dest) || m_staging.LiesWithin(dest)) {
        ShowMessage(QStringLiteral("Files cannot be exported into the program's staging folder. "
                                   "Choose another folder."));
        return;
    }
    // Paths, not Items: the views may change while the waits run.
    QStringList paths;
    for (const Item* item : items)
        if (IsUsableItemPath(item->path))
            paths << item->path;
    m_cancelled = false;
    m_progress.show();
    m_progress.SetRange(0, 100);
    m_progress.SetText(QStringLiteral("Extracting iso..."));
    QPointer<CPage4> self(this);
    // The first wait lets the staging catch up with every edit. The second drains the export
    // copies queued directly on the copier.
    if (!WaitForStaging()) {
        if (self)
            m_progress.hide();
        return;
    }
    m_copier.ResetFailures();
    // The staged copy carries every change made so far, renames included.
    for (const QString& path : std::as_const(paths)) {
        const QString source = m_staging.PathOf(path);
        const QFileInfo entry(source);
        // A folder is copied into dest itself, while a file is copied to dest plus its file name.
        m_copier.AddTask(source, entry.isDir() ? dest : dest + QLatin1Char('/') + entry.fileName(),
                         CopyTask::Copy);
    }
    const bool copied = WaitForStaging();
    if (!self)
        return;
    m_progress.hide();
    // When the second wait ends early, the export copies still queued are cleared.
    if (!copied) {
        m_copier.ClearTasks();
        return;
    }
    if (m_unpackFailed || m_copier.HasFailures()) {
        for (const QString& failure : m_copier.Failures())
            Util::WriteLog(QStringLiteral("CPage4: export task failed: ") + failure);
        m_copier.ResetFailures();
        ShowMessage(QStringLiteral("Exporting failed: some entries could not be copied into %1. "
                                   "Check the free space there.")
                        .arg(dest));
        return;
    }
    Util::WriteLog(QStringLiteral("Export Successfully :") + dest);
    ShowFolderMessage(QStringLiteral("Export Successfully !"), dest);
}
