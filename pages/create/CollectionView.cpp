/*
 * Sets up the collection tree view and turns Items into its rows. MakeRow fills the columns from
 * an Item and stores the virtual path and a folder flag in user data roles of the name column;
 * VirtualPath and IsFolderRow read them back, which is how a selected row maps to its collection
 * entry. GaugeValue and TotalSizeText turn the collection's byte total into the gauge value and
 * the size label.
 */
#include "pages/create/CollectionView.h"

#include "runtime/build/CollectionEntries.h"

#include "runtime/files/TextFormat.h"
#include "runtime/items/ItemPaths.h"
#include "widgets/FileIcons.h"
#include "widgets/NoFocusDelegate.h"

#include <QFileIconProvider>
#include <QHeaderView>
#include <QTreeWidget>

namespace CollectionView {

namespace {

// Folder rows carry 1 here; the virtual path sits in the next role.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

const char* const kStyle =
    "QTreeWidget{background:#ffffff;border:1px solid #C2EFFD;font-weight:normal;"
    "selection-background-color:#C2EFFD;selection-color:#000000;outline:none;}"
    "QTreeWidget::item:selected{background:#C2EFFD;color:#000000;}"
    "QHeaderView::section{font:13pt;color:black;background:#ffffff;border:none;"
    "border-right:1px solid #C2EFFD;border-bottom:1px solid #C2EFFD;padding-left:4px;}"
    "QHeaderView::section:focus{font:13pt;color:black;}";

QIcon FolderIcon()
{
    // Built once on first use and shared by every folder row.
    static const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    return icon;
}

} // namespace

void SetUp(QTreeWidget* view)
{
    view->setColumnCount(ColumnCount);
    view->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("File Path"),
                           QStringLiteral(" Size"), QStringLiteral("Type"),
                           QStringLiteral("Time")});
    // Five equal columns cut the nested names and the times short: the name
    // gets the most room and the time takes what is left, so that no
    // horizontal scroll bar is needed even beside a vertical one.
    QHeaderView* header = view->header();
    // Example: a view 1002 pixels wide shares 1000; name 270, path 180, size 120, type 190, and
    // the last section, Time, stretches over the remaining quarter. Widths come from the view's
    // width at this call; later resizes change only the stretched column.
    const int width = view->width() - 2;
    view->setColumnWidth(NameColumn, width * 27 / 100);
    view->setColumnWidth(PathColumn, width * 18 / 100);
    view->setColumnWidth(SizeColumn, width * 12 / 100);
    view->setColumnWidth(TypeColumn, width * 19 / 100);
    QFont font = header->font();
    font.setWeight(QFont::Normal);
    header->setFont(font);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One selected row at a time gives the page a single add or remove target.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setItemDelegate(new NoFocusDelegate(view));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setStyleSheet(QLatin1String(kStyle));
}

QTreeWidgetItem* MakeRow(const Item& item)
{
    auto* row = new QTreeWidgetItem;
    // The name and path columns both come from the virtual path, which is also kept in kPathRole
    // for VirtualPath.
    const QString name = LastComponent(item.path);
    row->setText(NameColumn, name);
    row->setText(PathColumn, ParentPath(item.path));
    row->setText(TimeColumn, item.time);
    row->setData(NameColumn, kPathRole, item.path);
    if (item.isDir) {
        row->setIcon(NameColumn, FolderIcon());
        row->setText(TypeColumn, CollectionEntries::IsUnreadable(item)
                                     ? QStringLiteral("Folder (no access)")
                                     : QStringLiteral("Folder"));
        // Only folder rows carry the flag; file rows leave the role empty, which toInt reads as 0.
        row->setData(NameColumn, kFolderRole, 1);
        return row;
    }
    row->setIcon(NameColumn, Util::FileIcon(name));
    // The size text is parsed back to a number; an empty or non-numeric size reads as 0.
    row->setText(SizeColumn, Util::SizeText(item.size.toLongLong()));
    switch (item.tag) {
    case CollectionEntries::kLinkTag:
        row->setText(TypeColumn, QStringLiteral("Link"));
        break;
    case CollectionEntries::kPipeTag:
        row->setText(TypeColumn, QStringLiteral("Pipe"));
        break;
    case CollectionEntries::kSocketTag:
        row->setText(TypeColumn, QStringLiteral("Socket"));
        break;
    case CollectionEntries::kDeviceTag:
        row->setText(TypeColumn, QStringLiteral("Device"));
        break;
    case CollectionEntries::kUnreadableTag:
        row->setText(TypeColumn, QStringLiteral("No access"));
        break;
    default:
        // Any other tag, including the 0 that Describe sets, falls back to a type taken from the
        // file name.
        row->setText(TypeColumn, Util::FileType(name));
        break;
    }
    return row;
}

QString VirtualPath(const QTreeWidgetItem* row)
{
    // A null row gives an empty path.
    return row ? row->data(NameColumn, kPathRole).toString() : QString();
}

bool IsFolderRow(const QTreeWidgetItem* row)
{
    return row && row->data(NameColumn, kFolderRole).toInt() == 1;
}

int GaugeValue(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // Past the scale the gauge stays full; checked first so the product cannot overflow.
    if (bytes >= kGaugeBytes)
        return 100;
    // Example: half of kGaugeBytes gives 50; the division truncates, so a total below one percent
    // shows 0.
    return static_cast<int>(bytes * 100 / kGaugeBytes);
}

QString TotalSizeText(qint64 bytes)
{
    return QStringLiteral("Total Size: ") + Util::SizeText(bytes);
}

} // namespace CollectionView
