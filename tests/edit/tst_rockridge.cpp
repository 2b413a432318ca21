/*
 * Tests how Rock Ridge data in ISO images is read and applied, mostly on Linux symlinks and modes.
 * The reader must report modes and verbatim link targets from images built by the fixture or by
 * genisoimage and xorriso. RockRidgeNames::Map must pair Joliet paths with Rock Ridge paths
 * exactly as a slow reference pairing does. Rename must restore long names on a tree unpacked by
 * 7zz without replacing entries or leaving the folder. RockRidgeStaging::Apply must restore modes
 * and links and never write through a link. Tests that need genisoimage or xorriso skip when the
 * tool is missing, while 7zz is called without a check.
 */
#include "runtime/image/Iso9660Reader.h"
#include "runtime/image/RockRidgeNames.h"
#include "runtime/image/RockRidgeStaging.h"
#include "runtime/items/ItemPaths.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Permission bits as the file system has them (links not followed).
int ModeOf(const QString& path)
{
    struct stat st
    {
    };
    // lstat is used so that a link reports its own bits, not its target's. The result -1 on
    // failure makes a QCOMPARE against an expected mode fail.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type, so a regular file with st_mode 0100750 gives 0750.
    return int(st.st_mode & 07777);
}

// The text a link holds, unresolved.
QByteArray LinkText(const QString& path)
{
    // readlink writes no terminating zero and returns the byte count. Reading at most 4095 bytes
    // and taking left(length) drops the unused zeros, and a failure gives an empty array.
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), 4095);
    return length < 0 ? QByteArray() : text.left(length);
}

// The target is stored verbatim and is never resolved, so a relative target counts from the link's
// own folder and need not exist. Returns true only when symlink succeeds.
bool MakeLink(const QString& target, const QString& at)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
}

// Files with their own permissions, a folder with its own, and links of
// every shape (relative, to a parent, absolute, through "." and "..").
bool MakeSource(const QString& root)
{
    bool ok = IsoFixture::WriteFile(root + "/bin/run.sh", "#!/bin/sh\n") &&
              IsoFixture::WriteFile(root + "/notes.txt", "read only\n") &&
              IsoFixture::WriteFile(root + "/locked/inner.txt", "inner\n");
    // The modes are set after the contents are written, because a 0444 file could no longer be
    // opened for writing by an ordinary user.
    ok = ok && ::chmod(QFile::encodeName(root + "/bin/run.sh").constData(), 0750) == 0 &&
         ::chmod(QFile::encodeName(root + "/notes.txt").constData(), 0444) == 0 &&
         ::chmod(QFile::encodeName(root + "/locked").constData(), 0750) == 0;
    // "bin/up" resolves from inside bin to notes.txt, "abs" is absolute, and "odd" passes through
    // "." and ".." to a target that does not exist.
    return ok && MakeLink("bin/run.sh", root + "/latest") &&
           MakeLink("../notes.txt", root + "/bin/up") && MakeLink("/etc/hostname", root + "/abs") &&
           MakeLink("./a/../b/c", root + "/odd");
}

// Linear search for an exact path. The pointer refers into volume.entries and stays valid only
// while that list is unchanged, and nullptr means no entry has the path.
const Iso9660Reader::Entry* Find(const Iso9660Reader::Volume& volume, const QString& path)
{
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Returns nullopt when the file cannot be opened. Otherwise the result is whatever the reader
// gives: the Joliet tree when joliet is true, the primary tree otherwise.
std::optional<Iso9660Reader::Volume> ReadImage(const QString& image, bool joliet = false)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return joliet ? Iso9660Reader::ReadJoliet(file) : Iso9660Reader::Read(file);
}

qint64 ThreadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // CPU time of the calling thread in milliseconds, so 2 s plus 500,000,000 ns gives 2500.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString Long(char c, int length, const char* end = "")
{
    // For example, Long('B', 100, " first.txt") is 100 B's followed by " first.txt", 110
    // characters in all.
    return QString(length, QLatin1Char(c)) + QLatin1String(end);
}

// The pairing as it was first written (a plain search of the folder for each
// entry): the reference that the hashed pairing must agree with.
namespace Reference {

using Entry = Iso9660Reader::Entry;
using Children = QHash<QString, QList<const Entry*>>;

QString NameOf(const QString& path)
{
    // The last path segment, so "a/b/c" gives "c" and a path without a slash is returned whole.
    return path.section(QLatin1Char('/'), -1);
}

QString ParentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives "a/b", and a top-level "c" gives an empty string, which is the root folder's
    // key in Children.
    return slash < 0 ? QString() : path.left(slash);
}

bool HasContent(const Entry& entry)
{
    // Only non-empty files have an extent and size that can identify them, so only these are
    // paired by content.
    return !entry.isDir && entry.size > 0;
}

bool Shortens(const QString& joliet, const QString& rockRidge)
{
    // A Joliet name as long as or longer than the Rock Ridge name is never counted as a cut of it.
    if (joliet.size() >= rockRidge.size())
        return false;
    if (rockRidge.startsWith(joliet))
        return true;
    // The second form keeps the start and the extension after the last dot. For "abcd.txt" against
    // "abcdefgh.txt" the dot is at 4, the Rock Ridge name ends in ".txt" and starts with "abcd",
    // so the result is true.
    const int dot = joliet.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && rockRidge.endsWith(joliet.mid(dot)) && rockRidge.startsWith(joliet.left(dot));
}

// Pairs the children of one folder in rounds. Non-empty files pair first by equal extent and size,
// then remaining entries pair by equal name, then by a cut name, and last comes a lone leftover of
// each kind. Pairs whose paths differ are recorded with the Joliet path as key, and paired folders
// are entered with both their paths.
void Folder(const Children& rockRidge, const Children& joliet, QHash<QString, QString>& map,
            const QString& rrFolder, const QString& jFolder, int depth)
{
    // Stops the descent below 64 levels.
    if (depth > 64)
        return;
    const QList<const Entry*> rr = rockRidge.value(rrFolder);
    QList<const Entry*> left = joliet.value(jFolder);
    QList<QPair<const Entry*, const Entry*>> pairs;
    QList<const Entry*> unpaired;
    // take removes the Joliet entry it returns from left, so a Joliet entry is paired at most
    // once.
    const auto take = [&left](const std::function<bool(const Entry*)>& fits) {
        const auto it = std::find_if(left.begin(), left.end(), fits);
        if (it == left.end())
            return static_cast<const Entry*>(nullptr);
        const Entry* found = *it;
        left.erase(it);
        return found;
    };
    for (const Entry* r : rr) {
        // A content match takes the first fitting Joliet entry, even when several share the extent
        // and size.
        const Entry* j = HasContent(*r) ? take([r](const Entry* e) {
            return HasContent(*e) && e->extent == r->extent && e->size == r->size;
        })
                                        : nullptr;
        if (j)
            pairs << qMakePair(r, j);
        else
            unpaired << r;
    }
    // An entry pairs in a pass only when exactly one remaining Joliet entry fits. Entries taken
    // earlier in the same pass are no longer in left, and entries that stay unpaired move on to
    // the next pass.
    const auto pass = [&](const std::function<bool(const Entry*, const Entry*)>& fits) {
        QList<const Entry*> still;
        for (const Entry* r : std::as_const(unpaired)) {
            // Counting comes before taking: two Joliet names cut to the same text both fit, the
            // count is 2, and neither is paired.
            int count = 0;
            for (const Entry* e : std::as_const(left))
                count += fits(r, e) ? 1 : 0;
            const Entry* j =
                count == 1 ? take([&](const Entry* e) { return fits(r, e); }) : nullptr;
            if (j)
                pairs << qMakePair(r, j);
            else
                still << r;
        }
        unpaired = still;
    };
    pass([](const Entry* r, const Entry* e) {
        return e->isDir == r->isDir && NameOf(e->path) == NameOf(r->path);
    });
    pass([](const Entry* r, const Entry* e) {
        return e->isDir == r->isDir && Shortens(NameOf(e->path), NameOf(r->path));
    });
    // Last resort, applied to folders and then to empty files: when exactly one unpaired entry of
    // the kind is left on each side, the two pair whatever their names.
    for (const bool dirs : {true, false}) {
        QList<const Entry*> rrKind;
        QList<const Entry*> jKind;
        for (const Entry* r : std::as_const(unpaired))
            if (r->isDir == dirs && !HasContent(*r))
                rrKind << r;
        for (const Entry* e : std::as_const(left))
            if (e->isDir == dirs && !HasContent(*e))
                jKind << e;
        if (rrKind.size() == 1 && jKind.size() == 1)
            pairs << qMakePair(rrKind.constFirst(), jKind.constFirst());
    }
    // Children are keyed by their parent's path in each tree, so the recursion needs both the Rock
    // Ridge path and the Joliet path of the folder.
    for (const auto& [r, j] : std::as_const(pairs)) {
        if (r->path != j->path)
            map.insert(j->path, r->path);
        if (r->isDir && j->isDir)
            Folder(rockRidge, joliet, map, r->path, j->path, depth + 1);
    }
}

QHash<QString, QString> Map(const Iso9660Reader::Volume& rockRidge,
                            const Iso9660Reader::Volume& joliet)
{
    QHash<QString, QString> map;
    // A volume without Rock Ridge gives an empty map.
    if (!rockRidge.rockRidge)
        return map;
    Children rr;
    Children j;
    for (const Entry& entry : rockRidge.entries)
        rr[ParentOf(entry.path)] << &entry;
    for (const Entry& entry : joliet.entries)
        j[ParentOf(entry.path)] << &entry;
    Folder(rr, j, map, QString(), QString(), 0);
    // Drops pairs whose Rock Ridge path, with '/' turned into '\', fails IsUsableItemPath. erase
    // returns the next iterator, so the loop advances through exactly one of the two branches.
    for (auto it = map.begin(); it != map.end();)
        it = IsUsableItemPath(QString(it.value()).replace(QLatin1Char('/'), QLatin1Char('\\')))
                 ? std::next(it)
                 : map.erase(it);
    return map;
}

} // namespace Reference

// Both trees of a made-up image: names long and short, cut short the way
// Joliet cuts them (their start, or start and extension), some cut to the
// same text, empty files and folders, files sharing content, entries only
// one tree has, and names that no rule pairs.
struct Trees
{
    Iso9660Reader::Volume rockRidge;
    Iso9660Reader::Volume joliet;
};

// Deterministic for each seed. Folders are visited in the order they are made, which is breadth
// first, and making stops once maxEntries entries exist.
Trees MakeTrees(quint32 seed, int maxEntries)
{
    // The state is advanced by xorshift steps. A zero state would stay zero.
    quint32 state = seed * 2654435761u + 1;
    const auto next = [&state](int below) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The result lies in [0, below).
        return int(state % quint32(below));
    };
    Trees trees;
    trees.rockRidge.rockRidge = true;
    trees.joliet.joliet = true;
    struct Folder
    {
        QString rr;
        QString j;
        int depth;
    };
    QList<Folder> folders{{QString(), QString(), 0}};
    quint32 extent = 100;
    int made = 0;
    for (qsizetype f = 0; f < folders.size() && made < maxEntries; ++f) {
        const Folder folder = folders.at(f);
        // The root gets 1 to 12 entries and deeper folders 1 to 7.
        const int count = 1 + next(folder.depth == 0 ? 12 : 7);
        for (int i = 0; i < count && made < maxEntries; ++i, ++made) {
            // About one entry in four is a folder, and only while the parent's depth is below 4.
            const bool dir = folder.depth < 4 && next(4) == 0;
            // The stem is 1 character, or 11 to 50, or 21 to 99 characters of one letter from 'a'
            // to 'c', so long names often share their first 20 or 24 characters.
            const QString stem = QString(1 + next(3) * (10 + next(40)), QLatin1Char('a' + next(3)));
            const QStringList extensions{QString(), QStringLiteral(".txt"), QStringLiteral(".t"),
                                         QStringLiteral(".tar.gz")};
            // With one digit from 0 to 3 and four extensions, names repeat, and their cuts repeat
            // even more often.
            const QString rrName = stem + QString::number(next(4)) + extensions.at(next(4));
            QString jName = rrName;
            // Two thirds of the names over 24 characters are cut, either to 20 characters plus the
            // part from the last dot or to 24 characters. One in twelve of the other names gets an
            // unrelated "other0" to "other4".
            if (rrName.size() > 24 && next(3) != 0) {
                const qsizetype dot = rrName.lastIndexOf(QLatin1Char('.'));
                jName =
                    dot > 0 && next(2) == 0 ? rrName.left(20) + rrName.mid(dot) : rrName.left(24);
            } else if (next(12) == 0) {
                jName = QStringLiteral("other") + QString::number(next(5));
            }
            Iso9660Reader::Entry r;
            r.isDir = dir;
            // Content 0 makes an empty file. Content 1, once an extent has been handed out, reuses
            // the last extent, though the sizes may differ. Any other value takes a new extent.
            const int content = next(5);
            if (!dir && content > 0) {
                r.size = quint64(1 + next(3));
                // Now and then two files share their content (one extent).
                r.extent = content == 1 && extent > 100 ? extent - 1 : extent++;
            }
            // The Joliet entry copies kind, size and extent, so only the paths of the two entries
            // differ.
            Iso9660Reader::Entry j = r;
            r.path = folder.rr.isEmpty() ? rrName : folder.rr + QLatin1Char('/') + rrName;
            j.path = folder.j.isEmpty() ? jName : folder.j + QLatin1Char('/') + jName;
            // One entry in twenty is left out of the Rock Ridge tree (only == 0) and one in twenty
            // out of the Joliet tree (only == 1).
            const int only = next(20);
            if (only != 0)
                trees.rockRidge.entries << r;
            if (only != 1)
                trees.joliet.entries << j;
            // A folder is queued even when one tree lacks it, so its children there have no parent
            // on the other side.
            if (dir)
                folders << Folder{r.path, j.path, folder.depth + 1};
        }
    }
    return trees;
}

} // namespace

class TestRockRidge : public QObject
{
    Q_OBJECT

private slots:

    // Pairing by hashes finds the pairs the plain search found, on many made-up trees.
    void pairingAgreesWithThePlainSearch()
    {
        // 400 seeds of up to 300 entries each. QCOMPARE compares the two hashes whole.
        for (quint32 seed = 1; seed <= 400; ++seed) {
            const Trees trees = MakeTrees(seed, 300);
            QCOMPARE(RockRidgeNames::Map(trees.rockRidge, trees.joliet),
                     Reference::Map(trees.rockRidge, trees.joliet));
        }
    }

    // Tens of thousands of empty files in one folder (only names pair them)
    // take a second or two of processor time (three or four with the address
    // sanitizer): the plain search took minutes for 50,000. The bound only
    // tells those apart; the speed itself is the benches' to measure.
    void manyEmptyFilesPairQuickly()
    {
        Iso9660Reader::Volume rockRidge;
        rockRidge.rockRidge = true;
        Iso9660Reader::Volume joliet;
        Iso9660Reader::Entry folder;
        folder.isDir = true;
        folder.path = QStringLiteral("many");
        rockRidge.entries << folder;
        joliet.entries << folder;
        // Every file is empty, so only names can pair them. Each long name is cut in the Joliet
        // tree, and every second i adds a short name that is equal in both trees and so pairs
        // without a map entry, which leaves exactly 50,000 entries in the map.
        for (int i = 0; i < 50000; ++i) {
            Iso9660Reader::Entry file;
            file.isDir = false;
            file.path = QStringLiteral("many/%1 file with a name longer than Joliet holds.dat")
                            .arg(i, 5, 10, QLatin1Char('0'));
            file.path += QString(40, QLatin1Char('x'));
            rockRidge.entries << file;
            // "many/" takes 5 characters, so the Joliet name keeps its first 64 characters.
            file.path = file.path.left(5 + 64);
            joliet.entries << file;
            if (i % 2 == 0) {
                file.path = QStringLiteral("many/short%1").arg(i);
                rockRidge.entries << file;
                joliet.entries << file;
            }
        }
        // Time on this thread's clock: other programs on the machine do not count.
        const qint64 before = ThreadCpuMs();
        const QHash<QString, QString> map = RockRidgeNames::Map(rockRidge, joliet);
        const qint64 ms = ThreadCpuMs() - before;
        QCOMPARE(map.size(), 50000);
        // The bound of 20,000 ms sits far above seconds and far below minutes.
        QVERIFY2(ms < 20000, qPrintable(QString::number(ms)));
    }
    void readerTakesModesAndLinks_data()
    {
        // Each row's options go to IsoFixture::MakeImage. Both rows read the primary tree, which
        // carries the Rock Ridge data.
        QTest::addColumn<QStringList>("options");
        QTest::newRow("rock ridge") << QStringList{"-R"};
        QTest::newRow("rock ridge and joliet") << QStringList{"-R", "-J", "-joliet-long"};
    }

    void readerTakesModesAndLinks()
    {
        QFETCH(QStringList, options);
        TestEnv env;
        const QString source = env.Scratch() + "/source";
        QVERIFY(MakeSource(source));
        const QString image = env.Scratch() + "/rr.iso";
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, options, &error), qPrintable(error));
        const std::optional<Iso9660Reader::Volume> volume = ReadImage(image);
        QVERIFY(volume && volume->rockRidge);

        const QList<QPair<QString, int>> modes{
            {"bin/run.sh", 0750}, {"notes.txt", 0444}, {"locked", 0750}, {"locked/inner.txt", -1}};
        for (const auto& [path, mode] : modes) {
            const Iso9660Reader::Entry* entry = Find(*volume, path);
            QVERIFY2(entry, qPrintable(path));
            QVERIFY(!entry->isLink);
            if (mode >= 0)
                QCOMPARE(int(entry->mode & 07777), mode);
        }
        const QList<QPair<QString, QString>> links{{"latest", "bin/run.sh"},
                                                   {"bin/up", "../notes.txt"},
                                                   {"abs", "/etc/hostname"},
                                                   {"odd", "./a/../b/c"}};
        for (const auto& [path, target] : links) {
            const Iso9660Reader::Entry* entry = Find(*volume, path);
            QVERIFY2(entry, qPrintable(path));
            QVERIFY(entry->isLink);
            // Targets must come back verbatim: absolute ones and ones through "." and ".." are not
            // resolved.
            QCOMPARE(entry->linkTarget, target);
        }
    }

    void longNamesComeBack_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("genisoimage") << "genisoimage" << QStringList{"-quiet", "-R", "-J"};
        QTest::newRow("genisoimage, long joliet")
            << "genisoimage" << QStringList{"-quiet", "-R", "-J", "-joliet-long"};
        QTest::newRow("xorriso") << "xorriso"
                                 << QStringList{"-as", "mkisofs", "-quiet", "-R", "-J"};
    }

    // Names longer than Joliet holds: unpacked by their Joliet names, renamed
    // to their Rock Ridge names, the staged tree is the source again.
    void longNamesComeBack()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, options);
        // Only the image tool is checked, and 7zz is run below without a check.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("tool not installed");
        TestEnv env;
        const QString source = env.Scratch() + "/source";
        // Paths stay within the 120 characters xorriso puts into a Joliet tree.
        const QString folder = source + '/' + Long('C', 58, " folder");
        QVERIFY(IsoFixture::WriteFile(source + '/' + Long('B', 100, " first.txt"), "1"));
        QVERIFY(IsoFixture::WriteFile(source + '/' + Long('b', 70, ".tar.gz"), "2"));
        QVERIFY(IsoFixture::WriteFile(folder + '/' + Long('D', 40, " inner.txt"), "333"));
        QVERIFY(IsoFixture::WriteFile(folder + "/short.txt", "4"));
        QVERIFY(IsoFixture::WriteFile(folder + '/' + Long('E', 40, " empty"), QByteArray()));
        // An empty folder chain gives folders without content, so they can pair only by name or by
        // the lone-leftover rule.
        QVERIFY(QDir().mkpath(folder + '/' + Long('F', 35, " sub") + "/deeper"));
        QVERIFY(IsoFixture::WriteFile(source + "/plain.txt", "5"));
        const QString image = env.Scratch() + "/long.iso";
        QCOMPARE(QProcess::execute(tool, options + QStringList{"-o", image, source}), 0);

        const std::optional<Iso9660Reader::Volume> rockRidge = ReadImage(image);
        const std::optional<Iso9660Reader::Volume> joliet = ReadImage(image, true);
        QVERIFY(rockRidge && joliet);
        const QHash<QString, QString> names = RockRidgeNames::Map(*rockRidge, *joliet);
        QVERIFY(!names.isEmpty());
        // plain.txt fits in Joliet, so both its paths are equal and it gets no map entry.
        QVERIFY(!names.contains("plain.txt"));

        const QString staged = env.Scratch() + "/staged";
        // 7zz unpacks by the Joliet names, and -bso0 silences its standard output.
        QCOMPARE(QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + staged, image}), 0);
        // Rename returns its failures, so an empty list means every name was restored.
        QCOMPARE(RockRidgeNames::Rename(names, staged), QStringList());
        QCOMPARE(IsoFixture::CompareTrees(source, staged), QString());
    }

    // The same tool and option rows as longNamesComeBack.
    void separatorNamesKeepJolietNames_data() { longNamesComeBack_data(); }

    // A Rock Ridge name may hold "\", which separates an item path's parts:
    // "..\..\tmp\x" would lead outside the staging folder. Such an entry and
    // what it holds keep their Joliet names, where 7-Zip unpacks them.
    void separatorNamesKeepJolietNames()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, options);
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("tool not installed");
        TestEnv env;
        const QString source = env.Scratch() + "/source";
        // On Linux '\' is an ordinary character, so this whole text is one folder name, long
        // enough for Joliet to cut it.
        const QString climber = QString("..\\").repeated(7) + "tmp\\" + Long('x', 70);
        QVERIFY(IsoFixture::WriteFile(source + '/' + climber + "/inner.txt", "1"));
        QVERIFY(IsoFixture::WriteFile(source + '/' + Long('y', 70, "\\..\\up.txt"), "2"));
        QVERIFY(IsoFixture::WriteFile(source + "/plain.txt", "3"));
        const QString image = env.Scratch() + "/climb.iso";
        QCOMPARE(QProcess::execute(tool, options + QStringList{"-o", image, source}), 0);

        const std::optional<Iso9660Reader::Volume> rockRidge = ReadImage(image);
        const std::optional<Iso9660Reader::Volume> joliet = ReadImage(image, true);
        QVERIFY(rockRidge && joliet);
        const QHash<QString, QString> names = RockRidgeNames::Map(*rockRidge, *joliet);
        // Every Rock Ridge path kept in the map must be a usable item path once its slashes become
        // backslashes.
        for (const QString& path : names)
            QVERIFY2(IsUsableItemPath(QString(path).replace('/', '\\')), qPrintable(path));
        QStringList expected;
        for (const Iso9660Reader::Entry& entry : joliet->entries) {
            // The expected listing comes from the Joliet entries mapped through PathOf, with a
            // trailing '/' on folders, matching how TreeEntries lists the staged tree.
            const QString path = RockRidgeNames::PathOf(names, entry.path);
            QVERIFY2(IsUsableItemPath(QString(path).replace('/', '\\')), qPrintable(path));
            expected << (entry.isDir ? path + '/' : path);
        }
        expected.sort();
        // Four entries: the climbing folder, its inner.txt, the y file, and plain.txt.
        QCOMPARE(expected.size(), 4);

        const QString staged = env.Scratch() + "/staged";
        QCOMPARE(QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + staged, image}), 0);
        QCOMPARE(RockRidgeNames::Rename(names, staged), QStringList());
        QCOMPARE(IsoFixture::TreeEntries(staged), expected);
    }

    // An entry already at a Rock Ridge name is never replaced by a rename.
    void renameNeverReplaces()
    {
        TestEnv env;
        const QString staged = env.Scratch() + "/staged";
        // "cut" would become "cut short", which already exists. "other" would go to "../outside",
        // above the staged folder. "missing" does not exist. All three renames fail and the tree
        // stays as it was.
        QVERIFY(IsoFixture::WriteFile(staged + "/cut", "joliet"));
        QVERIFY(IsoFixture::WriteFile(staged + "/cut short", "there"));
        QVERIFY(IsoFixture::WriteFile(staged + "/other", "x"));
        const QHash<QString, QString> names{
            {"cut", "cut short"}, {"other", "../outside"}, {"missing", "anything"}};
        QCOMPARE(RockRidgeNames::Rename(names, staged).size(), 3);
        QCOMPARE(IsoFixture::TreeEntries(staged), QStringList({"cut", "cut short", "other"}));
    }

    // 7-Zip drops permissions and leaves empty files for links; the staged
    // copy gets both back.
    void stagedCopyGetsModesAndLinksBack()
    {
        TestEnv env;
        const QString source = env.Scratch() + "/source";
        QVERIFY(MakeSource(source));
        const QString image = env.Scratch() + "/rr.iso";
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {"-R", "-J"}, &error), qPrintable(error));
        const QString staged = env.Scratch() + "/staged";
        QCOMPARE(QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + staged, image}), 0);
        QVERIFY(QFileInfo(staged + "/latest").isFile());

        const std::optional<Iso9660Reader::Volume> volume = ReadImage(image);
        QVERIFY(volume);
        // Apply returns its failures, and an empty list means every mode and link was applied.
        QCOMPARE(RockRidgeStaging::Apply(*volume, staged), QStringList());
        QCOMPARE(ModeOf(staged + "/bin/run.sh"), 0750);
        QCOMPARE(ModeOf(staged + "/notes.txt"), 0444);
        QCOMPARE(ModeOf(staged + "/locked"), 0750);
        for (const char* link : {"latest", "bin/up", "abs", "odd"}) {
            QVERIFY2(QFileInfo(staged + '/' + link).isSymLink(), link);
            // The staged link must hold the same text as the source link, not a resolved path.
            QCOMPARE(LinkText(staged + '/' + link), LinkText(source + '/' + link));
        }
    }

    // An image that names entries below one of its own links never reaches
    // outside the staged copy through it.
    void linksNeverLeadOutside()
    {
        TestEnv env;
        const QString outside = env.Scratch() + "/outside";
        // outside/b and outside/c sit outside the staged copy, and either would change if Apply
        // followed the link at "a".
        QVERIFY(IsoFixture::WriteFile(outside + "/b", QByteArray()));
        QVERIFY(IsoFixture::WriteFile(outside + "/c", "keep"));
        QVERIFY(::chmod(QFile::encodeName(outside + "/c").constData(), 0600) == 0);
        const QString staged = env.Scratch() + "/staged";
        QVERIFY(IsoFixture::WriteFile(staged + "/a", QByteArray()));

        Iso9660Reader::Volume volume;
        volume.rockRidge = true;
        // Modes carry the file type bits: 0120777 marks a link and 0100777 a regular file.
        const auto add = [&volume](const QString& path, quint32 mode, const QString& link) {
            Iso9660Reader::Entry entry;
            entry.path = path;
            entry.mode = mode;
            entry.isLink = !link.isEmpty();
            entry.linkTarget = link;
            volume.entries << entry;
        };
        // "a" becomes a link to outside, then "a/b" and "a/c" name entries through that link, and
        // "../up" climbs above the staged folder.
        add("a", 0120777, outside);
        add("a/b", 0120777, "elsewhere");
        add("a/c", 0100777, QString());
        add("../up", 0100777, QString());

        // The list of failures is not checked, since only the effects outside matter here.
        RockRidgeStaging::Apply(volume, staged);
        QVERIFY(QFileInfo(staged + "/a").isSymLink());
        QVERIFY(!QFileInfo(outside + "/b").isSymLink());
        QCOMPARE(ModeOf(outside + "/c"), 0600);
    }
};

QTEST_MAIN(TestRockRidge)
#include "tst_rockridge.moc"
