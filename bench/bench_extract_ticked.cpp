// Not a test: the extract page extracting ticked rows of an image with 50,000
// small files in one folder, from pressing "extract" to the message that the
// files are in place, paired round by round with "7zz x" alone on the image
// into a fresh folder.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_extract_ticked [rows|folder] [rounds] [files]
//
// rows: the folder is opened and every row ticked (the header's check box);
// folder: the folder's own row is ticked at the top level.
#include "bench/BenchKit.h"
#include "pages/extract/CPage2.h"
#include "pages/shared/TableFill.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

// Counts the regular files under folder and all its subfolders, hidden ones included. Folders
// themselves are not counted, and a folder that does not exist gives 0. Both the tool's output and
// the page's output are measured this way, so the two counts compare like for like.
int CountFiles(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// Finds the page's table by its object name "list". It returns null when the page has built no
// such table.
QTableWidget* Table(CPage2& page)
{
    return page.findChild<QTableWidget*>(QStringLiteral("list"));
}

} // namespace

// Each round first times 7zz x alone, then times the page from pressing extract to its message on
// a new page, and compares the file counts. Any failed round ends the run with exit code 1.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The page's debug texts would drown the report.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The mode defaults to "rows". Any text other than "rows" or "folder" prints the usage and
    // exits with 2.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rows");
    if (mode != QLatin1String("rows") && mode != QLatin1String("folder")) {
        BenchKit::Print(QStringLiteral("usage: %1 [rows|folder] [rounds] [files]\nThe extract "
                                       "page extracting ticked rows, against 7zz x.")
                            .arg(QString::fromLocal8Bit(argv[0])));
        return 2;
    }
    // Text that is not a number reads as 0 and is raised to 1, so "abc" gives one round. With no
    // argument there are 3 rounds.
    const int roundCount = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    // Without an argument, 0 is passed to BenchKit::Image. A given count is at least 1.
    const int files = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 0;
    const QString image = BenchKit::Image(BenchKit::Case::DataOneFolder, files);
    if (image.isEmpty())
        return 1;
    // Every per-round output folder lives under this one, and the folder is removed with its
    // contents when main returns by any path.
    QTemporaryDir scratch(BenchKit::Folder() + QStringLiteral("/ticked-XXXXXX"));
    const QString sevenZip = ToolPaths::Resolve(ToolPaths::SevenZip);
    BenchKit::Prompter user;
    Prompter::Install(&user);
    BenchKit::ToolMs(sevenZip, {QStringLiteral("l"), image}); // the image in the page cache

    QList<BenchKit::Round> rounds;
    double openFreeze = 0;
    double tickFreeze = 0;
    int extracted = 0;
    int expected = 0;
    QList<double> fixUpShares; // of the page's time
    for (int r = 0; r < roundCount; ++r) {
        BenchKit::Round round;
        // The tool's own output folder for this round. Its file count becomes the count the page
        // must match, and it is deleted before the page runs.
        const QString alone = scratch.filePath(QStringLiteral("alone%1").arg(r));
        const double toolCpu = BenchKit::ChildrenCpuMs();
        round.toolMs =
            BenchKit::ToolMs(sevenZip, {QStringLiteral("x"), QStringLiteral("-y"),
                                        QStringLiteral("-o") + alone + QLatin1Char('/'), image});
        round.toolCpuMs = BenchKit::ChildrenCpuMs() - toolCpu;
        // Every round overwrites expected, so each round's page is checked against the tool's
        // count from that same round.
        expected = CountFiles(alone);
        QDir(alone).removeRecursively();

        // A new page each round, so no tree, ticks or runner state carries over between rounds.
        auto page = std::make_unique<CPage2>();
        page->InitializeUI();
        page->show();
        BenchKit::Settle();
        // The installed Prompter answers the page's file dialog with this image.
        user.openFile = image;
        const BenchKit::LoopRun load = BenchKit::RunUntil([&page]() { page->OnLoadISO(); },
                                                          [&page]() { return !page->IsListing(); });
        QTableWidget* table = Table(*page);
        // The image holds one folder, so its top level must show exactly one row. Any other count
        // means the listing did not load.
        if (load.ms < 0 || !table || table->rowCount() != 1) {
            BenchKit::Print(QStringLiteral("round %1: the image did not load").arg(r + 1));
            return 1;
        }
        // Ticking is the user's part, measured for its freeze only.
        if (mode == QLatin1String("rows")) {
            // Row 0 is made current before the double-click so the page opens that folder. The
            // wait ends once the table has more than its one row and TableFill is no longer
            // filling, or after 60000 ms.
            table->setCurrentCell(0, 0);
            const BenchKit::LoopRun open = BenchKit::RunUntil(
                [&page]() { page->OnListViewDoubleClicked(); },
                [table]() { return table->rowCount() > 1 && !TableFill::IsFilling(table); }, 60000);
            openFreeze = std::max(openFreeze, open.maxFreezeMs);
            // The stop condition is true at once, so only the freeze of ticking every row is
            // taken.
            const BenchKit::LoopRun tick =
                BenchKit::RunUntil([&page]() { page->slotSelectAll(true); }, []() { return true; });
            tickFreeze = std::max(tickFreeze, tick.maxFreezeMs);
        } else {
            // Folder mode ticks the folder's own check box at the top level without opening it.
            table->item(0, 0)->setCheckState(Qt::Checked);
        }
        if (page->TickedItems().isEmpty()) {
            BenchKit::Print(QStringLiteral("round %1: nothing ticked").arg(r + 1));
            return 1;
        }

        const QString into = scratch.filePath(QStringLiteral("page%1").arg(r));
        QDir().mkpath(into);
        // The Prompter's folder answer becomes the extraction target. Its messages are cleared so
        // the stop condition waits for this round's message and not an older one.
        user.openDirectory = into;
        user.messages.clear();
        // A plain pointer is captured by the lambdas; page itself stays the owner until the reset
        // below.
        CPage2* shown = page.get();
        const double pageCpu = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs();
        // The run ends only when the page has stopped extracting and a message has also arrived,
        // since either one alone may come first.
        const BenchKit::LoopRun run = BenchKit::RunUntil(
            [shown]() { shown->OnExtract(); },
            [shown, &user]() { return !shown->IsExtracting() && !user.messages.isEmpty(); });
        round.pageMs = run.ms;
        round.pageCpuMs = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs() - pageCpu;
        round.freezeMs = run.maxFreezeMs;
        // The fix-up time as a percent of the page's run. For example, 300 ms of fix-up in a 1500
        // ms run gives 20.0. The floor of 1.0 keeps a 0 or negative run.ms from dividing by zero.
        fixUpShares << 100.0 * double(page->LastFixUpMs()) / std::max(1.0, run.ms);
        // The page is destroyed before the files are counted, so the count is taken after the page
        // is gone.
        page.reset();
        extracted = CountFiles(into);
        const QString said = user.messages.join(QStringLiteral(" | "));
        QDir(into).removeRecursively();
        // A round fails on a timeout, a tool failure, a file count different from the tool's, or a
        // message that does not start with the success text. All messages are printed joined by "
        // | ".
        if (run.ms < 0 || round.toolMs < 0 || extracted != expected ||
            !said.startsWith(QLatin1String("Extract files successfully"))) {
            BenchKit::Print(QStringLiteral("round %1 failed: %2 of %3 files; %4")
                                .arg(r + 1)
                                .arg(extracted)
                                .arg(expected)
                                .arg(said));
            return 1;
        }
        rounds << round;
    }
    Prompter::Install(nullptr);
    BenchKit::Print(QStringLiteral("%1: %2 files extracted each round").arg(image).arg(extracted));
    if (mode == QLatin1String("rows"))
        BenchKit::Print(QStringLiteral("opening the folder froze %1 ms at most; ticking every row "
                                       "froze %2 ms at most")
                            .arg(openFreeze, 0, 'f', 0)
                            .arg(tickFreeze, 0, 'f', 0));
    // The median is the element at index size/2 after sorting. With 3 rounds that is index 1; with
    // an even count it is the upper of the two middle values.
    std::sort(fixUpShares.begin(), fixUpShares.end());
    BenchKit::Print(QStringLiteral("giving back the image's own names, links and modes: median "
                                   "%1% of the page's time")
                        .arg(fixUpShares.value(fixUpShares.size() / 2), 0, 'f', 1));
    // The report is labelled with the tool's file count and the mode.
    BenchKit::Report(QStringLiteral("extract page, extract %1 ticked %2")
                         .arg(expected)
                         .arg(mode == QLatin1String("rows") ? QStringLiteral("rows of one folder")
                                                            : QStringLiteral("in one folder row")),
                     QStringLiteral("7zz x"), rounds);
    return 0;
}
