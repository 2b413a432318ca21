// Not a test: the edit page from pressing "load" to the saved image on the
// disk, with one file added, against xorriso alone making the same image:
// "xorriso -indev A -outdev B -map FILE /FILE -boot_image any replay".
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_editsave [rounds] [MiB] [files]
//
// Builds an isohybrid image (isolinux's MBR and BIOS entry) of 512 MiB in
// 1,000 files by default below /tmp ("1 100000" for 100,000 small files).
// Reports the median ratio, the longest freeze, peak memory, and the most
// disk the page used beyond the image it wrote (the free space of the
// image's file system, sampled while it works). Everything is removed at the
// end.
#include "bench/BenchKit.h"
#include "pages/edit/CPage4.h"
#include "runtime/files/Paths.h"
#include "runtime/tools/ToolPaths.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Runs the program to its end with no time limit, stdout and stderr merged. Success requires a
// normal exit with code 0. Otherwise the last 2,000 bytes of its output are printed, so the reason
// shows in the bench's log.
bool Run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    tool.waitForFinished(-1);
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
        return true;
    BenchKit::Print(QString::fromLocal8Bit(tool.readAll().right(2000)));
    return false;
}

// Spreads the files over 20 folders by i % 20. Each file holds its own index (sizeof(int) bytes)
// followed by a repeated 64 KiB block, so no two files are identical. perFile drops the remainder:
// 512 MiB over 1,000 files gives 536,870 bytes each. With "1 100000" each file gets 10 bytes: the
// 4-byte index and 6 bytes of the block.
bool MakeSources(const QString& root, qint64 totalBytes, int files)
{
    // A xorshift generator with a fixed seed fills the block, so every run writes the same bytes.
    QByteArray block(1 << 16, '\0');
    quint32 state = 2463534242u;
    for (char& byte : block) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    const qint64 perFile = totalBytes / files;
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/dir%2").arg(root).arg(i % 20);
        QDir().mkpath(folder);
        QFile file(QStringLiteral("%1/file%2.bin").arg(folder).arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(reinterpret_cast<const char*>(&i), sizeof i);
        for (qint64 written = sizeof i; written < perFile;) {
            const qint64 chunk = std::min<qint64>(block.size(), perFile - written);
            file.write(block.constData(), chunk);
            written += chunk;
        }
    }
    QDir().mkpath(root + QStringLiteral("/isolinux"));
    return QFile::copy(QStringLiteral("/usr/lib/ISOLINUX/isolinux.bin"),
                       root + QStringLiteral("/isolinux/isolinux.bin"));
}

// Space available to an unprivileged user, as free blocks times fragment size; 0 when statvfs
// fails.
qint64 FreeBytes(const QString& path)
{
    struct statvfs fs = {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return 0;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Rounds and files are kept at least 1, so a non-numeric argument (toInt gives 0) becomes 1.
    // The MiB argument is taken as given.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const qint64 mib = argc > 2 ? QString::fromLocal8Bit(argv[2]).toLongLong() : 512;
    const int files = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 1000;

    QTemporaryDir base(QStringLiteral("/tmp/orvane-bench-XXXXXX"));
    if (!base.isValid())
        return 1;
    Util::SetDataLocationForTesting(base.filePath(QStringLiteral("data")));
    const QString source = base.filePath(QStringLiteral("src"));
    const QString image = base.filePath(QStringLiteral("hybrid.iso"));
    BenchKit::Print(
        QStringLiteral("writing %1 MiB in %2 files, image %3").arg(mib).arg(files).arg(image));
    // xorriso's mkisofs emulation writes an isohybrid image: the MBR from isohdpfx.bin, plus a
    // no-emulation El Torito entry that boots isolinux.bin through the boot catalog.
    if (!MakeSources(source, mib << 20, files) ||
        !Run(ToolPaths::Resolve(ToolPaths::Xorriso), {"-as",
                                                      "mkisofs",
                                                      "-quiet",
                                                      "-R",
                                                      "-J",
                                                      "-V",
                                                      "BENCH",
                                                      "-isohybrid-mbr",
                                                      "/usr/lib/ISOLINUX/isohdpfx.bin",
                                                      "-b",
                                                      "isolinux/isolinux.bin",
                                                      "-c",
                                                      "isolinux/boot.cat",
                                                      "-no-emul-boot",
                                                      "-boot-load-size",
                                                      "4",
                                                      "-boot-info-table",
                                                      "-o",
                                                      image,
                                                      source})) {
        BenchKit::Print(QStringLiteral("cannot build the image (packages isolinux and xorriso?)"));
        return 1;
    }
    // Only the image is needed from here on. Removing the sources also leaves the free space
    // sampled later to the images and what the page writes.
    QDir(source).removeRecursively();

    const QString added = base.filePath(QStringLiteral("added.bin"));
    {
        QFile file(added);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1 << 20, 'a')) != (1 << 20))
            return 1;
    }

    BenchKit::Prompter user;
    Prompter::Install(&user);
    // The open dialog answers with the image and the file-and-folder picker with the one file to
    // add, the same for every round.
    user.openFile = image;
    user.picked = {added};
    const QString pageImage = base.filePath(QStringLiteral("page.iso"));
    const QString directImage = base.filePath(QStringLiteral("direct.iso"));
    QList<BenchKit::Round> rounds_;
    qint64 mostExtra = 0;
    // Load, add, save; -1 when it failed. Free space is sampled on every turn
    // of the event loop: what the page holds beyond the image it writes.
    const auto timePage = [&](BenchKit::Round* round) {
        // The previous round's image is removed before syncing and sampling free space, so its
        // space counts as free in freeBefore.
        QFile::remove(pageImage);
        user.saveAs = pageImage;
        user.messages.clear();
        ::sync();
        const qint64 freeBefore = FreeBytes(base.path());
        qint64 leastFree = freeBefore;
        const double cpu = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs();
        CPage4 page;
        page.InitializeUI();
        page.show();
        BenchKit::Settle();
        // Timing starts after Settle and covers load, add, save and the final sync.
        QElapsedTimer timer;
        timer.start();
        const BenchKit::LoopRun load = BenchKit::RunUntil(
            [&page]() { page.OnLoadISO(); },
            [&]() {
                // Sampled each time done() is checked, so leastFree tracks the lowest free space
                // seen while loading.
                leastFree = std::min(leastFree, FreeBytes(base.path()));
                return !page.IsListing() && !page.IsUnpacking() && page.CurrentItem();
            });
        // OnAdd runs outside RunUntil, so neither its time in the loop nor any freeze it causes is
        // in a LoopRun, though the overall timer includes it.
        page.OnAdd();
        const BenchKit::LoopRun save =
            BenchKit::RunUntil([&page]() { page.OnSave(); },
                               [&]() {
                                   leastFree = std::min(leastFree, FreeBytes(base.path()));
                                   return !page.IsSaving();
                               });
        ::sync();
        const double ms = timer.nsecsElapsed() / 1e6;
        round->pageCpuMs = BenchKit::SelfCpuMs() + BenchKit::ChildrenCpuMs() - cpu;
        round->freezeMs = std::max(load.maxFreezeMs, save.maxFreezeMs);
        // The drop in free space minus the page's own image. For example, 10,000 MiB free before,
        // 9,300 at the lowest and a 540 MiB image give 160 MiB. When the lowest sample comes
        // before the image is fully written, the result can be negative; mostExtra starts at 0, so
        // such values never raise it.
        const qint64 extra = freeBefore - leastFree - QFileInfo(pageImage).size();
        mostExtra = std::max(mostExtra, extra);
        // Success also needs a message containing "successfully", as recorded by the Prompter,
        // besides both waits ending within their limits.
        const bool saved = load.ms >= 0 && save.ms >= 0 &&
                           user.messages.join(' ').contains(QStringLiteral("successfully"));
        return saved ? ms : -1;
    };
    const auto timeDirect = [&](BenchKit::Round* round) {
        QFile::remove(directImage);
        ::sync();
        const double cpu = BenchKit::ChildrenCpuMs();
        QElapsedTimer timer;
        timer.start();
        // "-no_rc" skips xorriso's startup files. The image is read from -indev and written whole
        // to -outdev with the file mapped to /added.bin and the boot entries replayed; "-commit"
        // performs the write.
        const bool ok =
            Run(ToolPaths::Resolve(ToolPaths::Xorriso),
                {"-no_rc", "-indev", "stdio:" + image, "-outdev", "stdio:" + directImage, "-map",
                 added, "/added.bin", "-boot_image", "any", "replay", "-commit"});
        ::sync();
        round->toolCpuMs = BenchKit::ChildrenCpuMs() - cpu;
        return ok ? timer.nsecsElapsed() / 1e6 : -1;
    };
    // Odd rounds time the page first and even rounds time xorriso first, so neither side always
    // runs right after the other's writes.
    for (int r = 1; r <= rounds; ++r) {
        BenchKit::Round round;
        // Each goes first in every other round: neither pays for the other's writes.
        if (r % 2) {
            round.pageMs = timePage(&round);
            round.toolMs = timeDirect(&round);
        } else {
            round.toolMs = timeDirect(&round);
            round.pageMs = timePage(&round);
        }
        // A single failed round ends the bench, printing the messages the page showed in it.
        if (round.pageMs < 0 || round.toolMs < 0) {
            BenchKit::Print(
                QStringLiteral("round %1 failed: %2").arg(r).arg(user.messages.join(" | ")));
            return 1;
        }
        rounds_ << round;
    }
    Prompter::Install(nullptr);
    // The sizes come from the last round's images, which stay on disk until base removes its
    // folder. A negative mostExtra is printed as 0.
    BenchKit::Print(QStringLiteral("images: page %1 MiB, xorriso alone %2 MiB; the page's most "
                                   "disk beyond its image: %3 MiB")
                        .arg(QFileInfo(pageImage).size() >> 20)
                        .arg(QFileInfo(directImage).size() >> 20)
                        .arg(std::max<qint64>(0, mostExtra) >> 20));
    BenchKit::Report(QStringLiteral("edit page, load + add one file + save (%1 MiB in %2 files)")
                         .arg(mib)
                         .arg(files),
                     QStringLiteral("xorriso -indev -outdev -map -boot_image any replay"), rounds_);
    return 0;
}
