/*
 * Writes a folder of empty files, makes an ISO of it with mkisofs, and times five rounds of
 * listing it. Each round lists it once with 7zz l alone and once through CRunCommandThread,
 * ListingParser and ItemTree. It prints the median of each and their ratio, and exits with 0 only
 * when the tree's folder holds as many entries as files were written.
 */
#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

// Lists an image of 50,000 files in one folder: 7-Zip alone, then the same
// listing through the runner into the item tree, as the pages do it.
namespace {

// Wall time from starting 7-Zip until it exits, with no timeout. The output is read and thrown
// away.
qint64 SevenZipAlone(const QString& image)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(ToolPaths::Resolve(ToolPaths::SevenZip), {QStringLiteral("l"), image});
    tool.waitForFinished(-1);
    tool.readAll();
    return clock.elapsed();
}

// Times the whole path from line to tree. *entries receives the child count of the folder "many",
// or 0 when the tree has no such folder.
qint64 ThroughTheRunner(const QString& image, qsizetype* entries)
{
    QElapsedTimer clock;
    clock.start();
    ItemTree tree;
    bool listing = false;
    CRunCommandThread runner;
    // Separator lines toggle listing, so only Entry lines between a first and a second separator
    // reach the tree.
    QObject::connect(&runner, &CRunCommandThread::standoutputline, [&](const QString& line) {
        ListingParser::Line parsed = ListingParser::Parse(line);
        if (parsed.kind == ListingParser::Separator)
            listing = !listing;
        else if (listing && parsed.kind == ListingParser::Entry)
            tree.Insert(parsed.item);
    });
    runner.SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip), {QStringLiteral("l"), image});
    runner.Start(QThread::InheritPriority);
    // After WaitForFinish, wait() makes sure the thread has ended before the tree is read.
    runner.WaitForFinish();
    runner.wait();
    const Item* folder = tree.Find(QStringLiteral("many"));
    *entries = folder ? folder->children.size() : 0;
    return clock.elapsed();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 files.
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("src/many"));
    QDir().mkpath(source);
    for (int i = 0; i < files; ++i) {
        // Names are zero-padded to five digits, so i = 42 gives f00042.dat. Each file is opened
        // only to create it empty.
        QFile file(source + QStringLiteral("/f%1.dat").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
    }
    const QString image = dir.filePath(QStringLiteral("many.iso"));
    QProcess make;
    // The image gets Rock Ridge (-R) and Joliet (-J) names, with -joliet-long allowing longer
    // Joliet names. The image is made from the src folder, so the files sit in the image folder
    // "many".
    make.start(ToolPaths::Resolve(ToolPaths::Mkisofs),
               {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                QStringLiteral("-joliet-long"), QStringLiteral("-o"), image,
                dir.filePath(QStringLiteral("src"))});
    make.waitForFinished(-1);
    // A nonzero exit code from mkisofs ends the run with 1.
    if (make.exitCode() != 0) {
        std::fprintf(stderr, "genisoimage failed\n");
        return 1;
    }

    // entries keeps the last round's count, which the exit code is checked against.
    const int rounds = 5;
    QList<qint64> alone, runner;
    qsizetype entries = 0;
    for (int r = 0; r < rounds; ++r) {
        alone << SevenZipAlone(image);
        runner << ThroughTheRunner(image, &entries);
    }
    std::sort(alone.begin(), alone.end());
    std::sort(runner.begin(), runner.end());
    // Index rounds/2 is 2, the middle of the five sorted times.
    const qint64 a = alone.at(rounds / 2), b = runner.at(rounds / 2);
    std::printf("%d files in one folder (%lld listed), median of %d rounds\n", files,
                static_cast<long long>(entries), rounds);
    std::printf("  7zz l alone:            %6lld ms\n", static_cast<long long>(a));
    std::printf("  runner + parser + tree: %6lld ms\n", static_cast<long long>(b));
    // A 0 ms median for 7-Zip alone prints a ratio of 0.00 instead of dividing by zero.
    std::printf("  ratio:                  %6.2f\n", a > 0 ? double(b) / double(a) : 0.0);
    // Exit code 2 means the tree did not list every written file.
    return entries == files ? 0 : 2;
}
