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
#include <unistd.h>

#include <optional>

namespace {

// Permission bits as the file system has them (links not followed).
int ModeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The text a link holds, unresolved.
QByteArray LinkText(const QString& path)
{
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), 4095);
    return length < 0 ? QByteArray() : text.left(length);
}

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
    ok = ok && ::chmod(QFile::encodeName(root + "/bin/run.sh").constData(), 0750) == 0 &&
         ::chmod(QFile::encodeName(root + "/notes.txt").constData(), 0444) == 0 &&
         ::chmod(QFile::encodeName(root + "/locked").constData(), 0750) == 0;
    return ok && MakeLink("bin/run.sh", root + "/latest") &&
           MakeLink("../notes.txt", root + "/bin/up") && MakeLink("/etc/hostname", root + "/abs") &&
           MakeLink("./a/../b/c", root + "/odd");
}

const Iso9660Reader::Entry* Find(const Iso9660Reader::Volume& volume, const QString& path)
{
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

std::optional<Iso9660Reader::Volume> ReadImage(const QString& image, bool joliet = false)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return joliet ? Iso9660Reader::ReadJoliet(file) : Iso9660Reader::Read(file);
}

QString Long(char c, int length, const char* end = "")
{
    return QString(length, QLatin1Char(c)) + QLatin1String(end);
}

} // namespace

class TestRockRidge : public QObject
{
    Q_OBJECT

private slots:
    void readerTakesModesAndLinks_data()
    {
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
        QVERIFY(QDir().mkpath(folder + '/' + Long('F', 35, " sub") + "/deeper"));
        QVERIFY(IsoFixture::WriteFile(source + "/plain.txt", "5"));
        const QString image = env.Scratch() + "/long.iso";
        QCOMPARE(QProcess::execute(tool, options + QStringList{"-o", image, source}), 0);

        const std::optional<Iso9660Reader::Volume> rockRidge = ReadImage(image);
        const std::optional<Iso9660Reader::Volume> joliet = ReadImage(image, true);
        QVERIFY(rockRidge && joliet);
        const QHash<QString, QString> names = RockRidgeNames::Map(*rockRidge, *joliet);
        QVERIFY(!names.isEmpty());
        QVERIFY(!names.contains("plain.txt"));

        const QString staged = env.Scratch() + "/staged";
        QCOMPARE(QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + staged, image}), 0);
        QCOMPARE(RockRidgeNames::Rename(names, staged), QStringList());
        QCOMPARE(IsoFixture::CompareTrees(source, staged), QString());
    }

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
        for (const QString& path : names)
            QVERIFY2(IsUsableItemPath(QString(path).replace('/', '\\')), qPrintable(path));
        QStringList expected;
        for (const Iso9660Reader::Entry& entry : joliet->entries) {
            const QString path = RockRidgeNames::PathOf(names, entry.path);
            QVERIFY2(IsUsableItemPath(QString(path).replace('/', '\\')), qPrintable(path));
            expected << (entry.isDir ? path + '/' : path);
        }
        expected.sort();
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
        QCOMPARE(RockRidgeStaging::Apply(*volume, staged), QStringList());
        QCOMPARE(ModeOf(staged + "/bin/run.sh"), 0750);
        QCOMPARE(ModeOf(staged + "/notes.txt"), 0444);
        QCOMPARE(ModeOf(staged + "/locked"), 0750);
        for (const char* link : {"latest", "bin/up", "abs", "odd"}) {
            QVERIFY2(QFileInfo(staged + '/' + link).isSymLink(), link);
            QCOMPARE(LinkText(staged + '/' + link), LinkText(source + '/' + link));
        }
    }

    // An image that names entries below one of its own links never reaches
    // outside the staged copy through it.
    void linksNeverLeadOutside()
    {
        TestEnv env;
        const QString outside = env.Scratch() + "/outside";
        QVERIFY(IsoFixture::WriteFile(outside + "/b", QByteArray()));
        QVERIFY(IsoFixture::WriteFile(outside + "/c", "keep"));
        QVERIFY(::chmod(QFile::encodeName(outside + "/c").constData(), 0600) == 0);
        const QString staged = env.Scratch() + "/staged";
        QVERIFY(IsoFixture::WriteFile(staged + "/a", QByteArray()));

        Iso9660Reader::Volume volume;
        volume.rockRidge = true;
        const auto add = [&volume](const QString& path, quint32 mode, const QString& link) {
            Iso9660Reader::Entry entry;
            entry.path = path;
            entry.mode = mode;
            entry.isLink = !link.isEmpty();
            entry.linkTarget = link;
            volume.entries << entry;
        };
        add("a", 0120777, outside);
        add("a/b", 0120777, "elsewhere");
        add("a/c", 0100777, QString());
        add("../up", 0100777, QString());

        RockRidgeStaging::Apply(volume, staged);
        QVERIFY(QFileInfo(staged + "/a").isSymLink());
        QVERIFY(!QFileInfo(outside + "/b").isSymLink());
        QCOMPARE(ModeOf(outside + "/c"), 0600);
    }
};

QTEST_MAIN(TestRockRidge)
#include "tst_rockridge.moc"
