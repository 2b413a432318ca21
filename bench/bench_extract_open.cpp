// Not a test: the extract page opening an image (from the file dialog's answer
// to the filled views), paired round by round with "7zz l" alone on the image.
// Then, on the same page, what a user does next: opening the biggest folder,
// opening the image again (the first tree and table go), and closing the page.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_extract_open <case> [rounds] [entries]
#include "bench/BenchKit.h"
#include "pages/extract/CPage2.h"
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <memory>

namespace {

// Double-clicks the row of the folder with the most children, as the user
// opens it; returns the longest freeze, -1 when no row shows a folder.
double OpenBiggestFolder(CPage2& page)
{
    auto* table = page.findChild<QTableWidget*>(QStringLiteral("list"));
    if (!table)
        return -1;
    int biggest = -1;
    int most = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* cell = table->item(row, 0);
        const Item* item = cell ? cell->data(Qt::UserRole).value<Item*>() : nullptr;
        if (item && item->isDir && item->children.size() > most) {
            most = item->children.size();
            biggest = row;
        }
    }
    if (biggest < 0)
        return -1;
    table->setCurrentCell(biggest, 0);
    Item* const before = page.CurrentItem();
    const BenchKit::LoopRun run =
        BenchKit::RunUntil([&page]() { page.OnListViewDoubleClicked(); },
                           [&page, before]() { return page.CurrentItem() != before; }, 60000);
    return run.ms < 0 ? -1 : run.maxFreezeMs;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BenchKit::Arguments args;
    if (!BenchKit::ParseArguments(argc, argv, "The extract page opening the image, against 7zz l.",
                                  &args))
        return 2;
    const QString image = BenchKit::Image(args.which, args.entries);
    if (image.isEmpty())
        return 1;
    const QString sevenZip = ToolPaths::Resolve(ToolPaths::SevenZip);
    BenchKit::Prompter user;
    Prompter::Install(&user);
    BenchKit::ToolMs(sevenZip, {QStringLiteral("l"), image}); // the image in the page cache

    QList<BenchKit::Round> rounds;
    // The page starts 7-Zip with TZ naming /etc/localtime, which saves most of
    // its time: the tool alone is measured both ways.
    QList<BenchKit::Round> againstSameEnvironment;
    QList<BenchKit::Round> reopened;
    double closeFreeze = 0;
    int entries = 0;
    int rows = 0;
    for (int r = 0; r < args.rounds; ++r) {
        BenchKit::Round round;
        const double toolCpu = BenchKit::ChildrenCpuMs();
        round.toolMs = BenchKit::ToolMs(sevenZip, {QStringLiteral("l"), image});
        round.toolCpuMs = BenchKit::ChildrenCpuMs() - toolCpu;
        BenchKit::Round same;
        const double sameCpu = BenchKit::ChildrenCpuMs();
        same.toolMs =
            BenchKit::ToolMs(sevenZip, {QStringLiteral("l"), image}, ImageListing::Environment());
        same.toolCpuMs = BenchKit::ChildrenCpuMs() - sameCpu;
        auto owned = std::make_unique<CPage2>();
        CPage2& page = *owned;
        page.InitializeUI();
        page.show();
        BenchKit::Settle();
        user.openFile = image;
        const double pageCpu = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs();
        const BenchKit::LoopRun run = BenchKit::RunUntil([&page]() { page.OnLoadISO(); },
                                                         [&page]() { return !page.IsListing(); });
        if (run.ms < 0 || round.toolMs < 0) {
            BenchKit::Print(QStringLiteral("round %1 failed").arg(r + 1));
            return 1;
        }
        round.pageMs = run.ms;
        // The listing's 7-Zip has ended (and been waited for) once the page is done.
        round.pageCpuMs = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs() - pageCpu;
        round.freezeMs = run.maxFreezeMs;
        rounds << round;
        same.pageMs = round.pageMs;
        same.pageCpuMs = round.pageCpuMs;
        same.freezeMs = round.freezeMs;
        againstSameEnvironment << same;
        entries = BenchKit::CountEntries(page.Tree().root);
        if (auto* table = page.findChild<QTableWidget*>(QStringLiteral("list")))
            rows = table->rowCount();

        // The same page again: the biggest folder opened, the image opened
        // anew (the first tree and its rows go) and the page closed.
        const double openFreeze = OpenBiggestFolder(page);
        const double reopenCpu = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs();
        const BenchKit::LoopRun again = BenchKit::RunUntil([&page]() { page.OnLoadISO(); },
                                                           [&page]() { return !page.IsListing(); });
        if (again.ms < 0) {
            BenchKit::Print(QStringLiteral("round %1: opening again failed").arg(r + 1));
            return 1;
        }
        BenchKit::Round reopen = round;
        reopen.pageMs = again.ms;
        reopen.pageCpuMs = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs() - reopenCpu;
        reopen.freezeMs = again.maxFreezeMs;
        reopened << reopen;
        OpenBiggestFolder(page);
        const int shown = page.findChild<QTableWidget*>(QStringLiteral("list"))->rowCount();
        QElapsedTimer closing;
        closing.start();
        page.close();
        owned.reset();
        const double closeMs = closing.nsecsElapsed() / 1e6;
        BenchKit::Print(QStringLiteral("  round %1: opening the biggest folder froze %2 ms; "
                                       "closing the page with %3 rows shown took %4 ms")
                            .arg(r + 1)
                            .arg(openFreeze, 0, 'f', 0)
                            .arg(shown)
                            .arg(closeMs, 0, 'f', 0));
        closeFreeze = std::max(closeFreeze, closeMs);
    }
    Prompter::Install(nullptr);
    BenchKit::Print(QStringLiteral("%1: %2 entries in the tree, %3 rows shown")
                        .arg(image)
                        .arg(entries)
                        .arg(rows));
    BenchKit::Report(QStringLiteral("extract page, open %1").arg(BenchKit::CaseName(args.which)),
                     QStringLiteral("7zz l"), rounds);
    BenchKit::Report(QStringLiteral("extract page, open %1").arg(BenchKit::CaseName(args.which)),
                     QStringLiteral("7zz l with the page's TZ"), againstSameEnvironment);
    BenchKit::Report(QStringLiteral("extract page, open %1 again on the same page")
                         .arg(BenchKit::CaseName(args.which)),
                     QStringLiteral("7zz l"), reopened);
    BenchKit::Print(QStringLiteral("closing the page: longest %1 ms").arg(closeFreeze, 0, 'f', 0));
    return entries > 0 && rows > 0 ? 0 : 1;
}
