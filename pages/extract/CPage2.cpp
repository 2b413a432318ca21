#include "pages/extract/CPage2.h"

#include "pages/shared/ItemViews.h"
#include "runtime/extract/ExtractCommand.h"
#include "runtime/extract/ExtractMover.h"
#include "runtime/extract/ExtractProgress.h"
#include "runtime/files/Log.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/DebugCategories.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/CImageButton.h"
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

const char* const kTreeStyle = "background:#E2F8FE;\nborder:1px solid #C2EFFD;\noutline:none;\n"
                               "QTreeView::focus{border: 1px solid #C2EFFD;}";
const char* const kTableStyle =
    "background:#ffffff;\nborder:1px solid #C2EFFD;;\ngridline-color:#C2EFFD;;\n"
    "selection-background-color:#C2EFFD;;\nselection-color:#000000;\n"
    "QHeaderView::section{font:13pt;color: black;};\n"
    "QHeaderView::section:focus{font:13pt;color: black;};";

} // namespace

CPage2::CPage2(QWidget* parent) : ImageDialog(parent), m_progress(this), m_listing(m_itemTree)
{
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage2::OnStopExtract);
    connect(&m_listing, &ImageListing::standoutputline, this, &CPage2::OnLineOutput);
    connect(&m_listing, &ImageListing::sigfinished, this, &CPage2::OnListingRunFinished);
}

CPage2::~CPage2()
{
    if (m_extractRunner)
        m_extractRunner->terminate();
    if (m_busy)
        Util::EndWaitCursor();
    // The runners' destructors end their tools and wait for their threads.
}

void CPage2::InitializeUI()
{
    qDebug() << "CPage2::InitializeUI() is called!!";
    if (m_list)
        return;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPage2"));
    setWindowTitle(QCoreApplication::translate("CPage2", "Dialog"));

    SetBackgroundImage(QStringLiteral(":/nwu/page2"));
    m_loadIso = MakeButton(this, "loadiso", QStringLiteral(":/nwu/loadiso"), 567, 17);
    m_back = MakeButton(this, "back", QStringLiteral(":/nwu/Back"), 11, 417);
    m_extract = MakeButton(this, "extract", QStringLiteral(":/nwu/btnextract"), 546, 417);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setStyleSheet(QLatin1String(kTreeStyle));
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setHeaderHidden(true);
    m_tree->move(10, 54);
    m_tree->setFixedSize(213, 350);

    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setStyleSheet(QLatin1String(kTableStyle));
    m_list->move(223, 54);
    m_list->setFixedSize(431, 350);

    m_header = ItemViews::SetUpTable(m_list);
    ItemViews::SetUpTree(m_tree);
    m_browser.SetViews(m_tree, m_list);

    m_menu = new QMenu(m_list);
    auto* extractAction = new QAction(QStringLiteral("Extract(&E)"), this);
    m_menu->addAction(extractAction);
    connect(extractAction, &QAction::triggered, this, &CPage2::OnExtract);

    connect(m_loadIso, qOverload<>(&CImageButton::clicked), this, &CPage2::OnLoadISO);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &CPage2::OnBack);
    connect(m_extract, qOverload<>(&CImageButton::clicked), this, &CPage2::OnExtract);
    connect(m_header, &SCheckBoxHeaderView::checkStausChange, this, &CPage2::slotSelectAll);
    connect(m_tree, &QTreeWidget::itemClicked, this, &CPage2::OnTreeCurrentChanged);
    connect(m_list, &QTableWidget::itemDoubleClicked, this, &CPage2::OnListViewDoubleClicked);
    connect(m_list, &QTableWidget::itemClicked, this, &CPage2::OnListViewClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPage2::OnListContextMenuRequest);
}

void CPage2::SetButtonsEnabled(bool enabled)
{
    if (enabled && m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    } else if (!enabled && !m_busy) {
        Util::BeginWaitCursor();
        m_busy = true;
    }
    for (CImageButton* button : {m_back, m_loadIso, m_extract}) {
        if (button)
            button->setEnabled(enabled);
    }
}

void CPage2::OnLoadISO()
{
    LoadISO(Util::OpenFileDialog(this, QStringLiteral("ISO Files(*.ISO)")));
}

void CPage2::LoadISO(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    m_imagePath = path;
    SetButtonsEnabled(false);
    // The listing empties the item tree: the views must not point into it then.
    m_browser.Clear();
    m_listing.Start(path);
}

void CPage2::OnLineOutput(QString line)
{
    if (m_listing.TakeLine(line))
        OnUnzipFinished();
}

void CPage2::OnUnzipFinished()
{
    SetButtonsEnabled(true);
    qDebug() << "finished unzip";
    if (!m_browser.HasViews())
        return;
    m_browser.ShowTree(m_itemTree.rootName, &m_itemTree.root);
    RefreshListView();
}

void CPage2::OnListingRunFinished()
{
    if (!m_listing.IsComplete()) {
        // No closing separator: 7-Zip could not list the file.
        SetButtonsEnabled(true);
        const QString text = m_listing.FailureText();
        Util::WriteLog(text);
        ShowMessage(text);
        return;
    }
    if (!m_listing.Outcome().Succeeded()) {
        const QString text = QStringLiteral("7-Zip reports errors in %1: the image is damaged or "
                                            "incomplete, so some files may not extract.")
                                 .arg(QFileInfo(m_imagePath).fileName());
        Util::WriteLog(text);
        ShowMessage(text);
    }
}

void CPage2::RefreshListView()
{
    m_browser.FillTable();
}

void CPage2::AddTreeItems(Item* item, QTreeWidget* view, QTreeWidgetItem* parent)
{
    ItemViews::AddTreeItems(item, view, parent);
}

void CPage2::RefreshTreeWidget()
{
    m_browser.SelectCurrentNode();
}

void CPage2::OnTreeCurrentChanged()
{
    if (m_browser.OpenTreeNode())
        RefreshListView();
}

void CPage2::OnListViewDoubleClicked()
{
    if (!m_browser.OpenCurrentRow())
        return;
    RefreshListView();
    RefreshTreeWidget();
}

void CPage2::OnListViewClicked(QTableWidgetItem* cell)
{
    if (m_browser.ClickRow(cell) > ItemViews::kCheckBoxEdge && cell &&
        cell->tableWidget() == m_list)
        qDebug() << "CPage2::OnListViewClicked";
}

void CPage2::slotSelectAll(bool checked)
{
    m_browser.SetAllTicked(checked);
}

void CPage2::OnListContextMenuRequest(QPoint)
{
    if (m_menu)
        m_menu->exec(QCursor::pos());
}

void CPage2::OnBack()
{
    close();
}

QString CPage2::CurrentFolderPrefix() const
{
    QString prefix;
    QTreeWidgetItem* top = m_tree ? m_tree->topLevelItem(0) : nullptr;
    for (QTreeWidgetItem* node = FindTreeNode(top, m_browser.Current()); node && node != top;
         node = node->parent())
        prefix = node->text(0) + QLatin1Char('\\') + prefix;
    return prefix;
}

void CPage2::OnExtract()
{
    if (!m_list)
        return;
    const QStringList names = m_browser.TickedNames();
    if (names.isEmpty()) {
        ShowPictureNotice(QStringLiteral(":/nwu/select_files_extract"), 120);
        return;
    }
    const QString dest = Util::OpenDirectoryDialog(this);
    if (dest.isEmpty())
        return;

    const QString prefix = CurrentFolderPrefix();
    const ExtractCommand command(m_imagePath, dest, prefix, names);
    if (!command.RefusedNames().isEmpty()) {
        ShowMessage(QStringLiteral("These entries are not extracted: their names in the image "
                                   "would lead outside the destination folder: %1")
                        .arg(command.RefusedNames().join(QStringLiteral(", "))));
    }
    if (command.SelectedNames().isEmpty())
        return;
    m_destination = dest;
    m_prefix = prefix;
    m_selectedNames = command.SelectedNames();

    if (m_extractRunner) {
        m_extractRunner->terminate();
        m_retired.Add(std::move(m_extractRunner));
    }
    m_extractRunner = std::make_unique<CRunCommandThread>();
    const int run = ++m_extractRun;
    connect(m_extractRunner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_extractRun)
            OnExtractFinished();
    });
    connect(m_extractRunner.get(), &CRunCommandThread::standoutputline, this,
            [this, run](const QString& line) {
                if (run == m_extractRun)
                    OnExtractOutput(line);
            });
    m_extractRunner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip), command.Arguments());
    m_outcome = ExtractOutcome(dest);
    m_extracting = true;

    setEnabled(false);
    m_progress.show();
    m_progress.SetText(QStringLiteral("Extracting files..."));
    m_progress.SetRange(0, 100);
    m_progress.SetValue(0);
    m_extractRunner->Start(QThread::InheritPriority);
}

void CPage2::OnExtractOutput(QString line)
{
    qCDebug(lcToolOutput) << "CPage2::OnExtractOutput" << QStringLiteral("\"%1\"").arg(line);
    m_outcome.AddLine(line);
    const ExtractProgress::Update update = ExtractProgress::Parse(line);
    if (!update.valid)
        return;
    m_progress.SetValue(update.percent);
    m_progress.SetText(update.text);
}

void CPage2::OnExtractFinished()
{
    if (!m_extracting)
        return;
    m_extracting = false;
    if (m_extractRunner) {
        const RunOutcome end = m_extractRunner->Outcome();
        m_outcome.SetEnd(end.kind != RunOutcome::FailedToStart, end.kind == RunOutcome::Crashed,
                         end.exitCode);
    }
    ExtractMover mover(m_destination, m_prefix, m_selectedNames);
    if (!m_outcome.Failed())
        m_outcome.SetMissing(mover.MissingNames());
    if (m_outcome.Failed()) {
        setEnabled(true);
        m_progress.hide();
        const QString text = m_outcome.FailureMessage();
        Util::WriteLog(QStringLiteral("Extract files failed :") + m_destination + QLatin1Char(' ') +
                       text);
        ShowMessage(text);
        return;
    }
    mover.MoveUp();
    if (!mover.StayedNames().isEmpty())
        qDebug() << "CPage2::OnExtractFinished: left below their folder path"
                 << mover.StayedNames();
    setEnabled(true);
    m_progress.hide();
    Util::WriteLog(QStringLiteral("Extract files successfully :") + m_destination);
    ShowFolderMessage(QStringLiteral("Extract files successfully."), m_destination);
}

void CPage2::OnStopExtract()
{
    if (m_extractRunner) {
        m_extractRunner->terminate();
        m_retired.Add(std::move(m_extractRunner));
    }
    ++m_extractRun;
    m_extracting = false;
    setEnabled(true);
}
