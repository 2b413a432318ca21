/*
 * Tests each step of turning a collection of chosen files into an ISO image. The steps covered are
 * the genisoimage command line, parsing of its progress and failure output, reading folders into
 * Item trees, writing the graft-point path list, private staging areas with their locks and
 * stale-area sweeps, checking and committing the output file, and source stamps that notice
 * changed files. Data-driven slots pair an X_data function that fills rows with an X body that
 * QFETCHes one row per run. main either runs the QTest suite or, when AsUser::IsPart accepts the
 * arguments, serves RunPart, so a test can rerun this same binary as another user and read back
 * its key=value lines.
 */
#include "ScopedMount.h"
#include "pages/create/CollectionView.h"
#include "runtime/build/CollectionEntries.h"
#include "runtime/build/MkisofsCommand.h"
#include "runtime/build/MkisofsOutcome.h"
#include "runtime/build/MkisofsProgress.h"
#include "runtime/build/OutputTarget.h"
#include "runtime/build/PathList.h"
#include "runtime/build/SourceStamps.h"
#include "runtime/files/StagingArea.h"
#include "tests/support/AsUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Declaring these enums as metatypes lets QTest::addColumn and QFETCH carry them as row values.
Q_DECLARE_METATYPE(MkisofsCommand::ImageType)
Q_DECLARE_METATYPE(MkisofsOutcome::Cause)
Q_DECLARE_METATYPE(RunOutcome::Kind)

namespace {

// Parent folders are made first so fixtures can name nested paths directly. Opening WriteOnly
// truncates an existing file. The result is true only when the open succeeded and every byte was
// written; a failed mkpath shows up as a failed open.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Paths of the direct children in their stored order, with a trailing backslash on folders, so one
// comparison checks order, the backslash separator of Item paths and which entries are folders.
QStringList Names(const Item& item)
{
    QStringList names;
    for (const Item& child : item.children)
        names << child.path + (child.isDir ? QStringLiteral("\\") : QString());
    return names;
}

// A lock file as a running program of another process leaves it: its pid,
// its name and this host, held with an advisory lock by that process.
class ForeignLock final
{
public:
    // flock takes the lock on lockPath and runs "sleep 60" while holding it. After the file
    // appears (waiting up to ten seconds), it is overwritten with flock's pid, a name and this
    // host, in the same three-line layout as the dead lock in staleAreasGoLiveOnesStay. Truncating
    // the file through another open leaves flock's lock on it in place.
    explicit ForeignLock(const QString& lockPath)
    {
        m_holder.start(QStringLiteral("flock"),
                       {lockPath, QStringLiteral("sleep"), QStringLiteral("60")});
        // The result is not checked; if flock cannot start, the wait below times out and only a
        // warning is printed.
        m_holder.waitForStarted();
        // flock runs sleep as its child; the lock names flock itself, which is alive.
        QFile file(lockPath);
        if (!QTest::qWaitFor([&lockPath]() { return QFileInfo::exists(lockPath); }, 10000))
            qWarning("flock did not make its lock file");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(m_holder.processId()) + "\nflock\n" +
                       QSysInfo::machineHostName().toUtf8() + "\n");
    }
    // Killing the holder ends its hold on the lock, and waiting lets the QProcess finish before it
    // is destroyed.
    ~ForeignLock()
    {
        m_holder.kill();
        m_holder.waitForFinished();
    }

private:
    // The flock process; its pid is the one written into the lock file.
    QProcess m_holder;
};

// A Unix socket's entry at path, as a running service leaves one.
bool BindSocket(const QString& path)
{
    // bind() creates the socket's entry in the file system, and closing the descriptor afterwards
    // leaves that entry on disk, which is all the fixture needs.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path must hold the name and a terminating NUL; the address was zeroed, so copying just
    // the name's bytes leaves that NUL in place.
    if (fd < 0 || name.size() >= int(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// The pid of a process that has ended.
qint64 DeadPid()
{
    // Running "true" to completion gives a pid whose process has already ended.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    // Falls back to a fixed pid when processId() reports 0.
    return process.processId() ? process.processId() : 999999;
}

} // namespace

// QTest runs each private slot in declaration order; a slot with a matching _data slot runs once
// per row that the _data slot adds.
class TestCreateSteps : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void linksHiddenFromJoliet_data();
    void linksHiddenFromJoliet();
    void largeFilesOnlyInUdf();
    void largeFileLimitIsGenisoimages_data();
    void largeFileLimitIsGenisoimages();
    void progress_data();
    void progress();
    void outcome_data();
    void outcome();
    void gauge_data();
    void gauge();

    // Reading chosen files and folders into Items.
    void folderEntriesAsTheCopierStagesThem();
    void unusableEntriesAreRefused_data();
    void unusableEntriesAreRefused();
    void largeFilesAreFound();

    // Escaping and writing the path list, and source stamps.
    void escapes_data();
    void escapes();
    void pathListOfACollection();
    void unreadableSourcesAreNamed();
    void specialEntriesAreNamedNotListed();
    void stampsTellChangedSources_data();
    void stampsTellChangedSources();
    void toolsShrinkLinesNameTheEntry();

    // Staging areas: privacy, cleanup and barriers.
    void areasArePrivateAndGoWithTheirOwner();
    void staleAreasGoLiveOnesStay();
    void nothingOutsideTheStagingRootIsRemoved();
    void barrierIsBesideTheArea();

    // Checking, creating and committing the output file.
    void outputProblems_data();
    void outputProblems();
    void outputOnMountedFileSystems_data();
    void outputOnMountedFileSystems();
    void partFilesAreNewAndHidden();
    void commitReplacesTheOldFile();
};

// The tail is shared by every type: UTF-8 input names, graft points read from the path list, and
// the output file last. Only the leading flags depend on the type and the large-file flag.
void TestCreateSteps::arguments_data()
{
    QTest::addColumn<MkisofsCommand::ImageType>("type");
    QTest::addColumn<bool>("largeFiles");
    QTest::addColumn<QStringList>("expected");
    const QStringList tail = {"-input-charset",
                              "utf-8",
                              "-graft-points",
                              "-path-list",
                              "/data/staging/1-1/paths.list",
                              "-o",
                              "/out/x.iso"};

    QTest::newRow("joliet") << MkisofsCommand::Joliet << false
                            << QStringList{"-joliet", "-R", "-joliet-long"} + tail;
    QTest::newRow("iso9660") << MkisofsCommand::Iso9660 << false
                             << QStringList{"-l", "-R", "-joliet-long"} + tail;
    QTest::newRow("udf") << MkisofsCommand::Udf << false
                         << QStringList{"-udf", "-R", "-joliet-long"} + tail;
    QTest::newRow("udf, a file of 4 GiB")
        << MkisofsCommand::Udf << true
        << QStringList{"-udf", "-R", "-joliet-long", "-allow-limited-size"} + tail;
    // Joliet cannot hold a file over the limit, so the large flag adds nothing for it.
    QTest::newRow("joliet ignores the large flag")
        << MkisofsCommand::Joliet << true << QStringList{"-joliet", "-R", "-joliet-long"} + tail;
}

// An empty hidden-list path is passed, and no row expects "-hide-joliet-list", so that option
// appears only when a list path is given.
void TestCreateSteps::arguments()
{
    QFETCH(MkisofsCommand::ImageType, type);
    QFETCH(bool, largeFiles);
    QFETCH(QStringList, expected);
    QCOMPARE(MkisofsCommand::Arguments(type, "/out/x.iso", "/data/staging/1-1/paths.list",
                                       QString(), largeFiles),
             expected);
}

// Every type is expected to take the hidden list, Iso9660 included.
void TestCreateSteps::linksHiddenFromJoliet_data()
{
    QTest::addColumn<MkisofsCommand::ImageType>("type");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("joliet") << MkisofsCommand::Joliet << true;
    // "-joliet-long" gives this type a Joliet tree too.
    QTest::newRow("iso9660") << MkisofsCommand::Iso9660 << true;
    QTest::newRow("udf") << MkisofsCommand::Udf << true;
}

// Whatever the type, the option must be followed by the given list path, and "-o" with the output
// must still be the last two arguments.
void TestCreateSteps::linksHiddenFromJoliet()
{
    QFETCH(MkisofsCommand::ImageType, type);
    QFETCH(bool, hidden);
    const QStringList arguments =
        MkisofsCommand::Arguments(type, "/out/x.iso", "/area/paths.list", "/area/hidden.list");
    const int at = arguments.indexOf("-hide-joliet-list");
    QCOMPARE(at >= 0, hidden);
    if (hidden)
        QCOMPARE(arguments.at(at + 1), QString("/area/hidden.list"));
    QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{"-o", "/out/x.iso"}));
}

// The limit is 4 GiB minus 2 bytes; only UDF images may hold files above it.
void TestCreateSteps::largeFilesOnlyInUdf()
{
    QVERIFY(MkisofsCommand::HoldsLargeFiles(MkisofsCommand::Udf));
    QVERIFY(!MkisofsCommand::HoldsLargeFiles(MkisofsCommand::Joliet));
    QVERIFY(!MkisofsCommand::HoldsLargeFiles(MkisofsCommand::Iso9660));
    QCOMPARE(MkisofsCommand::kLargestIso9660File, Q_INT64_C(4294967294));
}

// One row sits exactly at the limit and the other one byte above it.
void TestCreateSteps::largeFileLimitIsGenisoimages_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("large");
    QTest::newRow("4 GiB - 2 bytes") << Q_INT64_C(4294967294) << false;
    QTest::newRow("4 GiB - 1 byte") << Q_INT64_C(4294967295) << true;
}

// The page's rule against genisoimage itself, on a sparse file: the tool
// refuses exactly the files the page calls large (it only sizes the image).
void TestCreateSteps::largeFileLimitIsGenisoimages()
{
    QFETCH(qint64, size);
    QFETCH(bool, large);
    QTemporaryDir dir;
    QFile file(dir.path() + "/big.bin");
    // Resizing a new, empty file leaves it sparse, so no 4 GiB of data is written.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // "-print-size" makes genisoimage size the image without writing it, and MergedChannels puts
    // its error text into the same stream that readAll reads.
    tool.start("genisoimage", {"-quiet", "-R", "-joliet-long", "-print-size", file.fileName()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    // Both a nonzero exit and the "larger than 4GiB-1" text are expected exactly for the row above
    // the limit.
    QCOMPARE(tool.exitCode() != 0, large);
    QCOMPARE(tool.readAll().contains("larger than 4GiB-1"), large);

    // The page's own check must agree with the tool: LargeFiles is given a root whose only child
    // is the file, as a collection is passed.
    Item item;
    QString problem;
    QVERIFY(CollectionEntries::Make(file.fileName(), "big.bin", &item, &problem));
    Item root;
    root.children.Append(item);
    QCOMPARE(CollectionEntries::LargeFiles(root).isEmpty(), !large);
}

// Expected values are hundredths of a percent, from 0 to 10000. "64.34%" gives 6434, "5.679%"
// gives 567 because digits past the second are dropped, and "100.03%" is held at 10000. "abc%"
// still carries the full phrase, so it yields 0 rather than nothing. A line with "%" first, no ",
// estimate finish", or "Done" in another case yields no value.
void TestCreateSteps::progress_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("expected"); // -1: the line changes nothing

    QTest::newRow("typical") << " 64.34% done, estimate finish Sat Dec 12 20:49:28 2026" << 6434;
    QTest::newRow("12.34") << "12.34% done, estimate finish Sat Dec 12 20:49:28 2026" << 1234;
    // 99.99 times 100 done in floating point can fall just below 9999, so a parse that multiplies
    // and truncates would give 9998.
    QTest::newRow("99.99 is not 9998")
        << " 99.99% done, estimate finish Sat Dec 12 20:49:28 2026" << 9999;
    QTest::newRow("0.29") << "  0.29% done, estimate finish Sat Dec 12 20:49:28 2026" << 29;
    QTest::newRow("truncated, not rounded")
        << " 5.679% done, estimate finish Sat Dec 12 20:49:28 2026" << 567;
    QTest::newRow("over 100 stays in range")
        << "100.03% done, estimate finish Sat Dec 12 20:49:28 2026" << 10000;
    QTest::newRow("not a number") << "abc% done, estimate finish Sat Dec 12 20:49:28 2026" << 0;
    QTest::newRow("phrase first") << "% done, estimate finish Sat Dec 12 20:49:28 2026" << -1;
    QTest::newRow("phrase cut short") << "100.00% done" << -1;
    QTest::newRow("other line") << "Total translation table size: 0" << -1;
    QTest::newRow("case matters") << " 50.00% Done, estimate finish Sat" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestCreateSteps::progress()
{
    QFETCH(QString, line);
    QFETCH(int, expected);
    const std::optional<int> value = MkisofsProgress::Parse(line);
    // A value must come back exactly when the row expects one.
    QCOMPARE(value.has_value(), expected >= 0);
    if (value)
        QCOMPARE(*value, expected);
}

// An image size of -1 stands for no image file on disk, 0 for an empty one. Exit 0 alone is not
// success: the built row also has a positive size, and both rows without an image expect NoImage.
// For failures, the tool's lines carry the text that tells the causes apart.
void TestCreateSteps::outcome_data()
{
    QTest::addColumn<RunOutcome::Kind>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("imageSize");
    QTest::addColumn<MkisofsOutcome::Cause>("expected");

    QTest::newRow("built") << RunOutcome::Exited << 0 << QStringList{"42 extents written (0 MB)"}
                           << qint64(86016) << MkisofsOutcome::NoCause;
    QTest::newRow("exit 0 without image")
        << RunOutcome::Exited << 0 << QStringList() << qint64(-1) << MkisofsOutcome::NoImage;
    QTest::newRow("exit 0, empty image")
        << RunOutcome::Exited << 0 << QStringList() << qint64(0) << MkisofsOutcome::NoImage;
    QTest::newRow("missing program") << RunOutcome::FailedToStart << -1 << QStringList()
                                     << qint64(-1) << MkisofsOutcome::NotStarted;
    QTest::newRow("killed") << RunOutcome::Crashed << 9 << QStringList() << qint64(4096)
                            << MkisofsOutcome::Crashed;
    QTest::newRow("disk full")
        << RunOutcome::Exited << 28
        << QStringList{"genisoimage: No space left on device. cannot fwrite 32768*1"}
        << qint64(204800) << MkisofsOutcome::DiskFull;
    QTest::newRow("read-only")
        << RunOutcome::Exited << 30
        << QStringList{"genisoimage: Read-only file system. Unable to open disc image file 'x'."}
        << qint64(-1) << MkisofsOutcome::ReadOnly;
    QTest::newRow("permission")
        << RunOutcome::Exited << 13
        << QStringList{"genisoimage: Permission denied. Unable to open disc image file 'x'."}
        << qint64(-1) << MkisofsOutcome::NoPermission;
    QTest::newRow("no folder")
        << RunOutcome::Exited << 2
        << QStringList{"genisoimage: No such file or directory. Unable to open disc image file "
                       "'/nonexist/x.iso'."}
        << qint64(-1) << MkisofsOutcome::NoFolder;
    // Two lines together give LargeFile; the first names the file, the second says
    // -allow-limited-size was not given.
    QTest::newRow("a file of 4 GiB")
        << RunOutcome::Exited << 1
        << QStringList{"File src/big.bin is larger than 4GiB-1.",
                       "-allow-limited-size was not specified. There is no way do represent this "
                       "file size. Aborting."}
        << qint64(-1) << MkisofsOutcome::LargeFile;
    QTest::newRow("other failure") << RunOutcome::Exited << 5 << QStringList{"something else"}
                                   << qint64(4096) << MkisofsOutcome::ToolError;
}

// Only the kind and the exit code of the run are set; everything else comes from the default
// RunOutcome.
void TestCreateSteps::outcome()
{
    QFETCH(RunOutcome::Kind, kind);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(qint64, imageSize);
    QFETCH(MkisofsOutcome::Cause, expected);
    RunOutcome outcome;
    outcome.kind = kind;
    outcome.exitCode = exitCode;
    const MkisofsOutcome::Cause cause = MkisofsOutcome::CauseOf(outcome, lines, imageSize);
    QCOMPARE(cause, expected);
    const QString message = MkisofsOutcome::Message(cause, "/out", exitCode);
    // A message must exist for every cause except NoCause, and none may contain the word
    // "success", whatever the cause.
    QCOMPARE(message.isEmpty(), expected == MkisofsOutcome::NoCause);
    QVERIFY(!message.contains("success", Qt::CaseInsensitive));
}

// The gauge counts whole hundredths of kGaugeBytes, held at 100. With a hundredth of 53687091
// bytes, that many bytes times 100 is still below kGaugeBytes and gives 0, while one byte more
// passes it and gives 1. The last row is far above the point where bytes times 100 would overflow
// qint64, yet must still give 100.
void TestCreateSteps::gauge_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("expected");
    const qint64 hundredth = CollectionView::kGaugeBytes / 100; // exactly 53687091.2 rounded down

    QTest::newRow("nothing") << qint64(0) << 0;
    QTest::newRow("just below a hundredth") << hundredth << 0;
    QTest::newRow("first count at a hundredth") << hundredth + 1 << 1;
    QTest::newRow("half") << CollectionView::kGaugeBytes / 2 << 50;
    QTest::newRow("5 GiB fills it") << CollectionView::kGaugeBytes << 100;
    QTest::newRow("6 GiB stays full") << Q_INT64_C(6442450944) << 100;
    QTest::newRow("far beyond, no overflow") << Q_INT64_C(0x7000000000000000) << 100;
}

void TestCreateSteps::gauge()
{
    QFETCH(qint64, bytes);
    QFETCH(int, expected);
    QCOMPARE(CollectionView::GaugeValue(bytes), expected);
}

// The fixture mixes letter case, a hidden file, a nested folder, an empty folder, a link to a
// folder outside, and a named pipe.
void TestCreateSteps::folderEntriesAsTheCopierStagesThem()
{
    QTemporaryDir dir;
    const QString top = dir.path() + "/Top";
    QVERIFY(WriteFile(top + "/beta.txt", "b"));
    QVERIFY(WriteFile(top + "/Alpha.txt", "aa"));
    QVERIFY(WriteFile(top + "/.hidden", "h"));
    QVERIFY(WriteFile(top + "/gamma/deep/z.bin", "zzz"));
    QVERIFY(QDir().mkpath(top + "/Empty"));
    QVERIFY(QDir().mkpath(dir.path() + "/outside"));
    QVERIFY(WriteFile(dir.path() + "/outside/far.txt", "far"));
    QVERIFY(QFile::link(dir.path() + "/outside", top + "/link"));
    QCOMPARE(::mkfifo(QFile::encodeName(top + "/pipe").constData(), 0600), 0);

    Item item;
    QString problem;
    // The source is given with a trailing slash; the stored sourcePath is expected without it.
    QVERIFY2(CollectionEntries::Make(top + "/", "Docs\\Top", &item, &problem), qPrintable(problem));
    QVERIFY(item.isDir);
    QCOMPARE(item.path, QString("Docs\\Top"));
    QCOMPARE(item.sourcePath, top);
    // Folders carry no size; their time is a 19-character string.
    QVERIFY(item.size.isEmpty());
    QCOMPARE(item.time.size(), 19);
    // Sorted without regard to case, hidden entries kept, the pipe kept with
    // its tag so that the build can name it, the link an entry of its own
    // that is not followed.
    QCOMPARE(Names(item),
             (QStringList{"Docs\\Top\\.hidden", "Docs\\Top\\Alpha.txt", "Docs\\Top\\beta.txt",
                          "Docs\\Top\\Empty\\", "Docs\\Top\\gamma\\", "Docs\\Top\\link",
                          "Docs\\Top\\pipe"}));
    // Each child is found by its full backslash path, not by its bare name.
    const Item* pipe = item.children.Find("Docs\\Top\\pipe");
    QVERIFY(CollectionEntries::IsSpecial(*pipe) && !CollectionEntries::IsUnreadable(*pipe));
    QCOMPARE(pipe->tag, CollectionEntries::kPipeTag);
    const Item* alpha = item.children.Find("Docs\\Top\\Alpha.txt");
    QVERIFY(alpha);
    QCOMPARE(alpha->size, QString("2"));
    QCOMPARE(alpha->sourcePath, top + "/Alpha.txt");
    const Item* gamma = item.children.Find("Docs\\Top\\gamma");
    QVERIFY(gamma);
    // Grandchildren also carry the full path from the chosen folder down.
    QCOMPARE(Names(*gamma->children.Find("Docs\\Top\\gamma\\deep")),
             QStringList{"Docs\\Top\\gamma\\deep\\z.bin"});
    // The link points to a folder, yet it has no children because it is not followed.
    QVERIFY(item.children.Find("Docs\\Top\\link")->children.isEmpty());
    // Five files: .hidden, Alpha.txt, beta.txt, z.bin and the link. The pipe is special and not
    // counted, as specialEntriesAreNamedNotListed also shows with its count of 1.
    QCOMPARE(CollectionEntries::FileCount(item), 5);
}

// Each row names what is chosen and a word the refusal message must contain.
void TestCreateSteps::unusableEntriesAreRefused_data()
{
    QTest::addColumn<QString>("chosen");  // relative to the scratch folder; "/" for the root
    QTest::addColumn<QString>("mention"); // the message names it

    QTest::newRow("gone") << "gone.txt"
                          << "does not exist";
    QTest::newRow("backslash in the name") << "a\\b.txt"
                                           << "contains";
    QTest::newRow("backslash inside a folder") << "folder"
                                               << "inner\\name";
    QTest::newRow("no name") << "/"
                             << "no name";
    // genisoimage's path list has one entry a line: no way to name these.
    QTest::newRow("line break in the name") << "line\nbreak.txt"
                                            << "line break";
    QTest::newRow("line break inside a folder") << "lines"
                                                << "line break";
}

void TestCreateSteps::unusableEntriesAreRefused()
{
    QFETCH(QString, chosen);
    QFETCH(QString, mention);
    QTemporaryDir dir;
    // Every row's body builds all of these entries, and each row chooses one of them or a folder
    // that holds one.
    QVERIFY(WriteFile(dir.path() + "/a\\b.txt", "x"));
    QVERIFY(WriteFile(dir.path() + "/folder/fine.txt", "x"));
    QVERIFY(WriteFile(dir.path() + "/folder/sub/inner\\name", "x"));
    QVERIFY(WriteFile(dir.path() + "/line\nbreak.txt", "x"));
    QVERIFY(WriteFile(dir.path() + "/lines/fine.txt", "x"));
    QVERIFY(WriteFile(dir.path() + "/lines/deep/two\nlines.txt", "x"));
    // "/" is passed as it is, so NameOf gets a path with no last component.
    const QString path = chosen == "/" ? chosen : dir.path() + "/" + chosen;
    Item item;
    QString problem;
    // NameOf derives the entry's name from the path, as a page would when the user chooses it.
    QVERIFY(!CollectionEntries::Make(path, CollectionEntries::NameOf(path), &item, &problem));
    QVERIFY2(problem.contains(mention), qPrintable(problem));
}

// big.bin is one byte over the limit and edge.bin sits exactly at it; both are sparse, so neither
// writes real data.
void TestCreateSteps::largeFilesAreFound()
{
    QTemporaryDir dir;
    QFile big(dir.path() + "/big.bin");
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(MkisofsCommand::kLargestIso9660File + 1)); // sparse
    big.close();
    QFile edge(dir.path() + "/edge.bin");
    QVERIFY(edge.open(QIODevice::WriteOnly));
    QVERIFY(edge.resize(MkisofsCommand::kLargestIso9660File)); // still fits
    edge.close();
    // A link is stored as a link, whatever the size of what it points to.
    QVERIFY(QFile::link("big.bin", dir.path() + "/link"));

    Item root;
    QString problem;
    QVERIFY(CollectionEntries::Make(dir.path(), "Top", &root, &problem));
    Item collection;
    collection.children.Append(root);
    // Only the file over the limit is reported, as a slash-separated collection path; the link to
    // it is not reported.
    QCOMPARE(CollectionEntries::LargeFiles(collection), QStringList{"Top/big.bin"});
}

// Graft escaping guards "=" and backslash, because "=" splits a graft point into its image path
// and its source. Glob escaping guards backslash, "*", "[", "]" and "?", and leaves "=" alone.
// Characters outside ASCII pass through both unchanged.
void TestCreateSteps::escapes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("graft");
    QTest::addColumn<QString>("glob");
    QTest::newRow("plain") << "/a/b c.txt"
                           << "/a/b c.txt"
                           << "/a/b c.txt";
    QTest::newRow("equals sign") << "/a/x=y"
                                 << "/a/x\\=y"
                                 << "/a/x=y";
    QTest::newRow("backslash") << "/a\\b/c"
                               << "/a\\\\b/c"
                               << "/a\\\\b/c";
    QTest::newRow("glob characters") << "/l*[1]?"
                                     << "/l*[1]?"
                                     << "/l\\*\\[1\\]\\?";
    QTest::newRow("not ASCII") << "/ünï=cödé"
                               << "/ünï\\=cödé"
                               << "/ünï=cödé";
}

void TestCreateSteps::escapes()
{
    QFETCH(QString, path);
    QFETCH(QString, graft);
    QFETCH(QString, glob);
    QCOMPARE(PathList::Escape(path), graft);
    QCOMPARE(PathList::GlobEscape(path), glob);
}

// The collection as graft points: folders from the empty folder, entries one
// by one, links hidden from Joliet, sources that went away or changed named.
void TestCreateSteps::pathListOfACollection()
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    QVERIFY(WriteFile(src + "/a=b.txt", "a"));
    QVERIFY(WriteFile(src + "/Top/in.txt", "in"));
    QVERIFY(WriteFile(src + "/Top/removed.txt", "r"));
    QVERIFY(QFile::link("in.txt", src + "/Top/link*"));
    QVERIFY(QDir().mkpath(src + "/Top/Empty"));
    QVERIFY(QFile::link(src + "/a=b.txt", src + "/chosen-link"));

    Item root;
    QString problem;
    for (const auto& [path, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"/a=b.txt", "a=b.txt"}, {"/Top", "Top"}, {"/chosen-link", "chosen"}}) {
        Item item;
        QVERIFY2(CollectionEntries::Make(src + path, name, &item, &problem), qPrintable(problem));
        root.children.Append(item);
    }
    // The entry is removed from the collection only; its file stays on disk and must not be
    // listed.
    QVERIFY(root.children.Find("Top")->children.Remove("Top\\removed.txt"));
    QVERIFY(CollectionEntries::IsLink(*root.children.Find("Top")->children.Find("Top\\link*")));
    // A link chosen directly is taken as what it points to, unlike a link found inside a folder.
    QVERIFY(!CollectionEntries::IsLink(*root.children.Find("chosen")));

    const QString area = dir.path() + "/area";
    QVERIFY(QDir().mkpath(area));
    const PathList::Result result = PathList::Write(root, area);
    QVERIFY2(result.Ready(), qPrintable(result.error));
    // Only the link inside a folder is reported, as a slash-separated path.
    QCOMPARE(result.links, QStringList{"Top/link*"});
    QFile list(PathList::ListFile(area));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QString empty = area + "/folder";
    // One line per entry, "image path=source", both escaped, with a final newline that gives the
    // trailing empty string. Folders, the empty one included, graft from the area's empty "folder"
    // instead of their source. The chosen link's source is its target's path.
    QCOMPARE(QString::fromUtf8(list.readAll()).split('\n'),
             (QStringList{"a\\=b.txt=" + src + "/a\\=b.txt", "Top/=" + empty, "Top/Empty/=" + empty,
                          "Top/in.txt=" + src + "/Top/in.txt", "Top/link*=" + src + "/Top/link*",
                          "chosen=" + src + "/a\\=b.txt", ""}));
    QVERIFY(QFileInfo(empty).isDir());
    // The folder used for graft points must be empty, or its contents would appear inside every
    // listed folder.
    QCOMPARE(QDir(empty).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    QFile hidden(PathList::JolietHiddenFile(area));
    QVERIFY(hidden.open(QIODevice::ReadOnly));
    // The hidden list names the link by its source path, glob-escaped, one per line.
    QCOMPARE(hidden.readAll(), QFile::encodeName(src + "/Top/link\\*\n"));

    // Sources gone or changed since they were added: named, nothing built.
    QVERIFY(QFile::remove(src + "/Top/in.txt"));
    QVERIFY(QFile::remove(src + "/Top/link*"));
    QVERIFY(QDir().mkpath(src + "/Top/link*"));
    const PathList::Result changed = PathList::Write(root, area);
    QVERIFY(!changed.Ready());
    QCOMPARE(changed.missing, QStringList{"Top/in.txt"});
    QCOMPARE(changed.changed, QStringList{"Top/link*"});
}

// Each StagingArea gets its own folder under "staging/", and destroying it removes both the folder
// and its ".lock".
void TestCreateSteps::areasArePrivateAndGoWithTheirOwner()
{
    QTemporaryDir data;
    QString firstPath;
    {
        StagingArea first(data.path());
        StagingArea second(data.path());
        QVERIFY2(first.IsReady(), qPrintable(first.ErrorText()));
        QVERIFY(second.IsReady());
        firstPath = first.Path();
        QVERIFY(first.Path() != second.Path());
        QVERIFY(first.Path().startsWith(data.path() + "/staging/"));
        QVERIFY(QFileInfo(first.Path()).isDir());
        // Backslash collection paths become slash paths inside the area.
        QCOMPARE(first.PathOf("Docs\\a.txt"), first.Path() + "/Docs/a.txt");
        QVERIFY(first.Contains(first.Path() + "/x/y"));
        QVERIFY(first.Contains(first.Path()));
        QVERIFY(!first.Contains(second.Path() + "/x"));
        // Contains matches whole path components, so a sibling whose name only starts with the
        // area's name is outside it.
        QVERIFY(!first.Contains(first.Path() + "x"));
        QVERIFY(first.LiesWithin(data.path()));
        // LiesWithin is true for a folder that holds the area and false for one inside it.
        QVERIFY(!first.LiesWithin(first.Path() + "/sub"));

        QVERIFY(WriteFile(first.PathOf("Docs\\a.txt"), "a"));
        QVERIFY(WriteFile(second.PathOf("b.txt"), "b"));
        // A third area, as a page opened later makes it, leaves both alone.
        StagingArea third(data.path());
        QVERIFY(QFileInfo::exists(first.PathOf("Docs\\a.txt")));
        QVERIFY(QFileInfo::exists(second.PathOf("b.txt")));
    }
    QVERIFY(!QFileInfo::exists(firstPath));
    QVERIFY(!QFileInfo::exists(firstPath + ".lock"));
    // With every area gone, the staging root is empty, hidden files included.
    QCOMPARE(QDir(data.path() + "/staging")
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Area folders are named "<pid>-<n>", with "<name>.lock" and "<name>.barrier-<n>" beside them.
void TestCreateSteps::staleAreasGoLiveOnesStay()
{
    QTemporaryDir data;
    const QString root = data.path() + "/staging";
    // A program that ended without cleaning up: its lock names a dead pid.
    const QString dead = root + "/" + QString::number(DeadPid()) + "-3";
    QVERIFY(WriteFile(dead + "/a.txt", "a"));
    QVERIFY(WriteFile(dead + ".barrier-1", ""));
    // The lock names a dead pid and this host, so its owner can be judged gone.
    QVERIFY(WriteFile(dead + ".lock", QByteArray::number(DeadPid()) + "\norvane\n" +
                                          QSysInfo::machineHostName().toUtf8() + "\n"));
    // A program that crashed before its lock was written.
    const QString unlocked = root + "/77777-1";
    QVERIFY(WriteFile(unlocked + "/b.txt", "b"));
    // A program that is running: another process holds its lock.
    const QString live = root + "/424242-1";
    QVERIFY(WriteFile(live + "/c.txt", "c"));
    // ForeignLock stands in for a running owner: a live pid holding the lock.
    ForeignLock holder(live + ".lock");

    // Making an area sweeps the staging root. The dead area goes with its lock and barrier, the
    // unlocked one goes, and the locked one stays.
    StagingArea area(data.path());
    QVERIFY(area.IsReady());
    QVERIFY(!QFileInfo::exists(dead));
    QVERIFY(!QFileInfo::exists(dead + ".lock"));
    QVERIFY(!QFileInfo::exists(dead + ".barrier-1"));
    QVERIFY(!QFileInfo::exists(unlocked));
    QVERIFY(QFileInfo::exists(live + "/c.txt"));
    QVERIFY(QFileInfo::exists(live + ".lock"));
}

void TestCreateSteps::nothingOutsideTheStagingRootIsRemoved()
{
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    QVERIFY(WriteFile(elsewhere.path() + "/precious.txt", "keep"));
    const QString root = data.path() + "/staging";
    QVERIFY(QDir().mkpath(root));
    // A stale area that is a link to a folder elsewhere: the link goes, the folder stays.
    QVERIFY(QFile::link(elsewhere.path(), root + "/55555-1"));
    // Names that are not areas stay.
    QVERIFY(WriteFile(root + "/notes.txt", "n"));
    // "12-x" and notes.txt do not have that form, so they are not areas.
    QVERIFY(WriteFile(root + "/12-x/keep.txt", "k"));
    QVERIFY(WriteFile(data.path() + "/log.txt", "l"));

    // Exactly one entry is removed, the link: its target folder and everything outside the staging
    // root stay.
    QCOMPARE(StagingArea::RemoveStale(data.path()), 1);
    QVERIFY(!QFileInfo(root + "/55555-1").isSymLink());
    QVERIFY(QFileInfo::exists(elsewhere.path() + "/precious.txt"));
    QVERIFY(QFileInfo::exists(root + "/notes.txt"));
    QVERIFY(QFileInfo::exists(root + "/12-x/keep.txt"));
    QVERIFY(QFileInfo::exists(data.path() + "/log.txt"));

    // A staging root that is itself a link is never swept.
    QTemporaryDir data2;
    QVERIFY(WriteFile(elsewhere.path() + "/66666-1/inside.txt", "i"));
    QVERIFY(QFile::link(elsewhere.path(), data2.path() + "/staging"));
    // A staging root that is a link sweeps nothing, and an area cannot be made in it, even though
    // 66666-1 inside has the form of an area name.
    QCOMPARE(StagingArea::RemoveStale(data2.path()), 0);
    QVERIFY(QFileInfo::exists(elsewhere.path() + "/66666-1/inside.txt"));
    StagingArea refused(data2.path());
    QVERIFY(!refused.IsReady());
    QVERIFY(!refused.ErrorText().isEmpty());
    QVERIFY(QFileInfo::exists(elsewhere.path() + "/66666-1/inside.txt"));
}

// Each NewBarrier call makes a new regular file beside the area rather than inside it, and all of
// them go when the area does.
void TestCreateSteps::barrierIsBesideTheArea()
{
    QTemporaryDir data;
    QString barrier;
    {
        StagingArea area(data.path());
        barrier = area.NewBarrier();
        QVERIFY(QFileInfo(barrier).isFile());
        QVERIFY(!area.Contains(barrier));
        QVERIFY(barrier != area.NewBarrier());
    }
    QVERIFY(!QFileInfo::exists(barrier));
}

void TestCreateSteps::outputProblems_data()
{
    // An empty mention means no problem may be reported.
    QTest::addColumn<QString>("output"); // relative to a scratch folder
    QTest::addColumn<qint64>("needed");
    QTest::addColumn<QString>("mention"); // empty: no problem

    QTest::newRow("fine") << "x.iso" << qint64(1000) << "";
    QTest::newRow("no such folder") << "nowhere/x.iso" << qint64(1000) << "does not exist";
    QTest::newRow("a folder") << "folder" << qint64(1000) << "is a folder";
    // The largest qint64 cannot fit on any disk, so the space check must fail.
    QTest::newRow("more than the disk holds")
        << "x.iso" << Q_INT64_C(0x7fffffffffffffff) << "not enough free space";
}

void TestCreateSteps::outputProblems()
{
    QFETCH(QString, output);
    QFETCH(qint64, needed);
    QFETCH(QString, mention);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/folder"));
    const QString problem = OutputTarget::Problem(dir.path() + "/" + output, needed);
    if (mention.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(problem.contains(mention), qPrintable(problem));
    // The trial leaves nothing behind, hidden files included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"folder"});
}

void TestCreateSteps::outputOnMountedFileSystems_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("mention");
    QTest::newRow("read-only") << "ro,size=64k"
                               << "read-only";
    QTest::newRow("full") << "size=64k"
                          << "not enough free space";
}

// Each row mounts a small file system with the given options; when that cannot be done, the row is
// skipped with ScopedMount's reason.
void TestCreateSteps::outputOnMountedFileSystems()
{
    QFETCH(QString, options);
    QFETCH(QString, mention);
    QTemporaryDir dir;
    ScopedMount mount(dir.path() + "/mnt", options);
    if (!mount.Mounted())
        QSKIP(qPrintable(mount.Reason()));
    // 1 MiB is asked for on a file system of 64 KiB.
    const QString problem = OutputTarget::Problem(dir.path() + "/mnt/x.iso", 1 << 20);
    QVERIFY2(problem.contains(mention), qPrintable(problem));
}

void TestCreateSteps::partFilesAreNewAndHidden()
{
    QTemporaryDir dir;
    const QString output = dir.path() + "/x.iso";
    // The user's own files of the names a build might once have used.
    QVERIFY(WriteFile(output + ".part", "mine"));
    QVERIFY(WriteFile(dir.path() + "/.x.iso.part", "mine too"));
    // A known umask makes the permission check below give the same result everywhere; it is
    // restored right after.
    const mode_t mask = ::umask(022);
    QString error;
    const QString first = OutputTarget::NewPartFile(output, &error);
    const QString second = OutputTarget::NewPartFile(output, &error);
    ::umask(mask);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    QVERIFY(first != second);
    // Each part file lies in the output's folder, is hidden with a leading dot, is a new empty
    // regular file, and is readable but not writable by others.
    for (const QString& part : {first, second}) {
        const QFileInfo info(part);
        QCOMPARE(info.absolutePath(), dir.path());
        QVERIFY2(info.fileName().startsWith(".x.iso.") && info.fileName().endsWith(".part"),
                 qPrintable(part));
        QVERIFY(info.isFile() && !info.isSymLink());
        QCOMPARE(info.size(), 0);
        QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::ReadOther);
    }
    QFile mine(output + ".part");
    QVERIFY(mine.open(QIODevice::ReadOnly));
    QCOMPARE(mine.readAll(), QByteArray("mine"));

    // A very long name still gives a part file within the name limit.
    const QString longOutput = dir.path() + "/" + QString(250, 'n') + ".iso";
    const QString longPart = OutputTarget::NewPartFile(longOutput, &error);
    QVERIFY2(!longPart.isEmpty(), qPrintable(error));

    // A missing folder gives an empty path and an error that says so.
    QVERIFY(OutputTarget::NewPartFile(dir.path() + "/nowhere/x.iso", &error).isEmpty());
    QVERIFY2(error.contains("does not exist"), qPrintable(error));
}

// Commit must replace an existing output with the part file's contents and leave no part file
// behind.
void TestCreateSteps::commitReplacesTheOldFile()
{
    QTemporaryDir dir;
    const QString output = dir.path() + "/x.iso";
    QString error;
    const QString part = OutputTarget::NewPartFile(output, &error);
    QVERIFY2(!part.isEmpty(), qPrintable(error));
    QVERIFY(WriteFile(output, "old image"));
    QVERIFY(WriteFile(part, "new image"));
    QString problem;
    QVERIFY(OutputTarget::Commit(part, output, &problem));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new image"));
    QVERIFY(!QFileInfo::exists(part));

    QVERIFY(WriteFile(part, "again"));
    // When committing fails, the problem text says so and the part file is still removed.
    QVERIFY(!OutputTarget::Commit(part, dir.path() + "/nowhere/x.iso", &problem));
    QVERIFY(problem.contains("could not be saved"));
    QVERIFY(!QFileInfo::exists(part));
}

// As an ordinary user, who may not read every file: what the path list finds.
void TestCreateSteps::unreadableSourcesAreNamed()
{
    // Running as another user may not be possible here; AsUser says why, and the test is skipped.
    const QString why = AsUser::Unsupported();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    // The scratch folder is opened to others so that the other user can reach src and area.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    QVERIFY(WriteFile(dir.path() + "/src/readable.txt", "r"));
    QVERIFY(WriteFile(dir.path() + "/src/secret.txt", "s"));
    QVERIFY(QFile::setPermissions(dir.path() + "/src/secret.txt",
                                  QFile::ReadOwner | QFile::WriteOwner));
    // Listed but not entered, entered but not listed: both would come out empty.
    QVERIFY(WriteFile(dir.path() + "/src/listonly/inside.txt", "i"));
    // Others may list listonly but not enter it; enteronly is the reverse.
    QVERIFY(QFile::setPermissions(dir.path() + "/src/listonly",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadOther));
    QVERIFY(WriteFile(dir.path() + "/src/enteronly/inside.txt", "i"));
    QVERIFY(QFile::setPermissions(dir.path() + "/src/enteronly",
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ExeOther));
    QVERIFY(QDir().mkpath(dir.path() + "/area"));
    // The area is writable by everyone so the other user can write its path list there.
    QVERIFY(
        QFile::setPermissions(dir.path() + "/area", open | QFile::WriteGroup | QFile::WriteOther));
    // This binary is run again as the other user with "pathlist FOLDER AREA", and RunPart prints
    // key=value lines.
    const AsUser::Result result = AsUser::RunPart(
        AsUser::Nobody(), {"pathlist", dir.path() + "/src", dir.path() + "/area"}, 60000);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.output));
    // Named and left out of the list; the rest is ready to be built.
    QCOMPARE(AsUser::Value(result.output, "unreadable"),
             QString("src/enteronly,src/listonly,src/secret.txt"));
    QCOMPARE(AsUser::Value(result.output, "missing"), QString());
    QCOMPARE(AsUser::Value(result.output, "ready"), QString("1"));
    // List lines are joined with "|" by RunPart; only the folder and the readable file are listed.
    QCOMPARE(AsUser::Value(result.output, "list"),
             "src/=" + dir.path() + "/area/folder|src/readable.txt=" + dir.path() +
                 "/src/readable.txt|");
}

// Pipes, sockets and devices inside an added folder, or chosen themselves:
// kept with their kind, named by the path list and never written into it.
void TestCreateSteps::specialEntriesAreNamedNotListed()
{
    QTemporaryDir dir;
    const QString top = dir.path() + "/Top";
    QVERIFY(WriteFile(top + "/a.txt", "a"));
    QCOMPARE(::mkfifo(QFile::encodeName(top + "/fifo").constData(), 0600), 0);
    QVERIFY(BindSocket(top + "/sock"));
    // Making a device node needs root's privilege; without it, two kinds are enough.
    const bool device =
        ::mknod(QFile::encodeName(top + "/null").constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    QCOMPARE(::mkfifo(QFile::encodeName(dir.path() + "/chosen").constData(), 0600), 0);

    Item root;
    QString problem;
    for (const auto& [path, name] : std::initializer_list<std::pair<QString, QString>>{
             {top, "Top"}, {dir.path() + "/chosen", "chosen"}}) {
        Item item;
        QVERIFY2(CollectionEntries::Make(path, name, &item, &problem), qPrintable(problem));
        root.children.Append(item);
    }
    const Item& folder = *root.children.Find("Top");
    QCOMPARE(folder.children.Find("Top\\fifo")->tag, CollectionEntries::kPipeTag);
    QCOMPARE(folder.children.Find("Top\\sock")->tag, CollectionEntries::kSocketTag);
    if (device)
        QCOMPARE(folder.children.Find("Top\\null")->tag, CollectionEntries::kDeviceTag);
    QCOMPARE(root.children.Find("chosen")->tag, CollectionEntries::kPipeTag);
    // Only a.txt counts as a file, and its single byte is the whole size.
    QCOMPARE(CollectionEntries::FileCount(root), 1);
    QCOMPARE(CollectionEntries::TotalSize(root), qint64(1));

    const QString area = dir.path() + "/area";
    QVERIFY(QDir().mkpath(area));
    const PathList::Result result = PathList::Write(root, area);
    QVERIFY2(result.Ready(), qPrintable(result.error));
    // The list is ready even though it leaves entries out.
    QVERIFY(result.LeavesOut());
    const QStringList special = device ? QStringList{"Top/fifo", "Top/null", "Top/sock", "chosen"}
                                       : QStringList{"Top/fifo", "Top/sock", "chosen"};
    // Special entries are named sorted by their slash paths, the chosen pipe included.
    QCOMPARE(result.special, special);
    QCOMPARE(result.unreadable, QStringList());
    // Two entries are written: the folder Top and a.txt.
    QCOMPARE(result.entries, 2);
    QFile list(PathList::ListFile(area));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(list.readAll()),
             "Top/=" + area + "/folder\nTop/a.txt=" + top + "/a.txt\n");
    // Only the one regular file gets a stamp.
    QCOMPARE(result.stamps.Count(), 1);
}

// A read with a permission change must not count as a change; growth, shrinkage, rewrites,
// replacement, links and removal must.
void TestCreateSteps::stampsTellChangedSources_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::newRow("untouched") << "none" << false;
    QTest::newRow("read and its permissions changed") << "chmod" << false;
    QTest::newRow("grown") << "grow" << true;
    QTest::newRow("shrunk") << "shrink" << true;
    QTest::newRow("same size, written again") << "rewrite" << true;
    QTest::newRow("replaced by a file of the same size and time") << "replace" << true;
    QTest::newRow("replaced by a link to a copy") << "link" << true;
    QTest::newRow("removed") << "remove" << true;
}

void TestCreateSteps::stampsTellChangedSources()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    const QString file = dir.path() + "/a.bin";
    const QString other = dir.path() + "/b.bin";
    QVERIFY(WriteFile(file, "0123456789"));
    QVERIFY(WriteFile(other, "unchanged"));
    // A fixed time lets the grown file and the replacement carry the very same modification time
    // as the stamp.
    const QDateTime time(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        QFile stamped(file);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(time, QFileDevice::FileModificationTime));
    }
    SourceStamps stamps;
    for (const QString& path : {file, other}) {
        struct stat info;
        // lstat rather than stat, so a link put in the file's place is seen as a link.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // Stamps are keyed by collection path; b.bin is never touched, so only Top/a.bin may be
        // reported.
        stamps.Add("Top/" + QFileInfo(path).fileName(), path, info);
    }
    if (change == "chmod") {
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly) && read.readAll() == "0123456789");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    } else if (change == "grow") {
        QFile grown(file);
        QVERIFY(grown.open(QIODevice::Append) && grown.write("more") == 4);
        grown.close();
        QVERIFY(grown.open(QIODevice::ReadWrite));
        // The time is set back after growing, so only the size tells this change apart.
        QVERIFY(grown.setFileTime(time, QFileDevice::FileModificationTime));
    } else if (change == "shrink") {
        QVERIFY(QFile::resize(file, 3));
    } else if (change == "rewrite") {
        QVERIFY(WriteFile(file, "9876543210"));
    } else if (change == "replace" || change == "link") {
        const QString fresh = dir.path() + "/fresh";
        QVERIFY(WriteFile(fresh, "abcdefghij"));
        QFile stamped(fresh);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(time, QFileDevice::FileModificationTime));
        stamped.close();
        if (change == "replace") {
            // The replacement matches the old file in size and modification time, so the stamp
            // must tell it apart by something else that lstat reports.
            QCOMPARE(
                ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()),
                0);
        } else {
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::link(fresh, file));
        }
    } else if (change == "remove") {
        QVERIFY(QFile::remove(file));
    }
    QCOMPARE(stamps.Changed(), changed ? QStringList{"Top/a.bin"} : QStringList());
}

// genisoimage stops at a file that shrank while it read it, naming its source.
void TestCreateSteps::toolsShrinkLinesNameTheEntry()
{
    // Only the paths matter here, so the stat data is left zeroed.
    SourceStamps stamps;
    struct stat info = {};
    stamps.Add("Top/a b.bin", "/data/src/a b.bin", info);
    const QStringList lines = {"genisoimage: File '/data/src/a b.bin' did shrink.",
                               "genisoimage: File '/elsewhere/x' did shrink.",
                               "Files must not be changed while genisoimage runs!"};
    QVERIFY(SourceStamps::ToolSawChange(lines));
    // The final warning alone is enough to count as a change.
    QVERIFY(SourceStamps::ToolSawChange({lines.last()}));
    QVERIFY(!SourceStamps::ToolSawChange(
        {"Total translation table size: 0", " 25.00% done, estimate finish Sat Dec 12"}));
    // A source path in a shrink line maps back to its collection path; one with no stamp is kept
    // as the tool printed it.
    QCOMPARE(stamps.NamedIn(lines), (QStringList{"Top/a b.bin", "/elsewhere/x"}));
    // genisoimage's warning alone still fails the build.
    QVERIFY(SourceStamps::FailureText({}).startsWith("Creating the ISO file failed: a file "
                                                     "changed while the image was being made."));
    QCOMPARE(SourceStamps::FailureText({"Top/a b.bin"}),
             QString("Creating the ISO file failed: a file changed or disappeared while the "
                     "image was being made: Top/a b.bin. The image was not saved; press "
                     "\"create\" again to build it from the files as they are now."));
}

namespace {

// "pathlist FOLDER AREA": the path list of FOLDER added as "src", written into AREA.
int RunPart(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5 || arguments.at(2) != QLatin1String("pathlist"))
        return 2;
    Item root;
    Item item;
    QString problem;
    if (!CollectionEntries::Make(arguments.at(3), QStringLiteral("src"), &item, &problem)) {
        std::printf("error=%s\n", qPrintable(problem));
        return 1;
    }
    root.children.Append(item);
    const PathList::Result result = PathList::Write(root, arguments.at(4));
    QFile list(PathList::ListFile(arguments.at(4)));
    // If no list file was written, an empty list is printed.
    const QByteArray written = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
    // Newlines in the list become "|", so the whole list stays on the one "list=" line.
    std::printf("unreadable=%s\nmissing=%s\nready=%d\nlist=%s\n",
                qPrintable(result.unreadable.join(QLatin1Char(','))),
                qPrintable(result.missing.join(QLatin1Char(','))), result.Ready() ? 1 : 0,
                QByteArray(written).replace('\n', '|').constData());
    return 0;
}

} // namespace

// The part check comes before any application object is made, because RunPart makes its own
// QCoreApplication.
int main(int argc, char** argv)
{
    if (AsUser::IsPart(argc, argv))
        return RunPart(argc, argv);
    QCoreApplication app(argc, argv);
    TestCreateSteps test;
    // Records the source path so that QFINDTESTDATA can find files beside this source.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_createsteps.moc"
