// Not a test: the extract page opening an image (from the file dialog's answer
// to the filled views), paired round by round with "7zz l" alone on the image.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_extract_open <case> [rounds] [entries]
#include "bench/BenchKit.h"
#include "pages/extract/CPage2.h"
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QTableWidget>

namespace {

int CountEntries(const Item& item)
{
    int count = 0;
    for (const Item& child : item.children)
        count += 1 + CountEntries(child);
    return count;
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
        CPage2 page;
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
        entries = CountEntries(page.Tree().root);
        if (auto* table = page.findChild<QTableWidget*>(QStringLiteral("list")))
            rows = table->rowCount();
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
    return entries > 0 && rows > 0 ? 0 : 1;
}
