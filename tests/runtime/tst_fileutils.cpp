/*
 * Tests the file helpers used by the copier. These cover size and time text, space collapsing,
 * extensions, folder sizes, removal of entries and trees, file and folder copying with byte
 * counting, and volume capacity through the installed platform. Each test runs in a fresh scratch
 * folder. cleanup removes the log switch file and uninstalls any test platform, because both
 * outlive a single test. Tests that need a small tmpfs or a loop device skip themselves where
 * these cannot be made.
 */
#include "platform/IPlatform.h"
#include "platform/LinuxPlatform.h"
#include "platform/Platform.h"
#include "runtime/files/CopiedBytes.h"
#include "runtime/files/FileOps.h"
#include "runtime/files/Log.h"
#include "runtime/files/TextFormat.h"
#include "tests/runtime/TmpfsMount.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <ctime>

namespace {

// Makes missing parent folders. A failed check returns only from this helper.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Returns an empty array for a file that cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFileInfo::exists follows links and is false for a dangling one. Checking isSymLink as well
// counts a link itself as present.
bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A pattern that shows misplaced blocks, unlike a run of one byte.
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 4096) & 0xFF);
    return data;
}

// Returns 4242 for any path, so a test can tell whether Util::VolumeCapacity asks the installed
// platform.
class FixedPlatform final : public IPlatform
{
public:
    quint64 VolumeCapacity(const QString&) override { return 4242; }
};

} // namespace

class TestFileUtils final : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sizeText_data();
    void sizeText();
    void collapseSpaces_data();
    void collapseSpaces();
    void formatTime();
    void fileExtension_data();
    void fileExtension();

    void folderSize();
    void removeEntry();
    void removeTreeKeepingFiles();
    void removeTreeWithFiles();
    void removeTreeNeverFollowsLinks_data();
    void removeTreeNeverFollowsLinks();

    void copyFile();
    void copyFileOntoItself_data();
    void copyFileOntoItself();
    void copyFileFailures();
    void copyFileCountsBytes();
    void copyFileOntoFullDisk();
    void copyFolder();
    void copyFolderRefusesItsOwnInside();
    void copyFolderInto_data();
    void copyFolderInto();

    void volumeCapacityOfFolder();
    void volumeCapacityOfDevice();
    void volumeCapacityThroughInstalledPlatform();

private:
    QString path(const QString& relative) const { return m_env->Scratch() + "/" + relative; }
    std::unique_ptr<TestEnv> m_env;
};

void TestFileUtils::init()
{
    m_env = std::make_unique<TestEnv>();
}

void TestFileUtils::cleanup()
{
    // Removes the log switch file that copyFileOntoFullDisk creates, so later tests do not write
    // to the log.
    QFile::remove(Util::LogSwitchPath());
    // Puts the default platform back in case a test installed its own.
    Platform::Install(nullptr);
    m_env.reset();
}

// A unit steps up only above 1024 of the one below: 1024 stays "1024 B" and 1025 is "1 KB". Worked
// examples: 1100/1024 = 1.074 shows "1.07 KB", and 4700000000/1024^3 = 4.377 shows "4.38 GB". GB
// is the largest unit, so 5 TiB is "5120 GB".
void TestFileUtils::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024 stays B") << qint64(1024) << "1024 B";
    QTest::newRow("1025") << qint64(1025) << "1 KB";
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("1100 rounds") << qint64(1100) << "1.07 KB";
    QTest::newRow("1 MiB stays KB") << qint64(1048576) << "1024 KB";
    QTest::newRow("1 MiB + 1") << qint64(1048577) << "1 MB";
    QTest::newRow("1 GiB stays MB") << qint64(1073741824) << "1024 MB";
    QTest::newRow("4.7 GB DVD") << qint64(4700000000) << "4.38 GB";
    QTest::newRow("5 TiB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120 GB";
}

void TestFileUtils::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Util::SizeText(bytes), text);
}

// Only runs of spaces shrink to one space, including runs at either end. Tabs are kept.
void TestFileUtils::collapseSpaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("collapsed");
    QTest::newRow("two") << "a  b"
                         << "a b";
    QTest::newRow("five") << "a     b"
                          << "a b";
    QTest::newRow("several runs") << "  'HL-DT-ST'    'DVDRAM'  "
                                  << " 'HL-DT-ST' 'DVDRAM' ";
    QTest::newRow("tabs kept") << "a\t\tb"
                               << "a\t\tb";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileUtils::collapseSpaces()
{
    QFETCH(QString, text);
    QFETCH(QString, collapsed);
    QCOMPARE(Util::CollapseSpaces(text), collapsed);
}

void TestFileUtils::formatTime()
{
    // The format is year-month-day and 24-hour time, each part zero-padded.
    QCOMPARE(Util::FormatTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
             QStringLiteral("2026-01-02 03:04:05"));
    QCOMPARE(Util::FormatTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
             QStringLiteral("1999-12-31 23:59:59"));

    // The fast local form agrees with Qt's across the changes of a zone with
    // summer time and one half an hour off, in both directions.
    const QByteArray zoneBefore = qgetenv("TZ");
    for (const char* zone : {"Europe/Berlin", "Australia/Lord_Howe", "UTC"}) {
        qputenv("TZ", zone);
        ::tzset();
        for (const QDate day : {QDate(2024, 3, 31), QDate(2024, 10, 27), QDate(2024, 4, 7)}) {
            // Sampling starts a day before each date and covers three days, in 433-second steps,
            // which land on shifting minutes and seconds around each change.
            const qint64 start = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 86400;
            for (qint64 secs = start; secs < start + 3 * 86400; secs += 7 * 60 + 13) {
                const QDateTime moment = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
                QCOMPARE(Util::FormatLocalTime(moment), Util::FormatTime(moment.toLocalTime()));
            }
        }
    }
    if (zoneBefore.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zoneBefore);
    ::tzset();
    // A null QDateTime gives an empty string.
    QCOMPARE(Util::FormatLocalTime(QDateTime()), QString());
}

// The extension runs from the last dot of the final name part, the dot included, and keeps its
// case. A slash or backslash ends a folder part. A name whose only dot leads has no extension, and
// a trailing dot gives ".".
void TestFileUtils::fileExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("iso") << "disc.iso"
                         << ".iso";
    QTest::newRow("last dot wins") << "a.tar.gz"
                                   << ".gz";
    QTest::newRow("case kept") << "DISC.ISO"
                               << ".ISO";
    QTest::newRow("only leading dot") << ".profile"
                                      << "";
    QTest::newRow("no dot") << "README"
                            << "";
    QTest::newRow("trailing dot") << "name."
                                  << ".";
    QTest::newRow("dot in folder of a path") << "/home/a.b/file"
                                             << "";
    QTest::newRow("path") << "/home/user/x.tar.xz"
                          << ".xz";
    QTest::newRow("image path") << "boot\\grub.d\\menu.cfg"
                                << ".cfg";
    QTest::newRow("hidden file in path") << "/x/.bashrc"
                                         << "";
}

void TestFileUtils::fileExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(Util::FileExtension(name), extension);
}

// 100 + 1000 + 10000 + 7 = 11107. The hidden file counts, but the 1 MiB behind the folder link
// does not, so links are not followed. A file path or a missing path gives 0.
void TestFileUtils::folderSize()
{
    writeFile(path("tree/a.bin"), QByteArray(100, 'a'));
    writeFile(path("tree/sub/b.bin"), QByteArray(1000, 'b'));
    writeFile(path("tree/sub/deeper/c.bin"), QByteArray(10000, 'c'));
    writeFile(path("tree/.hidden"), QByteArray(7, 'h'));
    writeFile(path("elsewhere/big.bin"), QByteArray(1 << 20, 'x'));
    QVERIFY(QFile::link(path("elsewhere"), path("tree/link-to-elsewhere")));

    QCOMPARE(Util::FolderSize(path("tree")), qint64(11107));
    QCOMPARE(Util::FolderSize(path("tree/")), qint64(11107));
    QCOMPARE(Util::FolderSize(path("tree/a.bin")), qint64(0));
    QCOMPARE(Util::FolderSize(path("missing")), qint64(0));
}

// Files (read-only too), empty folders and links are removed; a link to a folder goes without its
// target. A non-empty folder stays, and a missing path is ignored.
void TestFileUtils::removeEntry()
{
    writeFile(path("file"), "x");
    QFile::setPermissions(path("file"), QFile::ReadOwner);
    QDir().mkpath(path("empty"));
    writeFile(path("full/kept"), "x");
    QVERIFY(QFile::link(path("nowhere"), path("dangling")));
    QVERIFY(QFile::link(path("full"), path("link-to-full")));

    for (const char* name : {"file", "empty", "full", "dangling", "link-to-full", "missing"})
        Util::RemoveEntry(path(QLatin1String(name)));

    QVERIFY(!exists(path("file")));
    QVERIFY(!exists(path("empty")));
    QVERIFY(exists(path("full/kept")));
    QVERIFY(!exists(path("dangling")));
    QVERIFY(!exists(path("link-to-full")));
}

// Without files, only empty folders go, deepest first: emptier, then empty. The folders that hold
// sub/file stay.
void TestFileUtils::removeTreeKeepingFiles()
{
    writeFile(path("tree/sub/file"), "x");
    QDir().mkpath(path("tree/empty/emptier"));
    QDir().mkpath(path("tree/sub/empty"));

    Util::RemoveTree(path("tree"), false);

    QVERIFY(exists(path("tree/sub/file")));
    QVERIFY(!exists(path("tree/empty")));
    QVERIFY(!exists(path("tree/sub/empty")));
}

// Hidden entries, a folder without write permission and a dangling link are all removed.
void TestFileUtils::removeTreeWithFiles()
{
    writeFile(path("tree/sub/file"), "x");
    writeFile(path("tree/.disk/info"), "hidden folder, as on many Linux images");
    writeFile(path("tree/.hidden"), "x");
    writeFile(path("tree/locked/file"), "x");
    QFile::setPermissions(path("tree/locked"), QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(QFile::link(path("nowhere"), path("tree/dangling")));

    Util::RemoveTree(path("tree"), true);
    QVERIFY(!exists(path("tree")));

    // An empty or missing path is ignored.
    Util::RemoveTree(QString(), true);
    Util::RemoveTree(path("missing"), true);
}

void TestFileUtils::removeTreeNeverFollowsLinks_data()
{
    QTest::addColumn<bool>("removeFiles");
    QTest::newRow("files kept") << false;
    QTest::newRow("files removed") << true;
}

void TestFileUtils::removeTreeNeverFollowsLinks()
{
    QFETCH(bool, removeFiles);
    // A link in a staging tree (an image may hold one) must not lead the removal out of it.
    writeFile(path("outside/precious"), "x");
    QDir().mkpath(path("outside/empty"));
    QDir().mkpath(path("tree/sub"));
    QVERIFY(QFile::link(path("outside"), path("tree/sub/link")));
    QVERIFY(QFile::link(path("outside"), path("top-link")));

    Util::RemoveTree(path("tree"), removeFiles);
    Util::RemoveTree(path("top-link"), removeFiles);

    QVERIFY(exists(path("outside/precious")));
    QVERIFY(exists(path("outside/empty")));
    // The link inside counts as a file, so with files kept the tree and its link stay. Either way
    // outside/empty survives, so the link is never entered.
    QCOMPARE(exists(path("tree")), !removeFiles);
    QCOMPARE(exists(path("top-link")), !removeFiles);
}

void TestFileUtils::copyFile()
{
    // 3 * 4096 + 17 = 12305 bytes: three full 4096 blocks and a partial one.
    const QByteArray content = pattern(3 * 4096 + 17);
    writeFile(path("src/data.bin"), content);

    // Missing parents are made.
    QVERIFY(Util::CopyFile(path("src/data.bin"), path("a/b/c/data.bin")));
    QCOMPARE(readFile(path("a/b/c/data.bin")), content);

    // An existing read-only target is replaced.
    writeFile(path("ro/data.bin"), "old");
    QFile::setPermissions(path("ro/data.bin"), QFile::ReadOwner);
    QVERIFY(Util::CopyFile(path("src/data.bin"), path("ro/data.bin")));
    QCOMPARE(readFile(path("ro/data.bin")), content);

    // A link at the target is replaced, not written through.
    QVERIFY(QFile::link(path("outside.bin"), path("linked.bin")));
    QVERIFY(Util::CopyFile(path("src/data.bin"), path("linked.bin")));
    QVERIFY(!QFileInfo(path("linked.bin")).isSymLink());
    // The link's target is never created, so nothing was written through the link.
    QVERIFY(!exists(path("outside.bin")));

    // An empty file is copied as an empty file.
    writeFile(path("src/empty"), QByteArray());
    QVERIFY(Util::CopyFile(path("src/empty"), path("dst/empty")));
    QVERIFY(QFileInfo(path("dst/empty")).isFile());
}

void TestFileUtils::copyFileOntoItself_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("same text") << "src/data.bin";
    QTest::newRow("other spelling") << "src/./data.bin";
    QTest::newRow("through a link") << "alias/data.bin";
}

void TestFileUtils::copyFileOntoItself()
{
    QFETCH(QString, target);
    writeFile(path("src/data.bin"), "keep me");
    QVERIFY(QFile::link(path("src"), path("alias")));

    // Copying a file onto itself, whether spelled the same, with "./" or through a folder link,
    // succeeds and leaves its content.
    QVERIFY(Util::CopyFile(path("src/data.bin"), path(target)));
    QCOMPARE(readFile(path("src/data.bin")), QByteArray("keep me"));
}

void TestFileUtils::copyFileFailures()
{
    // A missing source creates nothing.
    QVERIFY(!Util::CopyFile(path("missing"), path("dst/missing")));
    QVERIFY(!exists(path("dst/missing")));

    // An unreadable source (a folder) leaves an existing target alone.
    QDir().mkpath(path("folder"));
    writeFile(path("dst/kept"), "kept");
    // The copy fails before the target is touched, so "kept" survives.
    QVERIFY(!Util::CopyFile(path("folder"), path("dst/kept")));
    QCOMPARE(readFile(path("dst/kept")), QByteArray("kept"));

    // A target that cannot be opened (a non-empty folder is in the way).
    writeFile(path("src/f"), "x");
    writeFile(path("blocked/f/inside"), "x");
    QVERIFY(!Util::CopyFile(path("src/f"), path("blocked/f")));
    QVERIFY(exists(path("blocked/f/inside")));
}

// A copy given a counter adds its bytes there only (2 x 10000 = 20000). A copy without one adds to
// the shared counter.
void TestFileUtils::copyFileCountsBytes()
{
    writeFile(path("src/data.bin"), pattern(10000));
    CopiedBytes own;
    const qint64 sharedBefore = Util::SharedCopiedBytes().Value();

    QVERIFY(Util::CopyFile(path("src/data.bin"), path("dst/1"), &own));
    QVERIFY(Util::CopyFile(path("src/data.bin"), path("dst/2"), &own));
    QCOMPARE(own.Value(), qint64(20000));
    QCOMPARE(Util::SharedCopiedBytes().Value(), sharedBefore);

    QVERIFY(Util::CopyFile(path("src/data.bin"), path("dst/3")));
    QCOMPARE(Util::SharedCopiedBytes().Value(), sharedBefore + 10000);
    own.Reset();
    QCOMPARE(own.Value(), qint64(0));
}

void TestFileUtils::copyFileOntoFullDisk()
{
    TmpfsMount small(path("small"), 512 * 1024);
    if (!small.Mounted())
        QSKIP(qPrintable(small.Reason()));
    // With the log switch file present, the failure message is expected in the log file below.
    QFile logSwitch(Util::LogSwitchPath());
    QVERIFY(logSwitch.open(QIODevice::WriteOnly));
    logSwitch.close();

    writeFile(path("src/big.bin"), pattern(1 << 20));
    QVERIFY(!Util::CopyFile(path("src/big.bin"), small.Path() + "/big.bin"));
    QVERIFY(!exists(small.Path() + "/big.bin"));
    QVERIFY(QString::fromLocal8Bit(readFile(Util::LogFilePath()))
                .contains("Can not write file " + small.Path() + "/big.bin"));

    // A folder copy stops at the failure and reports it.
    writeFile(path("tree/a.bin"), pattern(1 << 20));
    writeFile(path("tree/b.bin"), pattern(100));
    // a.bin fails, and b.bin is then not copied either, so the copy stops at the first failure.
    QVERIFY(!Util::CopyFolder(path("tree"), small.Path() + "/tree"));
    QVERIFY(!exists(small.Path() + "/tree/a.bin"));
    QVERIFY(!exists(small.Path() + "/tree/b.bin"));

    // What fits still copies.
    QVERIFY(Util::CopyFile(path("tree/b.bin"), small.Path() + "/b.bin"));
}

void TestFileUtils::copyFolder()
{
    writeFile(path("src/a.txt"), "new a");
    writeFile(path("src/sub/b.txt"), "b");
    writeFile(path("src/.disk/info"), "hidden");
    QDir().mkpath(path("src/empty"));
    QVERIFY(QFile::link(QStringLiteral("sub/b.txt"), path("src/relative-link")));
    QVERIFY(QFile::link(path("src"), path("src/sub/loop")));
    writeFile(path("dst/a.txt"), "old a");
    QFile::setPermissions(path("dst/a.txt"), QFile::ReadOwner);
    writeFile(path("dst/other.txt"), "other");

    // Copies into an existing folder: the read-only a.txt is overwritten, other.txt is kept, and
    // hidden and empty folders are copied as well.
    QVERIFY(Util::CopyFolder(path("src"), path("dst")));

    QCOMPARE(readFile(path("dst/a.txt")), QByteArray("new a"));
    QCOMPARE(readFile(path("src/a.txt")), QByteArray("new a"));
    QCOMPARE(readFile(path("dst/sub/b.txt")), QByteArray("b"));
    QCOMPARE(readFile(path("dst/.disk/info")), QByteArray("hidden"));
    QCOMPARE(readFile(path("dst/other.txt")), QByteArray("other"));
    QVERIFY(QFileInfo(path("dst/empty")).isDir());
    // Links are copied as links, so a link back up the tree ends no copy in a loop.
    QCOMPARE(QFileInfo(path("dst/relative-link")).symLinkTarget(), path("dst/sub/b.txt"));
    QVERIFY(QFileInfo(path("dst/sub/loop")).isSymLink());

    // A missing source fails and creates no target.
    QVERIFY(!Util::CopyFolder(path("missing"), path("dst2")));
    QVERIFY(!exists(path("dst2")));
}

void TestFileUtils::copyFolderRefusesItsOwnInside()
{
    writeFile(path("src/a.txt"), "a");
    // A target inside the source is refused by both calls, and nothing is made.
    QVERIFY(!Util::CopyFolder(path("src"), path("src/inner")));
    QVERIFY(!Util::CopyFolderInto(path("src"), path("src/inner")));
    QVERIFY(!exists(path("src/inner")));
    // A folder copied onto itself succeeds without changing its files.
    QVERIFY(Util::CopyFolder(path("src"), path("src")));
    QCOMPARE(readFile(path("src/a.txt")), QByteArray("a"));
}

void TestFileUtils::copyFolderInto_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("plain") << "music";
    QTest::newRow("trailing slash") << "music/";
}

void TestFileUtils::copyFolderInto()
{
    QFETCH(QString, source);
    writeFile(path("music/track.ogg"), "ogg");
    // The source goes under the target by its own name. A trailing slash still gives "music", not
    // its contents loose in staging.
    QVERIFY(Util::CopyFolderInto(path(source), path("staging")));
    QCOMPARE(readFile(path("staging/music/track.ogg")), QByteArray("ogg"));
    QVERIFY(!exists(path("staging/track.ogg")));
}

void TestFileUtils::volumeCapacityOfFolder()
{
    TmpfsMount small(path("small"), 512 * 1024);
    if (!small.Mounted())
        QSKIP(qPrintable(small.Reason()));
    writeFile(small.Path() + "/sub/file", "x");
    // The capacity, not the free space.
    QCOMPARE(Util::VolumeCapacity(small.Path()), quint64(512 * 1024));
    // A path to a file gives the capacity of the volume holding it.
    QCOMPARE(Util::VolumeCapacity(small.Path() + "/sub/file"), quint64(512 * 1024));
    // A missing or empty path gives 0.
    QCOMPARE(Util::VolumeCapacity(path("missing")), quint64(0));
    QCOMPARE(Util::VolumeCapacity(QString()), quint64(0));
}

void TestFileUtils::volumeCapacityOfDevice()
{
    const QString disk = path("disk.img");
    QFile file(disk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(3 * 1024 * 1024));
    file.close();

    QProcess losetup;
    // "-f --show" attaches the image to a free loop device and prints that device's name.
    // Attaching usually needs privileges, hence the skip.
    losetup.start(QStringLiteral("losetup"), {"-f", "--show", disk});
    if (!losetup.waitForFinished(30000) || losetup.exitCode() != 0)
        QSKIP("loop devices are not available here");
    const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    // Detaches the device even when the comparison below fails.
    const auto detach = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("losetup"), {"-d", device});
    });

    LinuxPlatform platform;
    // The capacity is the image's 3 MiB size.
    QCOMPARE(platform.VolumeCapacity(device), quint64(3 * 1024 * 1024));
}

void TestFileUtils::volumeCapacityThroughInstalledPlatform()
{
    FixedPlatform fixed;
    // An installed platform answers every capacity question, so any path gives 4242.
    Platform::Install(&fixed);
    QCOMPARE(Util::VolumeCapacity(QStringLiteral("/anything")), quint64(4242));
    // Installing nullptr returns to LinuxPlatform as the current platform.
    Platform::Install(nullptr);
    QVERIFY(dynamic_cast<LinuxPlatform*>(&Platform::Current()));
    QCOMPARE(Util::VolumeCapacity(path("missing")), quint64(0));
}

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
