#include "pages/create/CPage3.h"

#include "pages/create/CollectionEntries.h"
#include "pages/create/CollectionView.h"
#include "pages/create/LeftOut.h"
#include "pages/create/PathList.h"
#include "pages/create/RowBuilder.h"
#include "pages/shared/CallAside.h"
#include "pages/shared/MkisofsOutcome.h"
#include "pages/shared/MkisofsProgress.h"
#include "pages/shared/OutputTarget.h"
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

const QChar kSeparator = QLatin1Char('\\');
constexpr int kToolLinesKept = 200;
constexpr int kNamesShown = 8;

const char* const kGaugeStyle =
    "QProgressBar{border:1px solid #C2EFFD;border-radius:4px;background:#F4FCFF;}"
    "QProgressBar::chunk{border-radius:3px;background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
    "stop:0 #9fe0f0,stop:1 #62c3de);}";

QRadioButton* MakeRadio(QWidget* page, const char* name, const char* text, const QRect& place)
{
    auto* radio = new QRadioButton(QLatin1String(text), page);
    radio->setObjectName(QLatin1String(name));
    radio->setGeometry(place);
    radio->setStyleSheet(RadioIndicatorStyle());
    return radio;
}

// "a, b and 3 more", for messages that name entries.
QString NameList(const QStringList& names)
{
    return Util::NameList(names, kNamesShown);
}

QString ListProblem(const PathList::Result& listed)
{
    if (!listed.error.isEmpty())
        return listed.error;
    if (!listed.missing.isEmpty())
        return QStringLiteral("Creating the ISO file failed: these entries no longer exist on "
                              "disk: %1. Put them back or remove them, then press \"create\" "
                              "again.")
            .arg(NameList(listed.missing));
    return QStringLiteral("Creating the ISO file failed: these entries are no longer the files "
                          "or links that were added: %1. Remove them and add them again.")
        .arg(NameList(listed.changed));
}

// Said after a build whose image has a Joliet tree: it cannot hold links.
QString LinkNote(MkisofsCommand::ImageType type, const QStringList& links)
{
    const QString count = links.size() == 1
                              ? QStringLiteral("1 link is kept as a link")
                              : QStringLiteral("%1 links are kept as links").arg(links.size());
    const QString parts = type == MkisofsCommand::Udf ? QStringLiteral("Joliet and UDF parts")
                                                      : QStringLiteral("Joliet part");
    return QStringLiteral("%1 for Linux and macOS (Rock Ridge) and left out of the image's %2, "
                          "which Windows reads: %3.")
        .arg(count, parts, NameList(links));
}

} // namespace

CPage3::CPage3(QWidget* parent) : ImageDialog(parent), m_progress(this)
{
    BuildWidgets();
    m_outputPath = m_staging.Path();
    if (!m_staging.IsReady())
        qDebug() << "CPage3:" << m_staging.ErrorText();
    // Escape hides the dialog without its Stop signal; the filter makes it Stop.
    m_progress.installEventFilter(this);
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage3::StopCreate);
}

CPage3::~CPage3()
{
    m_progress.removeEventFilter(this);
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
    // The runners' destructors end their tools; only then can the part file go.
    m_retired.Clear();
    if (!m_partPath.isEmpty() && m_state == Building)
        OutputTarget::DropPart(m_partPath);
}

void CPage3::BuildWidgets()
{
    setObjectName(QStringLiteral("CPage3"));
    setWindowTitle(QStringLiteral("Dialog"));
    SetBackgroundImage(QStringLiteral(":/nwu/page3"));

    m_list = new CMyTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->move(11, 48);
    m_list->setFixedSize(643, 226);
    CollectionView::SetUp(m_list);

    m_jolet = MakeRadio(this, "jolet", "ISO9660 Jolet", QRect(76, 298, 121, 16));
    m_iso9600 = MakeRadio(this, "iso9600", "ISO9660", QRect(196, 298, 89, 16));
    m_udf = MakeRadio(this, "udf", "UDF ISO", QRect(292, 298, 89, 16));
    m_jolet->setChecked(true);

    m_sizeFrame = new QWidget(this);
    m_sizeFrame->setObjectName(QStringLiteral("widget"));
    m_sizeFrame->move(11, 333);
    m_sizeFrame->setFixedSize(643, 62);
    // A plain QWidget paints its style sheet only with this attribute.
    m_sizeFrame->setAttribute(Qt::WA_StyledBackground, true);
    m_sizeFrame->setStyleSheet(QStringLiteral("#widget{border:1px solid #C2EFFD;}"));

    m_totalSize = new QLabel(QStringLiteral("Total Size: 0KB"), m_sizeFrame);
    m_totalSize->setObjectName(QStringLiteral("totalsize"));
    m_totalSize->setGeometry(10, 8, 161, 16);
    m_totalSize->setStyleSheet(QStringLiteral("border:none;"));

    m_maxSize = new QLabel(QStringLiteral("Max Size: 5.00 GB"), m_sizeFrame);
    m_maxSize->setObjectName(QStringLiteral("label_2"));
    m_maxSize->setGeometry(m_sizeFrame->width() - 121 - 10, 5, 121, 16);
    m_maxSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_maxSize->setStyleSheet(QStringLiteral("border:none;"));

    m_gauge = new QProgressBar(m_sizeFrame);
    m_gauge->setObjectName(QStringLiteral("progressBar"));
    m_gauge->move(10, 26);
    m_gauge->setFixedSize(m_sizeFrame->width() - 20, 27);
    m_gauge->setRange(0, 100);
    m_gauge->setValue(0);
    m_gauge->setTextVisible(false);
    m_gauge->setStyleSheet(QLatin1String(kGaugeStyle));

    m_addFile = MakeButton(this, "addfile", QStringLiteral(":/nwu/addfile"), 15, 419);
    m_addDir = MakeButton(this, "adddir", QStringLiteral(":/nwu/adddir"), 120, 419);
    m_remove = MakeButton(this, "remove", QStringLiteral(":/nwu/Remove"), 220, 419);
    m_create = MakeButton(this, "create", QStringLiteral(":/nwu/Create-IOS"), 546, 417);
    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/Back"), 435, 417);

    m_menu = new QMenu(m_list);
    auto* addFiles = m_menu->addAction(QStringLiteral("Add Files(&F)"));
    auto* addDirs = m_menu->addAction(QStringLiteral("Add Dirs(&D)"));
    m_menu->addSeparator();
    auto* remove = m_menu->addAction(QStringLiteral("Remove(&R)"));

    connect(m_addFile, qOverload<>(&CImageButton::clicked), this, &CPage3::OnAddFile);
    connect(m_addDir, qOverload<>(&CImageButton::clicked), this, &CPage3::OnAddDir);
    connect(m_remove, qOverload<>(&CImageButton::clicked), this, &CPage3::OnRemove);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &QWidget::close);
    connect(m_create, qOverload<>(&CImageButton::clicked), this, &CPage3::OnCreate);
    connect(addFiles, &QAction::triggered, this, &CPage3::OnAddFile);
    connect(addDirs, &QAction::triggered, this, &CPage3::OnAddDir);
    connect(remove, &QAction::triggered, this, &CPage3::OnRemove);
    connect(m_list, &QAbstractItemView::pressed, this, &CPage3::OnTreeClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPage3::OnListContextMenuRequest);
}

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

void CPage3::AddEntries(const QStringList& paths)
{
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
        candidate.virtualPath =
            target.path.isEmpty() ? candidate.name : target.path + kSeparator + candidate.name;
        const QString source = QFileInfo(QDir::cleanPath(path)).absoluteFilePath();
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
        Item* item = m_collection.Find(candidate.virtualPath);
        if (!item)
            continue;
        item->children = std::move(children);
        added << item;
        m_unsaved = true;
    }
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
    if (step(kSliceNs))
        return true;
    QPointer<CPage3> self(this);
    QEventLoop loop;
    QTimer slices;
    connect(&slices, &QTimer::timeout, &loop, [&]() {
        if (step(kSliceNs))
            loop.quit();
    });
    slices.start(0);
    loop.exec();
    return !self.isNull();
}

void CPage3::ShowRows(const QList<const Item*>& items, QTreeWidgetItem* below)
{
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
            if (++deleted % 64 == 0 && clock.nsecsElapsed() >= budgetNs)
                break;
        }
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
    QTreeWidgetItem* row = selected.first();
    const QString virtualPath = CollectionView::VirtualPath(row);
    Item* item = m_collection.Find(virtualPath);
    if (!item)
        return;
    BeginBusy();
    QPointer<CPage3> self(this);
    // A folder's subtree is freed aside; the rows go in slices.
    ItemChildren subtree = std::move(item->children);
    m_collection.Remove(virtualPath);
    CallAside<bool>([&subtree]() {
        ItemChildren freed = std::move(subtree);
        return true;
    });
    if (!self)
        return;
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
    m_totalSize->setText(CollectionView::TotalSizeText(size));
    m_gauge->setValue(CollectionView::GaugeValue(size));
}

void CPage3::BeginBusy()
{
    m_busy = true;
    Util::BeginWaitCursor();
    qApp->installEventFilter(this);
}

void CPage3::EndBusy()
{
    qApp->removeEventFilter(this);
    Util::EndWaitCursor();
    m_busy = false;
}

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
    if (m_state != Idle || m_busy)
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
    // Both looks at every source run aside, the page busy meanwhile.
    BeginBusy();
    const QStringList largeFiles =
        CallAside<QStringList>([&root]() { return CollectionEntries::LargeFiles(root); });
    if (!self)
        return;
    EndBusy();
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
    BeginBusy();
    const qint64 total =
        CallAside<qint64>([&root]() { return CollectionEntries::TotalSize(root); });
    if (!self)
        return;
    EndBusy();
    const QString problem = OutputTarget::Problem(output, total);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return;
    }
    if (!largeFiles.isEmpty())
        ShowMessage(
            QStringLiteral("These files are 4 GiB - 1 byte or larger: %1. The image keeps them "
                           "whole in its UDF file system, which Windows, macOS and "
                           "Linux read; programs that read only its ISO 9660 or Joliet "
                           "part see them cut short.")
                .arg(NameList(largeFiles)));

    m_state = Preparing;
    m_stopRequested = false;
    m_progress.SetText(QStringLiteral("Creating ISO file..."));
    m_progress.SetRange(0, MkisofsProgress::kRange);
    m_progress.SetValue(0);
    m_progress.show();

    // Every source is looked at once: off the window's thread for large collections.
    // The dialog is modal, so the collection stays as it is meanwhile.
    const QString folder = m_staging.Path();
    const PathList::Result listed =
        CallAside<PathList::Result>([&root, folder]() { return PathList::Write(root, folder); });
    if (!self)
        return;
    if (m_stopRequested) {
        EndSequence(false);
        return;
    }
    if (!listed.Ready()) {
        HideProgress();
        ShowMessage(ListProblem(listed));
        EndSequence(false);
        return;
    }
    if (listed.LeavesOut()) {
        HideProgress();
        if (listed.entries == 0) {
            ShowMessage(LeftOut::NothingLeft(listed.unreadable, listed.special));
            EndSequence(false);
            return;
        }
        const bool buildTheRest = AskInWords(LeftOut::Question(listed.unreadable, listed.special));
        if (!self)
            return;
        if (!buildTheRest) {
            EndSequence(false);
            return;
        }
        m_progress.show();
    }
    m_outputPath = output;
    m_type = *type;
    m_links = listed.links;
    m_unreadable = listed.unreadable;
    m_special = listed.special;
    m_stamps = listed.stamps;
    StartBuild(*type, !largeFiles.isEmpty(), !listed.links.isEmpty());
}

void CPage3::StartBuild(MkisofsCommand::ImageType type, bool largeFiles, bool links)
{
    QString error;
    m_partPath = OutputTarget::NewPartPlace(m_outputPath, &error);
    if (m_partPath.isEmpty()) {
        HideProgress();
        ShowMessage(error);
        EndSequence(false);
        return;
    }
    const QString folder = m_staging.Path();
    const QStringList arguments = MkisofsCommand::Arguments(
        type, m_partPath, PathList::ListFile(folder),
        links ? PathList::JolietHiddenFile(folder) : QString(), largeFiles);
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
    m_toolLines.clear();
    m_runner = std::make_unique<CRunCommandThread>();
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::Mkisofs), arguments);
    connect(m_runner.get(), &CRunCommandThread::standoutputline, this, &CPage3::OnCreateOutput);
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, &CPage3::OnCreateFinished);
    m_state = Building;
    m_runner->Start(QThread::InheritPriority);
}

void CPage3::OnCreateOutput(QString line)
{
    if (sender() && sender() != m_runner.get())
        return;
    if (const std::optional<int> value = MkisofsProgress::Parse(line))
        m_progress.SetValue(*value);
    else if (!line.trimmed().isEmpty()) {
        m_toolLines << line;
        if (m_toolLines.size() > kToolLinesKept)
            m_toolLines.removeFirst();
    }
    qCDebug(lcToolOutput) << "CPage3::OnCreateOutput" << ('"' + line + '"');
}

void CPage3::OnCreateFinished()
{
    if (!m_runner || (sender() && sender() != m_runner.get()))
        return;
    const RunOutcome outcome = m_runner->Outcome();
    m_retired.Add(std::move(m_runner));
    HideProgress();

    const QFileInfo part(m_partPath);
    const qint64 imageSize = part.exists() ? part.size() : -1;
    const QString folder = QFileInfo(m_outputPath).absolutePath();
    const MkisofsOutcome::Cause cause = MkisofsOutcome::CauseOf(outcome, m_toolLines, imageSize);
    QPointer<CPage3> self(this);
    // A source that changed while genisoimage read it leaves an image that
    // holds part of it, or not what was shown: looked at again, aside.
    if (cause == MkisofsOutcome::NoCause || cause == MkisofsOutcome::ToolError) {
        // A copy: it shares the page's list and outlives the page should it go meanwhile.
        const SourceStamps stamps = m_stamps;
        BeginBusy();
        QStringList changed = CallAside<QStringList>([&stamps]() { return stamps.Changed(); });
        if (!self)
            return;
        EndBusy();
        for (const QString& named : m_stamps.NamedIn(m_toolLines))
            if (!changed.contains(named))
                changed << named;
        if (!changed.isEmpty() || SourceStamps::ToolSawChange(m_toolLines)) {
            OutputTarget::DropPart(m_partPath);
            Util::WriteLog(QStringLiteral("CPage3: sources changed during the build: %1")
                               .arg(changed.join(QStringLiteral(", "))));
            ShowMessage(SourceStamps::FailureText(changed));
            EndSequence(false);
            return;
        }
    }
    if (cause != MkisofsOutcome::NoCause) {
        OutputTarget::DropPart(m_partPath);
        Util::WriteLog(
            QStringLiteral("CPage3: genisoimage failed, exit code %1").arg(outcome.exitCode));
        ShowMessage(cause == MkisofsOutcome::LargeFile
                        ? MkisofsCommand::ToolRefusedLargeFile(m_type)
                        : MkisofsOutcome::Message(cause, folder, outcome.exitCode));
        EndSequence(false);
        return;
    }
    QString problem;
    // Aside: on ext4, a rename over an existing file writes the new one out to
    // disk first (about 0.7 s for 1 GiB here).
    const QString partPath = m_partPath;
    const QString output = m_outputPath;
    BeginBusy();
    const bool committed = CallAside<bool>([&partPath, &output, &problem]() {
        return OutputTarget::Commit(partPath, output, &problem);
    });
    if (!self)
        return;
    EndBusy();
    if (!committed) {
        ShowMessage(problem);
        EndSequence(false);
        return;
    }
    QString text = QStringLiteral("Create ISO successfully!");
    if (!m_unreadable.isEmpty() || !m_special.isEmpty())
        text += QStringLiteral("\n\n") + LeftOut::Note(m_unreadable, m_special);
    if (!m_links.isEmpty() && MkisofsCommand::HasJoliet(m_type))
        text += QStringLiteral("\n\n") + LinkNote(m_type, m_links);
    ShowFolderMessage(text, folder);
    EndSequence(true);
}

void CPage3::StopCreate()
{
    if (m_state == Preparing) {
        m_stopRequested = true;
        HideProgress();
        return;
    }
    if (m_state != Building)
        return;
    if (m_runner) {
        m_runner->terminate();
        // Unlinked now; a tool still writing writes into a file that no longer has a name.
        OutputTarget::DropPart(m_partPath);
        const QString part = m_partPath;
        // Should the tool have made the file only after the removal above;
        // unless a new build writes to it by then.
        connect(m_runner.get(), &QThread::finished, this, [this, part]() {
            if (m_state != Building || m_partPath != part)
                OutputTarget::DropPart(part);
        });
        m_retired.Add(std::move(m_runner));
    }
    HideProgress();
    EndSequence(false);
}

QString CPage3::LeaveQuestion() const
{
    const bool collected = !m_collection.root.children.isEmpty();
    return m_unsaved && collected ? QStringLiteral(":/nwu/leave_create") : QString();
}

void CPage3::EndSequence(bool built)
{
    if (built)
        m_unsaved = false;
    m_state = Idle;
    m_stopRequested = false;
    emit sigcreateended(built);
}

void CPage3::HideProgress()
{
    m_progress.hide();
}

bool CPage3::eventFilter(QObject* watched, QEvent* event)
{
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
                event->ignore();
                return true;
            default:
                break;
            }
        }
    }
    // Only Stop, or Escape as its key, ends a build. A dialog minimised or
    // hidden by the window manager goes on; closing it is not offered.
    if (watched == &m_progress && m_state != Idle) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            StopCreate();
            return true;
        }
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
    }
    return ImageDialog::eventFilter(watched, event);
}

void CPage3::OnTreeClicked(QModelIndex index)
{
    if (!index.isValid() || index.row() < 0)
        m_list->clearSelection();
}

void CPage3::OnListContextMenuRequest(QPoint /*pos*/)
{
    m_menu->exec(QCursor::pos());
}
