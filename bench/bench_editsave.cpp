// Not a test: how long the edit page's save takes from pressing "save" to the
// finished image, against xorriso run directly with the same arguments on the
// same staged tree.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_editsave [rounds] [MiB] [files]
//
// Builds an isohybrid image (isolinux's MBR, BIOS and UEFI entries) of 512 MiB
// in 1,000 files by default below /tmp, loads it into the page, waits until it
// is staged, then times both, each until its image is on the disk. Everything is removed at the
// end.
#include "bench/BenchKit.h"
#include "pages/edit/CPage4.h"
#include "pages/edit/EditSave.h"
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

#include <unistd.h>

namespace {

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

bool MakeSources(const QString& root, qint64 totalBytes, int files)
{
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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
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
    QDir(source).removeRecursively();

    BenchKit::Prompter user;
    Prompter::Install(&user);
    CPage4 page;
    page.InitializeUI();
    user.openFile = image;
    page.OnLoadISO();
    // Staged: the listing and the unpacking have ended.
    while (page.IsListing() || page.IsUnpacking())
        QTest::qWait(50);

    const QString pageImage = base.filePath(QStringLiteral("page.iso"));
    const QString directImage = base.filePath(QStringLiteral("direct.iso"));
    QList<double> saves;
    QList<double> direct;
    // From pressing save to the image on the disk; -1 when it failed.
    const auto timeSave = [&]() {
        QFile::remove(pageImage);
        user.saveAs = pageImage;
        user.messages.clear();
        ::sync();
        QElapsedTimer timer;
        timer.start();
        page.OnSave();
        while (page.IsSaving())
            QTest::qWait(5);
        ::sync();
        const double ms = timer.nsecsElapsed() / 1e6;
        return user.messages.join(' ').contains(QStringLiteral("successfully")) ? ms : -1;
    };
    const auto timeDirect = [&]() {
        QFile::remove(directImage);
        const QStringList arguments =
            EditSave::Command(page.SaveBootArguments(), true, directImage, page.StagingPath());
        ::sync();
        QElapsedTimer timer;
        timer.start();
        const bool ok = Run(ToolPaths::Resolve(ToolPaths::Xorriso), arguments);
        ::sync();
        return ok ? timer.nsecsElapsed() / 1e6 : -1;
    };
    for (int round = 1; round <= rounds; ++round) {
        // Each goes first in every other round: neither pays for the other's writes.
        double s = -1;
        double d = -1;
        if (round % 2) {
            s = timeSave();
            d = timeDirect();
        } else {
            d = timeDirect();
            s = timeSave();
        }
        if (s < 0 || d < 0) {
            BenchKit::Print(
                QStringLiteral("round %1 failed: %2").arg(round).arg(user.messages.join(" | ")));
            return 1;
        }
        saves << s;
        direct << d;
        BenchKit::Print(QStringLiteral("round %1: save %2 ms, xorriso alone %3 ms (%4 MiB image)")
                            .arg(round)
                            .arg(s, 0, 'f', 0)
                            .arg(d, 0, 'f', 0)
                            .arg(QFileInfo(pageImage).size() >> 20));
    }
    const double ms = BenchKit::Median(saves);
    const double alone = BenchKit::Median(direct);
    BenchKit::Print(
        QStringLiteral("median of %1: save %2 ms, xorriso alone %3 ms, overhead %4 ms (%5%)")
            .arg(rounds)
            .arg(ms, 0, 'f', 0)
            .arg(alone, 0, 'f', 0)
            .arg(ms - alone, 0, 'f', 0)
            .arg(alone > 0 ? (ms - alone) * 100 / alone : 0, 0, 'f', 1));
    return 0;
}
