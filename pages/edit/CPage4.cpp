#include "pages/edit/CPage4.h"

#include "runtime/edit/EditImageTree.h"
#include "runtime/edit/EditLoad.h"
#include "runtime/edit/EditNames.h"
#include "pages/shared/CallAside.h"
#include "pages/shared/ItemViews.h"
#include "runtime/build/OutputTarget.h"
#include "runtime/files/Log.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/EditItems.h"
#include "runtime/items/ItemPaths.h"
#include "runtime/tools/DebugCategories.h"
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
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

const char* const kViewStyle =
    "background:#ffffff;\nborder:1px solid #C2EFFD;;\ngridline-color:#C2EFFD;;\n"
    "selection-background-color:#C2EFFD;;\nselection-color:#000000;\n"
    "QHeaderView::section{font:13pt;color: black;};\n"
    "QHeaderView::section:focus{font:13pt;color: black;};";

} // namespace

CPage4::CPage4(QWidget* parent)
    : ImageDialog(parent), m_progress(this),
      m_wait(m_progress, m_copier, m_staging,
             {[this]() { return m_unpack.IsRunning(); }, [this]() { return m_unpack.Percent(); },
              [this]() { return m_unpackFailed; }, [this]() { ReleaseHeldTasks(); }}),
      m_exporter(m_wait, m_copier, m_staging, m_progress), m_saver(m_progress),
      m_unpack(m_copier, m_staging)
{
    connect(&m_unpack, &EditUnpack::sigfinished, this, &CPage4::OnExtractFinished);
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage4::StopCreate);
    connect(&m_saver, &EditSave::sigended, this, [this](bool saved) {
        if (saved)
            m_unsaved = false;
        SetButtonsEnabled(true);
    });
    setObjectName(QStringLiteral("CPage4"));
    // Every staged path is reached below the staging folder, never through a link.
    m_copier.SetStagedRoot(m_staging.Path());
}

CPage4::~CPage4()
{
    if (m_loadStop)
        *m_loadStop = true;
    if (m_busy)
        Util::EndWaitCursor();
}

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
    while (cut < itemPath.size() && itemPath.at(cut) != QLatin1Char('\\') &&
           itemPath.at(cut) != QLatin1Char('/'))
        ++cut;
    return QStringView(itemPath).left(cut) == EditUnpack::kBootEntry;
}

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
    m_browser.SetViews(m_tree, m_list);

    m_menu = new QMenu(m_list);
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
    if (m_reading)
        return;
    if (m_unpack.IsRunning()) {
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
    const QString imagePath = QFileInfo(path).absoluteFilePath();
    auto held = std::make_unique<HeldImage>();
    QString error;
    if (!held->Open(imagePath, &error)) {
        ShowMessage(QStringLiteral("The image cannot be edited: %1 could not be opened (%2).")
                        .arg(imagePath, error));
        return;
    }
    // The image before, its tree and its changes are void.
    Unload();
    SetButtonsEnabled(false);

    // Reading the image's tree takes seconds for large images: aside, with
    // Load, Back and Save off meanwhile. The reader reads the held file.
    const QString readPath = held->DescriptorPath();
    const int load = ++m_load;
    QPointer<CPage4> self(this);
    m_reading = true;
    auto stop = std::make_shared<StopFlag>(false);
    m_loadStop = stop;
    EditLoad::Result loaded = CallAside<EditLoad::Result>(
        [readPath, imagePath, stop]() { return EditLoad::Read(readPath, imagePath, stop.get()); });
    if (!self)
        return;
    m_reading = false;
    // The page closed meanwhile.
    if (load != m_load)
        return;
    if (!loaded.refusal.isEmpty()) {
        Unload();
        Util::WriteLog(loaded.refusal);
        ShowMessage(loaded.refusal);
        return;
    }
    m_held = std::move(held);
    m_imagePath = imagePath;
    m_plan = loaded.plan;
    m_joliet = loaded.volume.joliet;
    m_volumeId = loaded.volume.volumeId;
    m_entries = EditLoad::Entries(loaded.volume);
    m_nodes = NodeBound(m_entries);
    m_unsafeNames = !loaded.volume.unsafeNames.isEmpty();
    m_itemTree.rootName = QFileInfo(imagePath).fileName();
    m_itemTree.root.children = std::move(loaded.tree.root.children);
    m_bootReport.Start(m_imagePath, m_nodes);
    SetButtonsEnabled(true);
    if (m_browser.HasViews()) {
        m_browser.ShowTree(m_itemTree.rootName, &m_itemTree.root);
        RefreshListView();
    }
    for (const QString& note : EditImageTree::Notes(loaded.tree))
        ShowMessage(note);
}

void CPage4::Unload()
{
    m_unpack.Abandon();
    m_bootReport.Stop();
    m_browser.Clear();
    if (m_browser.HasViews()) {
        m_tree->clear();
        m_list->setRowCount(0);
    }
    m_itemTree.Clear();
    m_plan.reset();
    m_imagePath.clear();
    m_held.reset();
    m_bootEdits.clear();
    m_heldTasks.clear();
    m_changes.Clear();
    m_unsaved = false;
    m_unpackFailed = false;
    m_staged = false;
    m_entries = 0;
    m_unsafeNames = false;
    // Only this page's own folder: another page's staging is never touched.
    m_copier.ClearTasks();
    m_copier.AddTask(m_staging.Path(), QString(), CopyTask::Delete);
    SetButtonsEnabled(false);
    if (m_back && m_loadIso) {
        m_back->setEnabled(true);
        m_loadIso->setEnabled(true);
    }
    if (m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    }
}

void CPage4::StageImage()
{
    if (m_staged || !m_held)
        return;
    m_staged = true;
    m_unpackFailed = false;
    m_unpack.Start(m_held->DescriptorPath(), m_held->Descriptor(), m_nodes, m_entries,
                   m_unsafeNames);
}

void CPage4::OnExtractFinished()
{
    qDebug() << "CPage4::OnExtractFinished() is called!!";
    ReleaseHeldTasks();
    if (m_unpack.Succeeded()) {
        if (!m_unpack.Notes().isEmpty())
            ShowMessage(m_unpack.Notes().join(QLatin1Char('\n')));
        return;
    }
    m_unpackFailed = true;
    ShowMessage(m_unpack.FailureText());
}

void CPage4::RefreshListView()
{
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
    if (m_browser.OpenTreeNode())
        RefreshListView();
}

void CPage4::OnListViewDoubleClicked()
{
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
    if (m_menu)
        m_menu->exec(QCursor::pos());
}

QString CPage4::LeaveQuestion() const
{
    return m_unsaved ? QStringLiteral(":/nwu/leave_edit") : QString();
}

void CPage4::done(int result)
{
    ImageDialog::done(result);
    if (isVisible() || m_saver.IsRunning() || m_wait.IsWaiting())
        return;
    // A load still reading its image ends there.
    ++m_load;
    if (m_loadStop)
        *m_loadStop = true;
    Unload();
}

void CPage4::SubmitTask(const QString& source, const QString& target, int kind)
{
    m_unsaved = true;
    if (m_unpack.IsRunning() || !m_staged) {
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

Item* CPage4::ParentOf(const Item& item)
{
    const QString parent = EditItems::ParentPath(item.path);
    return parent.isEmpty() ? &m_itemTree.root : m_itemTree.Find(parent);
}

void CPage4::RefreshViews()
{
    if (!m_browser.HasViews())
        return;
    m_browser.RebuildTree(m_itemTree.rootName, &m_itemTree.root);
    RefreshListView();
    RefreshTreeWidget();
}

QString CPage4::ShownName(const QString& itemPath)
{
    QString name = LastComponent(itemPath);
    if (name.isEmpty())
        return QStringLiteral("(an entry without a name)");
    // Control characters are shown, not acted on by the message box.
    name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    name.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool CPage4::FolderTakesChanges(const Item& folder)
{
    if (folder.path.isEmpty() || IsUsableItemPath(folder.path))
        return true;
    ShowMessage(QStringLiteral("Nothing can be added to \"%1\": its name in the image would "
                               "lead outside the image's folder.")
                    .arg(folder.path));
    return false;
}

void CPage4::OnAdd()
{
    Item* current = m_browser.Current();
    if (!current || !FolderTakesChanges(*current))
        return;
    const QStringList paths = Util::PickFilesAndFolders(this);
    if (paths.isEmpty())
        return;
    QStringList refused;
    QStringList problems;
    for (const QString& path : paths) {
        const QFileInfo picked(path);
        // A picked link adds what it leads to, under the link's name.
        QFileInfo entry = picked;
        if (picked.isSymLink()) {
            const QString target = picked.canonicalFilePath();
            entry = QFileInfo(target);
            if (!target.isEmpty() && entry.isDir() && entry.fileName() != picked.fileName()) {
                problems << QStringLiteral("\"%1\" cannot be added: it is a link to the folder "
                                           "\"%2\", which has another name; add that folder "
                                           "itself.")
                                .arg(picked.absoluteFilePath(), target);
                continue;
            }
        }
        const QString source = entry.absoluteFilePath();
        if (!entry.exists() || (entry.isDir() && m_staging.LiesWithin(source))) {
            refused << picked.fileName();
            continue;
        }
        Item item = EditItems::FromDisk(current->path, entry);
        item.path = current->path.isEmpty() ? picked.fileName()
                                            : current->path + QLatin1Char('\\') + picked.fileName();
        if (current->children.Find(item.path)) {
            refused << picked.fileName();
            continue;
        }
        if (entry.isDir())
            EditItems::AddFolderContents(&item, source);
        const QString problem =
            EditNames::AddProblem(item, picked.absoluteFilePath(), picked.fileName());
        if (!problem.isEmpty()) {
            problems << problem;
            continue;
        }
        if (!m_itemTree.Insert(item)) {
            refused << picked.fileName();
            continue;
        }
        m_changes.Added(source, item.path);
        const QString parent =
            current->path.isEmpty() ? m_staging.Path() : m_staging.PathOf(current->path);
        SubmitTask(source, entry.isDir() ? parent : m_staging.PathOf(item.path), CopyTask::Copy);
    }
    RefreshViews();
    if (!refused.isEmpty())
        problems << QStringLiteral("These were not added: the folder already holds an entry of "
                                   "that name, or they cannot be read: %1")
                        .arg(refused.join(QStringLiteral(", ")));
    if (!problems.isEmpty())
        ShowMessage(problems.join(QLatin1Char('\n')));
}

void CPage4::OnDelete()
{
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select one row in the table list first"));
        return;
    }
    QStringList kept;
    for (Item* item : items) {
        const QString path = item->path;
        Item* parent = ParentOf(*item);
        if (!IsUsableItemPath(path) || !parent || !parent->children.Remove(path)) {
            kept << ShownName(path);
            continue;
        }
        m_bootEdits.append({QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')), QString()});
        m_changes.Deleted(path);
        SubmitTask(m_staging.PathOf(path), QString(), CopyTask::Delete);
    }
    RefreshViews();
    if (!kept.isEmpty())
        ShowMessage(QStringLiteral("These entries were not deleted: their names in the image "
                                   "cannot be used on disk: %1")
                        .arg(kept.join(QStringLiteral(", "))));
}

void CPage4::OnRename()
{
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select one row in the table list first"));
        return;
    }
    const Item* item = items.first();
    if (!IsUsableItemPath(item->path)) {
        ShowMessage(QStringLiteral("%1 cannot be renamed: its name in the image cannot be used "
                                   "on disk.")
                        .arg(ShownName(item->path)));
        return;
    }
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
    const QString nameProblem = EditNames::GivenNameProblem(newName, parentPath, item);
    if (!nameProblem.isEmpty()) {
        ShowMessage(nameProblem);
        return;
    }
    if (parent->children.Find(newPath)) {
        ShowMessage(QStringLiteral("The folder already holds an entry named \"%1\".").arg(newName));
        return;
    }
    const QString oldPath = item->path;
    const Item moved = EditItems::MovedTo(*item, newPath);
    parent->children.Replace(oldPath, moved);
    m_bootEdits.append({QString(oldPath).replace(QLatin1Char('\\'), QLatin1Char('/')),
                        QString(newPath).replace(QLatin1Char('\\'), QLatin1Char('/'))});
    m_changes.Renamed(oldPath, newPath);
    SubmitTask(m_staging.PathOf(oldPath), m_staging.PathOf(newPath), CopyTask::Rename);
    RefreshViews();
}

void CPage4::OnNew()
{
    Item* current = m_browser.Current();
    if (!current || !FolderTakesChanges(*current))
        return;
    QString name;
    if (!AskForName(QStringLiteral("New Folder"), &name))
        return;
    const QString path = current->path.isEmpty() ? name : current->path + QLatin1Char('\\') + name;
    if (!EditItems::IsUsableName(name) || current->children.Find(path)) {
        ShowMessage(QStringLiteral("\"%1\" cannot be used as a new folder's name here.").arg(name));
        return;
    }
    const QString nameProblem = EditNames::GivenNameProblem(name, current->path, nullptr);
    if (!nameProblem.isEmpty()) {
        ShowMessage(nameProblem);
        return;
    }
    Item folder;
    folder.path = path;
    folder.isDir = true;
    folder.time = Util::FormatTime(QDateTime::currentDateTime());
    m_itemTree.Insert(folder);
    m_changes.MadeFolder(path);
    SubmitTask(m_staging.PathOf(path), QString(), CopyTask::MakeFolder);
    RefreshViews();
}

void CPage4::OnSave()
{
    if (m_itemTree.root.children.isEmpty()) {
        ShowMessage(QStringLiteral("Please add files or directorys first!"));
        return;
    }
    if (!m_plan || !m_held) {
        ShowMessage(QStringLiteral("The image could not be read, so it cannot be saved. Load it "
                                   "again."));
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
    m_wait.Begin();
    m_progress.show();
    m_progress.SetRange(0, 100);
    if (!BootSetupReady())
        return;
    // Files, boot images and partitions come from the loaded image: it must be as it was.
    const QString changed = ImageChanged();
    if (!changed.isEmpty()) {
        m_progress.hide();
        ShowMessage(changed);
        return;
    }
    const EditBootSetup boot = CurrentBootSetup();
    const auto savedFile = [this](const QString& path) { return IsSavedFile(path); };
    const auto taken = [this](const QString& name) {
        return m_itemTree.root.children.Find(name) != nullptr;
    };
    const QStringList arguments = EditBootSetup::ReadingFrom(boot.Arguments(savedFile, taken),
                                                             m_imagePath, m_held->DescriptorPath());
    const QStringList lost = boot.LostEntries(savedFile);
    if (!lost.isEmpty()) {
        m_progress.hide();
        if (!AskInWords(QStringLiteral("These boot images of the loaded image were deleted or "
                                       "renamed away: %1. Save the ISO file without their boot "
                                       "entries? It may then not start the way the loaded "
                                       "image did.")
                            .arg(lost.join(QStringLiteral(", ")))))
            return;
        m_progress.show();
    }
    m_outputPath = output;
    SetButtonsEnabled(false);
    QPointer<CPage4> self(this);
    m_saver.StartOnImage(m_held->DescriptorPath(), m_held->Descriptor(), m_changes.Commands(),
                         arguments, m_joliet, m_outputPath, m_nodes,
                         [self]() { return self ? self->ImageChanged() : QString(); });
}

QString CPage4::ImageChanged() const
{
    const QString change = m_held ? m_held->Change() : QStringLiteral("it is no longer open");
    if (change.isEmpty())
        return {};
    return QStringLiteral("Saving the ISO file failed: the loaded image %1 was changed, removed "
                          "or replaced since it was loaded (%2), and the save takes its files "
                          "from it. Nothing was saved. Load it again.")
        .arg(m_imagePath, change);
}

bool CPage4::BootSetupReady()
{
    if (m_bootReport.IsRunning()) {
        m_progress.SetText(QStringLiteral("Reading the image's boot setup..."));
        QEventLoop loop;
        connect(&m_bootReport, &EditBootReport::sigfinished, &loop, &QEventLoop::quit);
        connect(&m_progress, &CProgressDialog::SigCancel, &loop, &QEventLoop::quit);
        loop.exec();
        if (m_bootReport.IsRunning())
            return false; // stopped
    }
    QString error = m_bootReport.ErrorText();
    if (error.isEmpty() && !m_bootReport.Setup().uncertain.isEmpty())
        error = QStringLiteral("xorriso's report of it holds a line the page cannot read for "
                               "certain: %1")
                    .arg(EditImageTree::Shown(m_bootReport.Setup().uncertain.first()));
    if (error.isEmpty())
        return true;
    if (error.endsWith(QLatin1Char('.')))
        error.chop(1); // it stands in parentheses
    m_progress.hide();
    ShowMessage(QStringLiteral("Saving the ISO file failed: how the loaded image boots could "
                               "not be read (%1). Nothing was saved, so that no boot entry is "
                               "lost.")
                    .arg(error));
    return false;
}

EditBootSetup CPage4::CurrentBootSetup() const
{
    EditBootSetup boot = m_bootReport.Setup();
    boot.EnsureVolumeId(m_volumeId);
    for (const auto& [from, to] : m_bootEdits) {
        if (to.isEmpty())
            boot.Deleted(from);
        else
            boot.Renamed(from, to);
    }
    return boot;
}

QStringList CPage4::SaveBootArguments() const
{
    return CurrentBootSetup().Arguments([this](const QString& path) { return IsSavedFile(path); });
}

bool CPage4::IsSavedFile(const QString& treePath) const
{
    const Item* node = &m_itemTree.root;
    QString itemPath;
    for (const QString& part : treePath.split(QLatin1Char('/'))) {
        itemPath = itemPath.isEmpty() ? part : itemPath + QLatin1Char('\\') + part;
        node = node->children.Find(itemPath);
        if (!node)
            return false;
    }
    return !node->isDir;
}

void CPage4::StopCreate()
{
    m_wait.Stop();
    if (m_saver.IsRunning()) {
        m_saver.Stop();
        SetButtonsEnabled(true);
    }
    m_progress.hide();
}

void CPage4::OnExport()
{
    const QList<Item*> items = m_browser.TickedItems();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("Please select files or directorys in the list first."));
        return;
    }
    const QString chosen = Util::OpenDirectoryDialog(this);
    if (chosen.isEmpty())
        return;
    const QString dest = QFileInfo(chosen).absoluteFilePath();
    const QString problem = m_exporter.DestinationProblem(dest);
    if (!problem.isEmpty()) {
        ShowMessage(problem);
        return;
    }
    // Paths, not Items: the views may change while the waits run.
    QStringList paths;
    for (const Item* item : items)
        paths << item->path;
    StageImage();
    m_exporter.Run(paths, dest);
}
