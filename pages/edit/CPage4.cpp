/*
 * Runs the image edit page. It opens an ISO into an edit session, shows the session's tree and a
 * filterable table through m_browser, and applies add, delete, rename and new-folder edits to the
 * session. Loading, unpacking into the staging folder, saving and exporting are Job objects held
 * in unique_ptrs; each reports through its finished signal and is stopped when the page leaves.
 * Unpacking starts only when an export needs it, and the copy tasks that edits produce stay held
 * in the session until the image is staged and no unpack runs. m_busy ties the wait cursor to the
 * disabled buttons.
 */
#include "pages/edit/CPage4.h"

#include "pages/shared/ItemViews.h"
#include "pages/shared/ShowOutcome.h"
#include "runtime/items/ItemPaths.h"
#include "widgets/ButtonShortcut.h"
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
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

const char* const kViewStyle =
    "background:#ffffff;\nborder:1px solid #C2EFFD;;\ngridline-color:#C2EFFD;;\n"
    "selection-background-color:#C2EFFD;;\nselection-color:#000000;\n"
    "QHeaderView::section{font:13pt;color: black;};\n"
    "QHeaderView::section:focus{font:13pt;color: black;};";

} // namespace

// m_jobProgress is built from m_progress, so m_progress must be declared before it in the class;
// Cancel in the progress dialog then stops a running save or export.
CPage4::CPage4(QWidget* parent) : ImageDialog(parent), m_progress(this), m_jobProgress(m_progress)
{
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage4::StopCreate);
    setObjectName(QStringLiteral("CPage4"));
    // Every staged path is reached below the staging folder, never through a link.
    m_copier.SetStagedRoot(m_staging.Path());
    m_session.KeepStaged(&m_staging);
}

// Stops a load that is still running and ends a wait cursor this page began, so the cursor is not
// left busy.
CPage4::~CPage4()
{
    if (m_load)
        m_load->Stop();
    if (m_busy)
        Util::EndWaitCursor();
}

// The filter is trimmed and matched, case-insensitively, against the last "\" component only; an
// empty filter matches everything. Example: filter " doc " matches "a\Documents" but not
// "Docs\readme.txt".
bool CPage4::MatchesFilter(const QString& itemPath, const QString& filter)
{
    const QString wanted = filter.trimmed();
    if (wanted.isEmpty())
        return true;
    const QString name = itemPath.section(QLatin1Char('\\'), -1);
    return name.contains(wanted, Qt::CaseInsensitive);
}

bool CPage4::IsBootPseudoEntry(const QString& itemPath)
{
    // 7-Zip writes the listed path with "/" on this system; items use "\\".
    // Called once per listed line: a plain scan, no expression to build.
    qsizetype cut = 0;
    // The first segment ends at either separator; a path without one is compared whole.
    while (cut < itemPath.size() && itemPath.at(cut) != QLatin1Char('\\') &&
           itemPath.at(cut) != QLatin1Char('/'))
        ++cut;
    return QStringView(itemPath).left(cut) == EditUnpackJob::kBootEntry;
}

void CPage4::InitializeUI()
{
    // Builds the UI once: a set m_list means it already ran, and every later call returns here.
    if (m_list)
        return;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPage4"));
    setWindowTitle(QCoreApplication::translate("CPage4", "Dialog"));
    qDebug() << "CPage4::InitializeUI() is called!!";
    SetBackgroundImage(QStringLiteral(":/nwu/page4"));
    SetBackgroundColor(Qt::white);
    // Sized from the parent, 6 px narrower and 110 px shorter; without a parent the size stays as
    // it is.
    if (parentWidget())
        setFixedSize(parentWidget()->width() - 6, parentWidget()->height() - 110);

    m_loadIso = MakeButton(this, "loadiso", QStringLiteral(":/nwu/loadiso"), 11, 16);
    m_add = MakeButton(this, "add", QStringLiteral(":/nwu/Add"), 226, 24);
    m_export = MakeButton(this, "export_2", QStringLiteral(":/nwu/Export"), 303, 24);
    m_rename = MakeButton(this, "rename", QStringLiteral(":/nwu/Rename"), 399, 24);
    m_delete = MakeButton(this, "delete_2", QStringLiteral(":/nwu/Delete"), 509, 24);
    m_new = MakeButton(this, "new_2", QStringLiteral(":/nwu/New"), 609, 24);
    // Hidden, though the context menu's New action still reaches OnNew.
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
    // The returned header carries the tick-all box that is wired to slotSelectAll below.
    m_header = ItemViews::SetUpTable(m_list);
    ItemViews::SetUpTree(m_tree);
    m_browser.SetViews(m_tree, m_list);

    m_menu = new QMenu(m_list);
    // Each pair becomes a context-menu action owned by the page and connected to its slot.
    const QList<QPair<const char*, void (CPage4::*)()>> actions{{"Add(&A)", &CPage4::OnAdd},
                                                                {"Export(&E)", &CPage4::OnExport},
                                                                {"Rename(&R)", &CPage4::OnRename},
                                                                {"Delete(&D)", &CPage4::OnDelete},
                                                                {"New(&N)", &CPage4::OnNew}};
    for (const auto& [text, slot] : actions) {
        auto* action = new QAction(QString::fromLatin1(text), this);
        m_menu->addAction(action);
        connect(action, &QAction::triggered, this, slot);
    }

    // qOverload<> picks the argument-less overload of clicked.
    connect(m_loadIso, qOverload<>(&CImageButton::clicked), this, &CPage4::OnLoadISO);
    // The keys people expect; each does what its button does, when it may.
    ButtonShortcut::Bind(this, QKeySequence::Open, m_loadIso);
    ButtonShortcut::Bind(this, QKeySequence::Save, m_save);
    ButtonShortcut::Bind(this, QKeySequence::Delete, m_delete);
    ButtonShortcut::Bind(this, QKeySequence(Qt::Key_F2), m_rename);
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

    // Disabling also begins the wait cursor and sets m_busy, so the cursor is ended just below;
    // Back and Load stay usable while no image is loaded.
    SetButtonsEnabled(false);
    m_back->setEnabled(true);
    m_loadIso->setEnabled(true);
    if (m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    }
}

void CPage4::SetButtonsEnabled(bool enabled)
{
    // m_busy mirrors the disabled state, so each wait cursor begun is ended exactly once however
    // often this is called with the same value; null buttons are skipped, so this works before
    // InitializeUI.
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

void CPage4::OnLoadISO()
{
    // A load still reading its image: Load is off, this is a stray call.
    if (IsListing())
        return;
    if (IsUnpacking()) {
        ShowMessage(QStringLiteral("The image loaded before is still being unpacked. Load "
                                   "another one when that has ended."));
        return;
    }
    // A new image drops the changes to this one, as Back would.
    if (m_session.HasUnsavedChanges() &&
        !AskInWords(QStringLiteral("The changes to %1 are not saved. Load another image and lose "
                                   "them?")
                        .arg(QFileInfo(m_session.ImagePath()).fileName())))
        return;
    // A cancelled dialog gives an empty path; anything that is not a file is dropped too.
    const QString path = Util::OpenFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Checked after the dialog and before any job, so a failed staging folder leaves the loaded
    // image as it was.
    if (!m_staging.IsReady()) {
        ShowMessage(QStringLiteral("The image cannot be edited: the staging folder could not be "
                                   "made (%1).")
                        .arg(m_staging.ErrorText()));
        return;
    }
    m_load = std::make_unique<EditLoadJob>(m_session, path);
    // Once the image is open, the image before, its tree and its changes are
    // void; Load, Back and Save stay off while its trees are read.
    connect(m_load.get(), &EditLoadJob::opened, this, [this] {
        // The previous image is cleared only once the new one has opened; Unload re-enables Back
        // and Load, so the buttons are switched off again.
        Unload();
        SetButtonsEnabled(false);
    });
    connect(m_load.get(), &Job::finished, this, &CPage4::OnLoadFinished);
    m_load->Start();
}

void CPage4::OnLoadFinished()
{
    const JobOutcome outcome = m_load->Outcome();
    if (outcome.kind == JobOutcome::Stopped)
        return; // the page closed meanwhile
    if (!outcome.IsDone()) {
        // An image that could not even be opened leaves the one before.
        if (!m_session.IsLoaded())
            Unload();
        ShowOutcome(outcome);
        return;
    }
    // Success also ends the wait cursor that came with the disabled state.
    SetButtonsEnabled(true);
    // The views exist only after InitializeUI; the session's notes are shown either way.
    if (m_browser.HasViews()) {
        m_browser.ShowTree(m_session.Tree().rootName, &m_session.Tree().root);
        RefreshListView();
    }
    for (const QString& note : m_session.Notes())
        ShowMessage(note);
}

void CPage4::Unload()
{
    if (m_unpack)
        m_unpack->Stop();
    m_browser.Clear();
    if (m_browser.HasViews()) {
        m_tree->clear();
        m_list->setRowCount(0);
    }
    m_session.Clear();
    m_unpackFailed = false;
    m_staged = false;
    // Only this page's own folder: another page's staging is never touched.
    m_copier.ClearTasks();
    // Pending tasks for the previous image are dropped, then the deletion of the staging folder's
    // contents is queued.
    m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
    SetButtonsEnabled(false);
    // Unload may run before InitializeUI, when these buttons are still null.
    if (m_back && m_loadIso) {
        m_back->setEnabled(true);
        m_loadIso->setEnabled(true);
    }
    // SetButtonsEnabled(false) began a wait cursor; with nothing running, it is ended here.
    if (m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    }
}

void CPage4::StageImage()
{
    // Runs once per loaded image: m_staged is set before the job starts, so later exports start no
    // second unpack, and only Unload clears it.
    if (m_staged || !m_session.IsLoaded() || IsUnpacking())
        return;
    m_staged = true;
    m_unpackFailed = false;
    EditUnpackJob::Image image;
    image.readPath = m_session.Held()->DescriptorPath();
    image.descriptor = m_session.Held()->Descriptor();
    image.nodes = m_session.Nodes();
    image.entries = m_session.Entries();
    image.unsafeNames = m_session.HasUnsafeNames();
    m_unpack = std::make_unique<EditUnpackJob>(m_copier, m_staging, image);
    connect(m_unpack.get(), &Job::finished, this, &CPage4::OnExtractFinished);
    m_unpack->Start();
}

void CPage4::OnExtractFinished()
{
    const JobOutcome outcome = m_unpack->Outcome();
    if (outcome.kind == JobOutcome::Stopped) {
        // Ended with its image: what it unpacked meanwhile goes too.
        if (!m_staged)
            m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
        return;
    }
    // Whether the unpack succeeded or failed, the tasks held back while it ran now go to the
    // copier; m_unpackFailed tells a waiting export that it failed.
    ReleaseHeldTasks();
    if (!outcome.IsDone())
        m_unpackFailed = true;
    ShowOutcome(outcome);
}

void CPage4::RefreshListView()
{
    // Before InitializeUI there is no search field, and the filter is empty.
    const QString filter = m_search ? m_search->text() : QString();
    m_browser.FillTable([&filter](const Item& item) { return MatchesFilter(item.path, filter); });
}

void CPage4::AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent)
{
    ItemViews::AddTreeItems(item, view, parent);
}

void CPage4::RefreshTreeWidget()
{
    m_browser.SelectCurrentNode();
}

void CPage4::OnTreeCurrentChanged()
{
    // The table is refilled only when the browser reports that a node was opened.
    if (m_browser.OpenTreeNode())
        RefreshListView();
}

void CPage4::OnListViewDoubleClicked()
{
    // Opening a folder row moves both views to it.
    if (!m_browser.OpenCurrentRow())
        return;
    RefreshListView();
    RefreshTreeWidget();
}

void CPage4::OnListViewClicked(QTableWidgetItem* cell)
{
    m_browser.ClickRow(cell);
}

void CPage4::slotSelectAll(bool checked)
{
    m_browser.SetAllTicked(checked);
}

void CPage4::OnSearch()
{
    RefreshListView();
}

void CPage4::OnListContextMenuRequest(QPoint)
{
    // The menu opens at the mouse cursor; the widget-relative point is not used.
    if (m_menu)
        m_menu->exec(QCursor::pos());
}

QString CPage4::LeaveQuestion() const
{
    // A resource path naming the leave question while changes are unsaved; empty otherwise.
    return m_session.HasUnsavedChanges() ? QStringLiteral(":/nwu/leave_edit") : QString();
}

void CPage4::done(int result)
{
    ImageDialog::done(result);
    // While the page is still shown or a save is running, the image is kept; otherwise a running
    // load is stopped and the image is dropped.
    if (isVisible() || IsSaving())
        return;
    // A load still reading its image ends there.
    if (m_load)
        m_load->Stop();
    Unload();
}

void CPage4::ReleaseHeldTasks()
{
    // Each task the session hands over goes to the copier, in the session's order.
    for (const CopyTask& task : m_session.TakeStagingTasks())
        m_copier.AddTask(task.source, task.target, task.kind);
}

void CPage4::RefreshViews()
{
    if (!m_browser.HasViews())
        return;
    m_browser.RebuildTree(m_session.Tree().rootName, &m_session.Tree().root);
    RefreshListView();
    RefreshTreeWidget();
}

bool CPage4::Fine(const QString& message)
{
    // An empty message means the step may go on; any other message is shown and stops it, which
    // lets checks chain as if (!Fine(...)) return.
    if (message.isEmpty())
        return true;
    ShowMessage(message);
    return false;
}

void CPage4::Edited(const QString& refusal)
{
    // Before staging, tasks stay held in the session, and during an unpack OnExtractFinished
    // releases them; only a finished stage sends them on at once.
    if (m_staged && !IsUnpacking())
        ReleaseHeldTasks();
    // The refusal is shown after the views are rebuilt to the session's state.
    RefreshViews();
    Fine(refusal);
}

void CPage4::OnAdd()
{
    Item* current = m_browser.Current();
    // The folder is checked before the file picker opens, so a refused folder asks the user for
    // nothing.
    if (!current || !Fine(m_session.FolderProblem(current->path)))
        return;
    const QStringList paths = Util::PickFilesAndFolders(this);
    if (paths.isEmpty())
        return;
    // Paths, not Items: the views are rebuilt after the change.
    const QString folder = current->path;
    Edited(m_session.Add(folder, paths));
}

void CPage4::OnDelete()
{
    // Ticked rows, not the table selection, decide what is deleted.
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select one row in the table list first"));
        return;
    }
    QStringList paths;
    for (const Item* item : items)
        paths << item->path;
    Edited(m_session.Delete(paths));
}

void CPage4::OnRename()
{
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select one row in the table list first"));
        return;
    }
    // Only the first ticked item is renamed.
    const QString path = items.first()->path;
    if (!Fine(m_session.RenameProblem(path)))
        return;
    const QString oldName = LastComponent(path);
    QString newName;
    // A cancelled prompt or an unchanged name does nothing.
    if (!AskForName(oldName, &newName) || newName == oldName)
        return;
    // Fine shows Rename's refusal; on success, Edited has nothing to show.
    if (Fine(m_session.Rename(path, newName)))
        Edited(QString());
}

void CPage4::OnNew()
{
    Item* current = m_browser.Current();
    if (!current || !Fine(m_session.FolderProblem(current->path)))
        return;
    QString name;
    if (!AskForName(QStringLiteral("New Folder"), &name))
        return;
    const QString folder = current->path;
    if (Fine(m_session.MakeFolder(folder, name)))
        Edited(QString());
}

void CPage4::OnSave()
{
    if (IsSaving())
        return;
    // The checks run in order: empty tree, unreadable image, file dialog, then the chosen path.
    if (m_session.Tree().root.children.isEmpty()) {
        ShowMessage(QStringLiteral("Please add files or directorys first!"));
        return;
    }
    if (!m_session.IsLoaded()) {
        ShowMessage(QStringLiteral("The image could not be read, so it cannot be saved. Load it "
                                   "again."));
        return;
    }
    const QString chosen = Util::SaveFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (chosen.isEmpty())
        return;
    // Made absolute before it is compared with the staging folder and the loaded image's path.
    const QString output = QFileInfo(chosen).absoluteFilePath();
    if (m_staging.Contains(output) || output == m_session.ImagePath()) {
        ShowMessage(QStringLiteral("The ISO file cannot be saved over the loaded image or inside "
                                   "the staging folder. Choose another file."));
        return;
    }
    m_saveJob = std::make_unique<EditSaveJob>(m_session, output);
    // m_questions serves the job's questions and m_jobProgress follows it, so Cancel in the
    // progress dialog stops it through StopCreate.
    m_saveJob->SetQuestions(&m_questions);
    connect(m_saveJob.get(), &Job::finished, this, [this] { ShowOutcome(m_saveJob->Outcome()); });
    m_jobProgress.Bind(m_saveJob.get());
    m_saveJob->Start();
}

void CPage4::StopCreate()
{
    if (m_saveJob)
        m_saveJob->Stop();
    if (m_exportJob)
        m_exportJob->Stop();
}

void CPage4::OnExport()
{
    if (IsSaving())
        return;
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select files or directorys in the list first."));
        return;
    }
    const QString chosen = Util::OpenDirectoryDialog(this);
    if (chosen.isEmpty())
        return;
    const QString dest = QFileInfo(chosen).absoluteFilePath();
    // The destination is checked before StageImage, so a refused folder starts no unpack.
    if (!Fine(EditExportJob::DestinationProblem(m_staging, dest)))
        return;
    // Paths, not Items: the views may change while the waits run.
    QStringList paths;
    for (const Item* item : items)
        paths << item->path;
    // Starts unpacking the image if it has not been staged yet; the export waits on it through the
    // callbacks below.
    StageImage();
    // In order: whether unpacking is running, its percent (0 with no job), whether it failed, and
    // a call that releases the held tasks.
    const StagingWait::Unpacking unpacking{
        [this] { return IsUnpacking(); }, [this] { return m_unpack ? m_unpack->Percent() : 0; },
        [this] { return m_unpackFailed; }, [this] { ReleaseHeldTasks(); }};
    m_exportJob = std::make_unique<EditExportJob>(m_copier, m_staging, unpacking, paths, dest);
    connect(m_exportJob.get(), &Job::finished, this,
            [this] { ShowOutcome(m_exportJob->Outcome()); });
    m_jobProgress.Bind(m_exportJob.get());
    m_exportJob->Start();
}
