// Not a test: the edit page loading an image (until the listing has ended,
// the views are filled and the image's trees are read), paired round by
// round with "7zz l" alone on the image: as a user runs it, and with the TZ
// the page gives it. The load unpacks nothing; an export does.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_edit_load <case> [rounds] [entries]
#include "bench/BenchKit.h"
#include "pages/edit/CPage4.h"
#include "runtime/files/Paths.h"
#include "runtime/items/ImageListing.h"
#include "runtime/items/ItemTree.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

// Each round times "7zz l" alone twice, once in its own environment and once with
// ImageListing::Environment(), then times the page loading the same image. Both reports share one
// page timing per round and differ only in the tool side. Exit codes: 2 for bad arguments, 1 when
// the image cannot be built or any round fails, and 0 only when the last round left both entries
// and rows.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BenchKit::Arguments args;
    if (!BenchKit::ParseArguments(argc, argv, "The edit page loading the image, against 7zz l.",
                                  &args))
        return 2;
    // The image is built once into Folder() and kept for later runs. An empty path means building
    // failed, and the reason has already been printed.
    const QString image = BenchKit::Image(args.which, args.entries);
    if (image.isEmpty())
        return 1;
    QTemporaryDir scratch(BenchKit::Folder() + QStringLiteral("/edit-XXXXXX"));
    const QString data = scratch.filePath(QStringLiteral("data"));
    Util::SetDataLocationForTesting(data);
    const QString sevenZip = ToolPaths::Resolve(ToolPaths::SevenZip);
    const QStringList list{QStringLiteral("l"), image};
    BenchKit::Prompter user;
    Prompter::Install(&user);
    // This run's time is dropped: it only brings the image into the page cache, so the first timed
    // round does not also pay for reading the disk.
    BenchKit::ToolMs(sevenZip, list); // the image in the page cache

    QList<BenchKit::Round> againstList;
    QList<BenchKit::Round> againstSameEnvironment;
    double closeMs = 0; // the page's close, all on the window's thread
    int entries = 0;
    int rows = 0;
    for (int r = 0; r < args.rounds; ++r) {
        BenchKit::Round round;
        // ChildrenCpuMs counts only children that have ended, and ToolMs returns after 7zz has
        // ended. The difference is therefore this one run's processor time: for example, 120
        // before and 180 after gives 60 ms.
        double cpu = BenchKit::ChildrenCpuMs();
        round.toolMs = BenchKit::ToolMs(sevenZip, list);
        round.toolCpuMs = BenchKit::ChildrenCpuMs() - cpu;
        cpu = BenchKit::ChildrenCpuMs();
        const double sameEnvironment =
            BenchKit::ToolMs(sevenZip, list, ImageListing::Environment());
        const double sameEnvironmentCpu = BenchKit::ChildrenCpuMs() - cpu;
        {
            auto owned = std::make_unique<CPage4>();
            CPage4& page = *owned;
            page.InitializeUI();
            page.show();
            // The first paint of a freshly shown page is let run before the timer starts, since it
            // is not the load being measured.
            BenchKit::Settle();
            user.openFile = image;
            // Processor time of this process and its children together, because the page runs 7zz
            // as a child process.
            const double pageCpu = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs();
            const BenchKit::LoopRun run = BenchKit::RunUntil(
                [&page]() { page.OnLoadISO(); },
                [&page]() {
                    // The load ends only when both listing and unpacking have stopped and the
                    // table shows at least one row. An image that lists nothing keeps this false
                    // until RunUntil's limit, which makes run.ms -1 and fails the round.
                    return !page.IsListing() && !page.IsUnpacking() &&
                           page.findChild<QTableWidget*>(QStringLiteral("list"))->rowCount() > 0;
                });
            if (run.ms < 0 || round.toolMs < 0 || sameEnvironment < 0 || page.UnpackFailed() ||
                !page.SavesFromImage()) {
                BenchKit::Print(QStringLiteral("round %1 failed: %2")
                                    .arg(r + 1)
                                    .arg(user.messages.join(QStringLiteral(" | "))));
                return 1;
            }
            round.pageMs = run.ms;
            round.pageCpuMs = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs() - pageCpu;
            round.freezeMs = run.maxFreezeMs;
            // These are overwritten on every round, so the printed counts and the exit status come
            // from the last round.
            entries = BenchKit::CountEntries(page.Tree().root);
            if (auto* table = page.findChild<QTableWidget*>(QStringLiteral("list")))
                rows = table->rowCount();
            QElapsedTimer closing;
            closing.start();
            page.close();
            owned.reset();
            // Keeps the slowest close over all rounds, not the last one.
            closeMs = std::max(closeMs, closing.nsecsElapsed() / 1e6);
        }
        QDir(data).removeRecursively();
        againstList << round;
        // The list above stores its own copy of the round, so only the tool fields change for the
        // second report. The page timings stay the same in both.
        round.toolMs = sameEnvironment;
        round.toolCpuMs = sameEnvironmentCpu;
        againstSameEnvironment << round;
    }
    Prompter::Install(nullptr);
    Util::SetDataLocationForTesting(QString());
    BenchKit::Print(QStringLiteral("%1: %2 entries in the tree, %3 rows shown")
                        .arg(image)
                        .arg(entries)
                        .arg(rows));
    const QString title = QStringLiteral("edit page, load %1").arg(BenchKit::CaseName(args.which));
    BenchKit::Report(title, QStringLiteral("7zz l"), againstList);
    BenchKit::Report(title, QStringLiteral("7zz l with the page's TZ"), againstSameEnvironment);
    BenchKit::Print(QStringLiteral("closing the page: longest %1 ms").arg(closeMs, 0, 'f', 0));
    return entries > 0 && rows > 0 ? 0 : 1;
}
