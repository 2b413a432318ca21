/*
 * Runs the create page: the user adds files and folders to an in-memory collection tree shown in a
 * tree view, and CreateJob builds the image from it. Work that walks the disk or the collection
 * runs through CallAside, and building or deleting rows runs in time slices through InSlices.
 * BeginBusy and EndBusy bracket both, and eventFilter drops input to the page meanwhile. The page
 * can go away while that work runs, so each caller checks a QPointer before touching members
 * again. OnCreate checks the collection, image type, large files and output path before starting
 * the job, and OnCreateFinished reports the outcome and emits sigcreateended.
 */
#include "pages/create/CPage3.h"

#include "pages/create/CreateForm.h"

#include "pages/create/CollectionView.h"
#include "pages/create/RowBuilder.h"
#include "pages/shared/CallAside.h"
#include "pages/shared/ShowOutcome.h"
#include "runtime/build/CollectionEntries.h"
#include "runtime/build/LeftOut.h"
#include "runtime/build/MkisofsOutcome.h"
#include "runtime/build/MkisofsProgress.h"
#include "runtime/build/OutputTarget.h"
#include "runtime/build/PathList.h"
#include "runtime/files/Log.h"
#include "runtime/files/TextFormat.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyTreeWidget.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

namespace {

// Separator of virtual paths inside the image, as in "docs\a.txt".
const QChar kSeparator = QLatin1Char('\\');
// How many names NameList passes on to Util::NameList for the large-file refusal.
constexpr int kNamesShown = 8;

QString NameList(const QStringList& names)
{
    return Util::NameList(names, kNamesShown);
}

} // namespace

// m_jobProgress takes the dialog by reference, so m_progress must be declared before it, as the
// header does.
CPage3::CPage3(QWidget* parent) : ImageDialog(parent), m_progress(this), m_jobProgress(m_progress)
{
    BuildWidgets();
    // Until a build is chosen, OutputPath reports the staging folder; a staging area that failed
    // is only logged here and refused later by AddEntries and OnCreate.
    m_outputPath = m_staging.Path();
    if (!m_staging.IsReady())
        qDebug() << "CPage3:" << m_staging.ErrorText();
    // A build's dialog is not closed by the window manager: only Stop ends it.
    m_progress.installEventFilter(this);
    // Cancel only asks the job to stop; the outcome arrives later through OnCreateFinished.
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage3::StopCreate);
}

CPage3::~CPage3()
{
    // Removed first so that eventFilter is not called for the dialog while the page's members are
    // being destroyed.
    m_progress.removeEventFilter(this);
    // The job reads the collection: it goes first, ending its tool and
    // removing its part file.
    m_job.reset();
}

CPage3::State CPage3::CurrentState() const
{
    // A finished job still held in m_job counts as Idle; only a running job is Preparing or
    // Building.
    if (!m_job || !m_job->IsRunning())
        return Idle;
    return m_job->IsBuilding() ? Building : Preparing;
}

void CPage3::BuildWidgets()
{
    const CreateForm form = CreateForm::Build(this);
    m_list = form.list;
    m_jolet = form.jolet;
    m_iso9600 = form.iso9600;
    m_udf = form.udf;
    m_sizeFrame = form.sizeFrame;
    m_totalSize = form.totalSize;
    m_maxSize = form.maxSize;
    m_gauge = form.gauge;
    m_addFile = form.addFile;
    m_addDir = form.addDir;
    m_remove = form.remove;
    m_create = form.create;
    m_back = form.back;
    m_menu = form.menu;

    // The buttons and the context-menu actions lead to the same slots, so adding and removing
    // behave alike from either.
    connect(m_addFile, qOverload<>(&CImageButton::clicked), this, &CPage3::OnAddFile);
    connect(m_addDir, qOverload<>(&CImageButton::clicked), this, &CPage3::OnAddDir);
    connect(m_remove, qOverload<>(&CImageButton::clicked), this, &CPage3::OnRemove);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    connect(m_create, qOverload<>(&CImageButton::clicked), this, &CPage3::OnCreate);
    connect(form.addFiles, &QAction::triggered, this, &CPage3::OnAddFile);
    connect(form.addDirs, &QAction::triggered, this, &CPage3::OnAddDir);
    connect(form.removeAction, &QAction::triggered, this, &CPage3::OnRemove);
    // A press on an empty area clears the selection (see OnTreeClicked), which makes later adds go
    // to the root.
    connect(m_list, &QAbstractItemView::pressed, this, &CPage3::OnTreeClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPage3::OnListContextMenuRequest);
}

// No selection means the root: empty path, null row, usable. A selected folder row is usable; a
// selected file, or a row whose path is not in the collection, is not, and AddEntries then does
// nothing.
CPage3::Target CPage3::TargetFolder()
{
    Target target;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        target.usable = true;
        return target;
    }
    target.row = selected.first();
    target.path = CollectionView::VirtualPath(target.row);
    const Item* item = m_collection.Find(target.path);
    target.usable = item && item->isDir;
    return target;
}

void CPage3::OnAddFile()
{
    const QStringList files = Util::OpenFilesDialog(this);
    if (!files.isEmpty())
        AddEntries(files);
}

void CPage3::OnAddDir()
{
    const QStringList folders = Util::PickFolders(this);
    if (!folders.isEmpty())
        AddEntries(folders);
}

// Works in three phases: cheap checks on this thread, the disk walk through CallAside, then
// insertion and row building back here. Duplicates are skipped silently; staging entries and
// failed entries are gathered into one message shown at the end.
void CPage3::AddEntries(const QStringList& paths)
{
    // A call while another walk or slice loop runs is dropped, not queued.
    if (m_busy)
        return;
    const Target target = TargetFolder();
    if (!target.usable)
        return;
    if (!m_staging.IsReady()) {
        ShowMessage(m_staging.ErrorText());
        return;
    }
    struct Candidate
    {
        QString chosen;
        QString name;
        QString virtualPath;
        bool staging = false; // holds or lies within the staging folder: never walked
        bool made = false;
        Item item;
        QString problem;
    };
    QList<Candidate> candidates;
    for (const QString& path : paths) {
        Candidate candidate;
        candidate.chosen = path;
        candidate.name = CollectionEntries::NameOf(path);
        // Example: target "docs" and chosen "/tmp/a.txt" give "docs\a.txt"; at the root it is just
        // "a.txt".
        candidate.virtualPath =
            target.path.isEmpty() ? candidate.name : target.path + kSeparator + candidate.name;
        const QString source = QFileInfo(QDir::cleanPath(path)).absoluteFilePath();
        // Both directions are refused: a source inside the staging folder, and a source that holds
        // the staging folder, such as one of its parent folders.
        candidate.staging = m_staging.Contains(source) || m_staging.LiesWithin(source);
        candidates << candidate;
    }

    BeginBusy();
    QPointer<CPage3> self(this);
    // The folder walk reads the disk: aside, however many entries it finds.
    CallAside<bool>([&candidates]() {
        for (Candidate& candidate : candidates)
            if (!candidate.staging)
                candidate.made = CollectionEntries::Make(candidate.chosen, candidate.virtualPath,
                                                         &candidate.item, &candidate.problem);
        return true;
    });
    if (!self)
        return;
    QStringList problems;
    QList<const Item*> added;
    for (Candidate& candidate : candidates) {
        // The same virtual path twice: the first one stays, without a message.
        if (!candidate.name.isEmpty() && m_collection.Find(candidate.virtualPath))
            continue;
        if (candidate.staging) {
            problems << QStringLiteral("\"%1\" cannot be added: it holds or is part of the "
                                       "program's staging folder.")
                            .arg(candidate.chosen);
            continue;
        }
        if (!candidate.made) {
            problems << candidate.problem;
            continue;
        }
        // The subtree moves in afterwards: inserting copies the Item.
        ItemChildren children = std::move(candidate.item.children);
        if (!m_collection.Insert(candidate.item))
            continue;
        // Looked up again because Insert stores a copy and hands back no pointer to it.
        Item* item = m_collection.Find(candidate.virtualPath);
        if (!item)
            continue;
        item->children = std::move(children);
        added << item;
        m_unsaved = true;
    }
    // Rows are built only for entries that made it into the collection, under the target row or at
    // the top level.
    ShowRows(added, target.row);
    if (!self)
        return;
    UpdateTotalSize();
    if (!self)
        return;
    EndBusy();
    if (!problems.isEmpty())
        ShowMessage(problems.join(QLatin1Char('\n')));
}

bool CPage3::InSlices(const std::function<bool(qint64)>& step)
{
    // A few milliseconds at a time, the event loop turning in between.
    constexpr qint64 kSliceNs = 4000000;
    // A step that finishes within its first slice returns at once, without a nested loop.
    if (step(kSliceNs))
        return true;
    QPointer<CPage3> self(this);
    QEventLoop loop;
    QTimer slices;
    connect(&slices, &QTimer::timeout, &loop, [&]() {
        if (step(kSliceNs))
            loop.quit();
    });
    // A zero interval fires on each pass of the nested loop, so painting and other events are
    // handled between slices.
    slices.start(0);
    loop.exec();
    // The QPointer tells whether the page survived the nested loop.
    return !self.isNull();
}

void CPage3::ShowRows(const QList<const Item*>& items, QTreeWidgetItem* below)
{
    // Each subtree is attached only once RowBuilder has finished it, so the view never shows part
    // of one; if the page goes away, the remaining items get no rows.
    for (const Item* item : items) {
        RowBuilder builder(*item);
        if (!InSlices([&builder](qint64 budgetNs) { return builder.Step(budgetNs); }))
            return;
        QTreeWidgetItem* row = builder.Take();
        if (below)
            below->addChild(row);
        else
            m_list->addTopLevelItem(row);
    }
}

void CPage3::DiscardRows(QTreeWidgetItem* row)
{
    // Taken out of the view first, so that the view is done with them at once.
    if (QTreeWidgetItem* parent = row->parent())
        parent->removeChild(row);
    else
        m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(row));
    // An explicit stack instead of deleting row at once, which would delete its whole subtree in
    // one go; here each item's children are taken out first and deleted a batch at a time.
    std::vector<QTreeWidgetItem*> doomed{row};
    InSlices([&doomed](qint64 budgetNs) {
        QElapsedTimer clock;
        clock.start();
        int deleted = 0;
        while (!doomed.empty()) {
            QTreeWidgetItem* next = doomed.back();
            doomed.pop_back();
            const QList<QTreeWidgetItem*> children = next->takeChildren();
            doomed.insert(doomed.end(), children.begin(), children.end());
            delete next;
            // The clock is read only every 64 deletions, so a slice can overrun its budget by up
            // to 63 deletions.
            if (++deleted % 64 == 0 && clock.nsecsElapsed() >= budgetNs)
                break;
        }
        // The stack holds every row still to delete, so none is lost between slices.
        return doomed.empty();
    });
    // Rows left over when the page went away meanwhile.
    for (QTreeWidgetItem* left : doomed)
        delete left;
}

void CPage3::OnRemove()
{
    if (m_busy)
        return;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // Only the first selected row is removed; SetUp allows a single selection.
    QTreeWidgetItem* row = selected.first();
    const QString virtualPath = CollectionView::VirtualPath(row);
    Item* item = m_collection.Find(virtualPath);
    if (!item)
        return;
    BeginBusy();
    QPointer<CPage3> self(this);
    // A folder's subtree is freed aside; the rows go in slices.
    ItemChildren subtree = std::move(item->children);
    // The subtree is moved out first, so Remove frees only the emptied Item.
    m_collection.Remove(virtualPath);
    CallAside<bool>([&subtree]() {
        // Moving into a local makes the subtree's destruction happen where the lambda runs, not
        // when subtree leaves scope here.
        ItemChildren freed = std::move(subtree);
        return true;
    });
    if (!self)
        return;
    // The row is still the one read from the selection, since the page took no input while busy.
    DiscardRows(row);
    if (!self)
        return;
    m_unsaved = true;
    UpdateTotalSize();
    if (self)
        EndBusy();
}

void CPage3::UpdateTotalSize()
{
    // Every source is looked at again: aside for large collections. The
    // caller keeps the page busy, so the collection stays as it is meanwhile.
    const Item& root = m_collection.root;
    const qint64 size = CallAside<qint64>([&root]() { return CollectionEntries::TotalSize(root); });
    // The gauge shows the same total as the label, as a percentage of the gauge's scale.
    m_totalSize->setText(CollectionView::TotalSizeText(size));
    m_gauge->setValue(CollectionView::GaugeValue(size));
}

// A filter on the application routes every event through eventFilter, where input to this page is
// dropped while m_busy is set. Each BeginBusy needs one EndBusy.
void CPage3::BeginBusy()
{
    m_busy = true;
    Util::BeginWaitCursor();
    qApp->installEventFilter(this);
}

// The reverse order of BeginBusy; m_busy is cleared last.
void CPage3::EndBusy()
{
    qApp->removeEventFilter(this);
    Util::EndWaitCursor();
    m_busy = false;
}

// The first checked button wins, in the order Joliet, ISO 9660, UDF; none checked gives no type,
// and OnCreate refuses.
std::optional<MkisofsCommand::ImageType> CPage3::CheckedType() const
{
    if (m_jolet->isChecked())
        return MkisofsCommand::Joliet;
    if (m_iso9600->isChecked())
        return MkisofsCommand::Iso9660;
    if (m_udf->isChecked())
        return MkisofsCommand::Udf;
    return std::nullopt;
}

void CPage3::OnCreate()
{
    // Each failing check below shows a message (or nothing, for a cancelled save dialog) and
    // starts no job.
    if (CurrentState() != Idle || m_busy)
        return;
    if (m_collection.root.children.isEmpty()) {
        ShowMessage(QStringLiteral("Please add files or directorys first!"));
        return;
    }
    const std::optional<MkisofsCommand::ImageType> type = CheckedType();
    if (!type) {
        ShowMessage(QStringLiteral("Please select one type"));
        return;
    }
    if (!m_staging.IsReady()) {
        ShowMessage(m_staging.ErrorText());
        return;
    }
    const Item& root = m_collection.root;
    QPointer<CPage3> self(this);
    // The look at every source's size runs aside, the page busy meanwhile.
    BeginBusy();
    const QStringList largeFiles =
        CallAside<QStringList>([&root]() { return CollectionEntries::LargeFiles(root); });
    if (!self)
        return;
    // Called before the refusal message and the save dialog, so that they take input.
    EndBusy();
    // Large files stop the build only for a type that cannot hold them; otherwise their list goes
    // into the settings.
    if (!largeFiles.isEmpty() && !MkisofsCommand::HoldsLargeFiles(*type)) {
        ShowMessage(MkisofsCommand::LargeFilesRefusal(*type, NameList(largeFiles)));
        return;
    }

    const QString chosen = Util::SaveFileDialog(this, QStringLiteral("ISO Files(*.ISO)"));
    if (chosen.isEmpty())
        return;
    const QString output = QFileInfo(chosen).absoluteFilePath();
    if (m_staging.Contains(output)) {
        ShowMessage(QStringLiteral("The ISO file cannot be saved inside the program's staging "
                                   "folder. Choose another folder."));
        return;
    }
    // Set before the job starts, so OutputPath reports it even when the build fails.
    m_outputPath = output;
    CreateJob::Settings settings;
    settings.type = *type;
    settings.output = output;
    settings.listFolder = m_staging.Path();
    settings.largeFiles = largeFiles;
    // The progress dialog is modal: the collection stays as it is meanwhile.
    m_job = std::make_unique<CreateJob>(m_collection.root, settings);
    m_job->SetQuestions(&m_questions);
    // Connected before Start, so a finish during Start is still received.
    connect(m_job.get(), &Job::finished, this, &CPage3::OnCreateFinished);
    m_jobProgress.Bind(m_job.get());
    m_job->Start();
}

void CPage3::OnCreateOutput(QString line)
{
    // Only logs the line; the quotes show leading and trailing spaces.
    qCDebug(lcToolOutput) << "CPage3::OnCreateOutput" << ('"' + line + '"');
}

void CPage3::OnCreateFinished()
{
    // m_job is kept after finishing; CurrentState reads it as Idle, and the next OnCreate replaces
    // it.
    const JobOutcome outcome = m_job->Outcome();
    ShowOutcome(outcome);
    EndSequence(outcome.IsDone());
}

void CPage3::StopCreate()
{
    if (m_job)
        m_job->Stop();
}

QString CPage3::LeaveQuestion() const
{
    // Unsaved changes alone are not enough: with every entry removed, the page closes without a
    // question.
    const bool collected = !m_collection.root.children.isEmpty();
    return m_unsaved && collected ? QStringLiteral(":/nwu/leave_create") : QString();
}

void CPage3::EndSequence(bool built)
{
    // Only a successful build clears m_unsaved; after a failed or stopped one, leaving still asks.
    if (built)
        m_unsaved = false;
    emit sigcreateended(built);
}

bool CPage3::eventFilter(QObject* watched, QEvent* event)
{
    // While busy, input and close events for the page or any widget inside it are dropped;
    // painting and all other events pass.
    if (m_busy && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget)) {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                return true;
            case QEvent::Close:
                // The close is also marked as refused, so the window stays open.
                event->ignore();
                return true;
            default:
                break;
            }
        }
    }
    // Only Stop, or Escape as its key, ends a build. A dialog minimised or
    // hidden by the window manager goes on; closing it is not offered.
    if (watched == &m_progress && CurrentState() != Idle) {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
    }
    return ImageDialog::eventFilter(watched, event);
}

void CPage3::OnTreeClicked(QModelIndex index)
{
    // A press below the last row gives an invalid index; clearing the selection there makes the
    // root the add target.
    if (!index.isValid() || index.row() < 0)
        m_list->clearSelection();
}

void CPage3::OnListContextMenuRequest(QPoint /*pos*/)
{
    // Opens at the cursor's global position rather than at pos, which is in the view's local
    // coordinates.
    m_menu->exec(QCursor::pos());
}
