/*
 * Runs the extract page. It builds the tree and table views, lists a chosen image with an
 * ImageReadJob into the page's item tree, and records ticks per Item with running entry and byte
 * totals. It then runs an ExtractJob over the ticked items in the order they were ticked.
 * ItemBrowser drives both views. Ticks are dropped before the item tree is cleared, and row fills
 * are flagged so that the ticks they restore are not taken for user clicks.
 */
#include "pages/extract/CPage2.h"

#include "pages/shared/CallAside.h"
#include "pages/shared/ItemViews.h"
#include "pages/shared/ShowOutcome.h"
#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/TextFormat.h"
#include "runtime/items/ItemPaths.h"
#include "runtime/tools/DebugCategories.h"
#include "widgets/ButtonShortcut.h"
#include "widgets/CImageButton.h"
#include "widgets/FileDialogs.h"
#include "widgets/FormParts.h"
#include "widgets/Messages.h"
#include "widgets/SCheckBoxHeaderView.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

const char* const kTreeStyle = "background:#E2F8FE;\nborder:1px solid #C2EFFD;\noutline:none;\n"
                               "QTreeView::focus{border: 1px solid #C2EFFD;}";
const char* const kTableStyle =
    "background:#ffffff;\nborder:1px solid #C2EFFD;;\ngridline-color:#C2EFFD;;\n"
    "selection-background-color:#C2EFFD;;\nselection-color:#000000;\n"
    "QHeaderView::section{font:13pt;color: black;};\n"
    "QHeaderView::section:focus{font:13pt;color: black;};";

QString Entries(int count)
{
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
}

} // namespace

// m_jobProgress and m_checksum take references to members declared before them, so the header's
// declaration order must keep that.
CPage2::CPage2(QWidget* parent)
    : ImageDialog(parent), m_progress(this), m_jobProgress(m_progress), m_checksum(m_jobProgress)
{
    connect(&m_progress, &CProgressDialog::SigCancel, this, &CPage2::OnStopExtract);
}

CPage2::~CPage2()
{
    // The jobs use the item tree: they go first, ending their tools at once.
    m_job.reset();
    // The lister is reset after the job and before the item tree it fills.
    m_lister.reset();
    // m_busy records one outstanding BeginWaitCursor, which is balanced here.
    if (m_busy)
        Util::EndWaitCursor();
}

void CPage2::InitializeUI()
{
    qDebug() << "CPage2::InitializeUI() is called!!";
    // A non-null table means the UI is already built, so a second call does nothing.
    if (m_list)
        return;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CPage2"));
    setWindowTitle(QCoreApplication::translate("CPage2", "Dialog"));

    SetBackgroundImage(QStringLiteral(":/nwu/page2"));
    m_loadIso = MakeButton(this, "loadiso", QStringLiteral(":/nwu/loadiso"), 567, 17);
    // This places the checksum button left of the load button, at x 467.
    m_checksumButton =
        MakeButton(this, "checksum", QStringLiteral(":/nwu/checksumiso"), 567 - 8 - 92, 17);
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

    // What is ticked, in any folder, over the hint in the bottom band while
    // something is ticked; the band's own colour keeps the page's look.
    m_tickedLabel = new QLabel(this);
    m_tickedLabel->setObjectName(QStringLiteral("ticked"));
    m_tickedLabel->setGeometry(170, 420, 324, 30);
    m_tickedLabel->setAlignment(Qt::AlignCenter);
    // The colour is sampled from the background picture; when the picture cannot be loaded the
    // colour is invalid and the label falls back to transparent.
    const QColor band = QImage(QStringLiteral(":/nwu/page2")).pixelColor(150, 435);
    m_tickedLabel->setStyleSheet(
        QStringLiteral("font:13px;\ncolor:#606060;\nbackground:%1;")
            .arg(band.isValid() ? band.name() : QStringLiteral("transparent")));
    m_tickedLabel->hide();

    m_header = ItemViews::SetUpTable(m_list);
    ItemViews::SetUpTree(m_tree);
    m_browser.SetViews(m_tree, m_list);

    m_menu = new QMenu(m_list);
    auto* extractAction = new QAction(QStringLiteral("Extract(&E)"), this);
    m_menu->addAction(extractAction);
    connect(extractAction, &QAction::triggered, this, &CPage2::OnExtract);

    connect(m_loadIso, qOverload<>(&CImageButton::clicked), this, &CPage2::OnLoadISO);
    ButtonShortcut::Bind(this, QKeySequence::Open, m_loadIso);
    connect(m_checksumButton, qOverload<>(&CImageButton::clicked), this, &CPage2::OnChecksum);
    connect(m_back, qOverload<>(&CImageButton::clicked), this, &CPage2::OnBack);
    connect(m_extract, qOverload<>(&CImageButton::clicked), this, &CPage2::OnExtract);
    connect(m_header, &SCheckBoxHeaderView::checkStausChange, this, &CPage2::slotSelectAll);
    connect(m_tree, &QTreeWidget::itemClicked, this, &CPage2::OnTreeCurrentChanged);
    connect(m_list, &QTableWidget::itemDoubleClicked, this, &CPage2::OnListViewDoubleClicked);
    connect(m_list, &QTableWidget::itemClicked, this, &CPage2::OnListViewClicked);
    connect(m_list, &QTableWidget::itemChanged, this, &CPage2::OnCellChanged);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPage2::OnListContextMenuRequest);
}

void CPage2::SetButtonsEnabled(bool enabled)
{
    // m_busy keeps the wait cursor calls paired: repeating the same value begins or ends nothing.
    if (enabled && m_busy) {
        Util::EndWaitCursor();
        m_busy = false;
    } else if (!enabled && !m_busy) {
        Util::BeginWaitCursor();
        m_busy = true;
    }
    for (CImageButton* button : {m_back, m_loadIso, m_checksumButton, m_extract}) {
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
    // A cancelled dialog gives an empty path, and the loaded image stays.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    m_imagePath = path;
    SetButtonsEnabled(false);
    // The listing empties the item tree: the views must not point into it then.
    ForgetTicks();
    m_browser.Clear();
    // Disconnecting stops the old read from reaching OnListingRunFinished. The event loop then
    // deletes it later instead of deleting it at once.
    if (m_lister) {
        // An earlier read hands over nothing more.
        m_lister->disconnect(this);
        m_lister.release()->deleteLater();
    }
    m_itemTree.Clear();
    m_itemTree.rootName = QFileInfo(path).fileName();
    m_contents.reset();
    m_lister = std::make_unique<ImageReadJob>(path);
    connect(m_lister.get(), &Job::finished, this, &CPage2::OnListingRunFinished);
    m_lister->Start();
}

void CPage2::OnLineOutput(QString line)
{
    qCDebug(lcToolOutput) << "CPage2::OnLineOutput" << line;
}

void CPage2::OnUnzipFinished()
{
    SetButtonsEnabled(true);
    qDebug() << "finished unzip";
    // Before InitializeUI there are no views to fill.
    if (!m_browser.HasViews())
        return;
    m_browser.ShowTree(m_itemTree.rootName, &m_itemTree.root);
    RefreshListView();
}

void CPage2::OnListingRunFinished()
{
    // On failure the tree stays empty as cleared by LoadISO, and only the busy state ends.
    if (m_lister->Outcome().IsDone()) {
        // Read aside; the views show it from here on.
        m_itemTree.root.children = m_lister->TakeRoot().children;
        m_contents = m_lister->Contents();
        OnUnzipFinished();
    } else {
        SetButtonsEnabled(true);
    }
    ShowOutcome(m_lister->Outcome());
}

void CPage2::RefreshListView()
{
    // The rows a fill makes, at once or later in slices, take their ticks
    // without counting as the user's clicks.
    m_filling = true;
    m_browser.FillTable({}, [this](int first, int last) {
        const bool filling = m_filling;
        m_filling = true;
        ShowTicks(first, last);
        m_filling = filling;
    });
    m_filling = false;
}

void CPage2::ShowTicks(int first, int last)
{
    // With nothing ticked there is no row to check.
    if (!m_list || m_ticks.isEmpty())
        return;
    for (int row = first; row <= last; ++row) {
        Item* item = ItemViews::ItemOfRow(m_list, row);
        if (item && m_ticks.contains(item))
            m_list->item(row, ItemViews::NameColumn)->setCheckState(Qt::Checked);
    }
}

void CPage2::OnCellChanged(QTableWidgetItem* cell)
{
    // Checks set by a fill and changes in other columns are not user ticks.
    if (m_filling || !cell || cell->column() != ItemViews::NameColumn)
        return;
    SetTicked(ItemViews::ItemOfRow(m_list, cell->row()), cell->checkState() == Qt::Checked);
}

void CPage2::SetTicked(Item* item, bool ticked)
{
    // A tick that matches the current state changes nothing, so the totals are never counted
    // twice.
    if (!item || ticked == m_ticks.contains(item))
        return;
    if (ticked) {
        Tick tick;
        // The order always grows. Ticking A and then B gives 0 and 1; unticking A and ticking it
        // again gives 2, so A now sorts after B.
        tick.order = m_nextTick++;
        ExtractPlan::Count(*item, &tick.entries, &tick.bytes);
        m_ticks.insert(item, tick);
        m_tickedEntries += tick.entries;
        m_tickedBytes += tick.bytes;
    } else {
        const Tick tick = m_ticks.take(item);
        m_tickedEntries -= tick.entries;
        m_tickedBytes -= tick.bytes;
    }
    // During select-all the label is set once at the end instead of per row.
    if (!m_tickingAll)
        ShowTickedText();
}

void CPage2::ShowTickedText()
{
    if (m_tickedLabel) {
        m_tickedLabel->setText(TickedText());
        m_tickedLabel->setVisible(!m_ticks.isEmpty());
    }
}

void CPage2::ForgetTicks()
{
    m_clickedItem = nullptr;
    m_ticks.clear();
    m_tickedEntries = 0;
    m_tickedBytes = 0;
    if (m_tickedLabel) {
        m_tickedLabel->clear();
        m_tickedLabel->hide();
    }
}

QList<Item*> CPage2::TickedItems() const
{
    QList<Item*> items = m_ticks.keys();
    // QHash keys come in no fixed order, so they are sorted by tick order.
    std::sort(items.begin(), items.end(),
              [this](Item* a, Item* b) { return m_ticks.value(a).order < m_ticks.value(b).order; });
    return items;
}

QString CPage2::TickedText() const
{
    if (m_ticks.isEmpty())
        return {};
    const int rows = static_cast<int>(m_ticks.size());
    QString text = QStringLiteral("%1 ticked").arg(rows);
    // Entries are named only when they differ from the row count. If Count gives 5 entries for one
    // ticked folder, the text is "1 ticked, 5 entries in all (…)"; two files of one entry each
    // give "2 ticked (…)".
    if (m_tickedEntries != rows)
        text += QStringLiteral(", %1 in all").arg(Entries(m_tickedEntries));
    return text + QStringLiteral(" (%1)").arg(Util::SizeText(m_tickedBytes));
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
    Item* clicked = m_clickedItem;
    const bool before = m_tickedBeforeClicks;
    // The window is twice the double-click interval, allowing for the delay between the clicks and
    // this slot.
    const bool recent =
        m_sinceClick.isValid() && m_sinceClick.elapsed() <= QApplication::doubleClickInterval() * 2;
    if (!m_browser.OpenCurrentRow())
        return;
    // The two clicks toggled the row's tick. When that same row was opened, the tick it had before
    // the clicks is restored.
    if (recent && clicked && clicked == m_browser.Current())
        SetTicked(clicked, before);
    m_clickedItem = nullptr;
    RefreshListView();
    RefreshTreeWidget();
}

void CPage2::OnListViewClicked(QTableWidgetItem* cell)
{
    Item* item =
        cell && cell->tableWidget() == m_list ? ItemViews::ItemOfRow(m_list, cell->row()) : nullptr;
    // A second click on the same row within the interval keeps the first click's record, so
    // m_tickedBeforeClicks holds the state from before both clicks.
    const bool again = item && item == m_clickedItem && m_sinceClick.isValid() &&
                       m_sinceClick.elapsed() <= QApplication::doubleClickInterval();
    if (!again) {
        m_clickedItem = item;
        m_tickedBeforeClicks = item && m_ticks.contains(item);
        m_sinceClick.start();
    }
    if (m_browser.ClickRow(cell) > ItemViews::kCheckBoxEdge && cell &&
        cell->tableWidget() == m_list)
        qDebug() << "CPage2::OnListViewClicked";
}

void CPage2::slotSelectAll(bool checked)
{
    // Every row of a big folder: the text is set once, not once per row.
    m_tickingAll = true;
    m_browser.SetAllTicked(checked);
    m_tickingAll = false;
    ShowTickedText();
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

void CPage2::OnExtract()
{
    if (!m_list)
        return;
    const QList<Item*> tickedItems = TickedItems();
    const QList<const Item*> ticked(tickedItems.cbegin(), tickedItems.cend());
    // With nothing ticked, a picture notice is shown and no folder is asked for.
    if (ticked.isEmpty()) {
        ShowPictureNotice(QStringLiteral(":/nwu/select_files_extract"), 120);
        return;
    }
    const QString dest = Util::OpenDirectoryDialog(this);
    if (dest.isEmpty())
        return;

    m_destination = dest;
    m_job = std::make_unique<ExtractJob>(m_imagePath, m_itemTree, ticked, dest,
                                         m_lister->Duplicates(), m_contents);
    m_job->SetQuestions(&m_questions);
    connect(m_job.get(), &Job::stepChanged, this, &CPage2::OnExtractOutput);
    connect(m_job.get(), &Job::finished, this, &CPage2::OnExtractFinished);
    // The page stays disabled until OnExtractFinished enables it again.
    setEnabled(false);
    m_jobProgress.Bind(m_job.get());
    m_job->Start();
}

void CPage2::OnExtractOutput(QString line)
{
    qCDebug(lcToolOutput) << "CPage2::OnExtractOutput" << QStringLiteral("\"%1\"").arg(line);
}

void CPage2::OnExtractFinished()
{
    setEnabled(true);
    if (!m_job)
        return;
    // A job that yields no contents leaves the ones read at the load in place.
    if (m_job->Contents())
        m_contents = m_job->Contents();
    ShowOutcome(m_job->Outcome());
}

void CPage2::OnStopExtract()
{
    if (m_job)
        m_job->Stop();
    // Cancel in the shared progress dialog ends whichever of the two is running.
    m_checksum.Stop();
}

void CPage2::OnChecksum()
{
    // A checksum never starts while an extraction or another checksum is running.
    if (IsExtracting() || m_checksum.Running())
        return;
    m_checksum.Start(m_imagePath);
}
