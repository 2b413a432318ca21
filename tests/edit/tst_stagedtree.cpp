/*
 * Tests that StagedTree reaches every path below its root one folder at a time and never follows a
 * symlink. Every operation is run twice, once with openat2 and once with the fallback walk chosen
 * through SetWalkOnlyForTesting. It also tests that CFileCopy, given a staged root, fails the
 * tasks that lead through links. Before each test, init builds a root holding absolute and
 * relative links to a sibling victim folder. Listing snapshots the victim folder before and after,
 * so any change through a link shows up as a difference.
 */
#include "runtime/files/CFileCopy.h"
#include "runtime/files/StagedTree.h"
#include "tests/extract/IsoFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Listing(const QString& root)
{
    // Each line holds the entry, its permissions in hex and its contents. Contents are read only
    // for regular files that are not links, so a change to a file, a mode or a link's presence
    // alters the listing.
    QStringList lines;
    const QStringList entries = IsoFixture::TreeEntries(root);
    for (const QString& entry : entries) {
        const QFileInfo info(root + "/" + entry);
        QFile file(info.filePath());
        const QByteArray bytes =
            !info.isSymLink() && info.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                 : QByteArray();
        lines << entry + " " + QString::number(info.permissions(), 16) + " " +
                     QString::fromLatin1(bytes);
    }
    return lines;
}

} // namespace

// Staged paths are reached one folder at a time, never through a link: every
// operation on a path through a link fails or finds nothing, and the folder
// the link points at stays as it was. Run with openat2 and with the walk that
// stands in where the kernel lacks it.
class TestStagedTree : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;
    QString m_victim;

private slots:
    void init()
    {
        m_root = m_dir.filePath(QStringLiteral("root"));
        m_victim = m_dir.filePath(QStringLiteral("victim"));
        // m_dir lives as long as the test object, so whatever an earlier test function left behind
        // is removed first.
        QDir(m_root).removeRecursively();
        QDir(m_victim).removeRecursively();
        QVERIFY(IsoFixture::WriteFile(m_victim + "/secret", "secret"));
        QVERIFY(IsoFixture::WriteFile(m_victim + "/sub/file", "file"));
        QVERIFY(IsoFixture::WriteFile(m_root + "/dir/own", "own"));
        // Links of every kind an image may hold.
        QVERIFY(QFile::link(m_victim, m_root + "/abs"));
        QVERIFY(::symlink("../victim", QFile::encodeName(m_root + "/rel")) == 0);
        QVERIFY(QFile::link(m_victim + "/secret", m_root + "/dir/file"));
    }

    void linksAreNeverFollowed_data()
    {
        QTest::addColumn<bool>("walkOnly");
        QTest::addColumn<QString>("operation");
        // Ten operations in each of two modes give twenty rows.
        const QStringList operations{"remove", "rename",   "rename into", "make folder", "mode",
                                     "create", "copy out", "copy in",     "size",        "link in"};
        for (const bool walk : {false, true})
            for (const QString& op : operations)
                QTest::addRow("%s %s", walk ? "walk" : "openat2", qPrintable(op)) << walk << op;
    }

    void linksAreNeverFollowed()
    {
        QFETCH(bool, walkOnly);
        QFETCH(QString, operation);
        // The switch is global to StagedTree and is set back to false at the end of the test.
        StagedTree::SetWalkOnlyForTesting(walkOnly);
        const QStringList before = Listing(m_victim);
        const StagedTree tree(m_root);
        for (const QString& through : {QStringLiteral("abs"), QStringLiteral("rel")}) {
            const QString inside = through + "/secret";
            // Unreachable, unlike Missing, marks a path that would pass through a link.
            QCOMPARE(tree.KindOf(inside), StagedTree::Unreachable);
            if (operation == "remove") {
                // The return of Remove is not checked: the victim listing at the end shows whether
                // anything was removed.
                tree.Remove(inside);
                tree.Remove(through + "/sub");
            } else if (operation == "rename") {
                QVERIFY(!tree.Rename(inside, "taken"));
            } else if (operation == "rename into") {
                QVERIFY(!tree.Rename("dir/own", through + "/own"));
            } else if (operation == "make folder") {
                QVERIFY(!tree.MakeFolder(through + "/new"));
            } else if (operation == "mode") {
                QVERIFY(!tree.SetMode(inside, 0777));
                QVERIFY(!tree.SetMode("dir/file", 0777)); // a link's own bits are not set
            } else if (operation == "create") {
                QCOMPARE(tree.CreateFile(through + "/new"), -1);
            } else if (operation == "copy out") {
                QCOMPARE(tree.OpenFolder(through), -1);
            } else if (operation == "copy in") {
                QCOMPARE(tree.OpenFolder(through + "/sub"), -1);
            } else if (operation == "size") {
                // A link reached as a folder has size 0 rather than the size of its target.
                QCOMPARE(tree.SizeOf(through), 0);
            } else if (operation == "link in") {
                QVERIFY(!tree.MakeLink(through + "/l", "/"));
            }
        }
        // The links themselves are entries of the tree.
        QCOMPARE(tree.KindOf("abs"), StagedTree::Link);
        QCOMPARE(tree.LinkText("rel"), QByteArray("../victim"));
        if (operation == "remove") {
            QVERIFY(tree.Remove("abs"));
            QVERIFY(tree.Remove("dir"));
            QCOMPARE(tree.KindOf("dir"), StagedTree::Missing);
        }
        if (operation == "copy out") {
            // A whole folder copied out: its link goes as a link.
            const QString out = m_dir.filePath("out");
            QDir(out).removeRecursively();
            QVERIFY(QDir().mkpath(out));
            // CopyAt works on open folder descriptors, and both are closed here once the copy is
            // done.
            const int from = tree.OpenFolder(QString());
            const int to = ::open(QFile::encodeName(out), O_RDONLY | O_DIRECTORY);
            QVERIFY(StagedTree::CopyAt(from, "dir", to, "dir", nullptr, nullptr));
            ::close(from);
            ::close(to);
            QVERIFY(QFileInfo(out + "/dir/file").isSymLink());
            QCOMPARE(QFileInfo(out + "/dir/file").symLinkTarget(), m_victim + "/secret");
        }
        if (operation == "rename") {
            // A rename within real folders works, but a rename onto the existing link "dir/file"
            // is refused.
            QVERIFY(tree.Rename("dir/own", "dir/moved"));
            // Never replaces.
            QVERIFY(!tree.Rename("dir/moved", "dir/file"));
        }
        // The victim folder must be exactly as it was before the operations ran.
        QCOMPARE(Listing(m_victim), before);
        StagedTree::SetWalkOnlyForTesting(false);
    }

    // The copier reaches staged paths the same way.
    void copierStaysBelowTheRoot()
    {
        // The tasks run asynchronously. Six of them go through a link and fail, and the last
        // copies the link "dir/file" out as a link.
        const QStringList before = Listing(m_victim);
        CFileCopy copier;
        copier.SetStagedRoot(m_root);
        const QString added = m_dir.filePath("added.txt");
        QVERIFY(IsoFixture::WriteFile(added, "added"));
        copier.AddTask(added, m_root + "/abs/added.txt", CopyTask::Copy);
        copier.AddTask(m_root + "/abs/secret", QString(), CopyTask::Delete);
        copier.AddTask(m_root + "/rel/sub", QString(), CopyTask::Delete);
        copier.AddTask(m_root + "/abs/secret", m_root + "/stolen", CopyTask::Rename);
        copier.AddTask(m_root + "/abs/made", QString(), CopyTask::MakeFolder);
        copier.AddTask(m_root + "/abs/secret", m_dir.filePath("out-secret"), CopyTask::Copy);
        copier.AddTask(m_root + "/dir/file", m_dir.filePath("out-link"), CopyTask::Copy);
        // The last task, the link's copy, has run too.
        QTRY_VERIFY_WITH_TIMEOUT(copier.RemainingBytes() <= 0 && copier.Failures().size() >= 6 &&
                                     QFileInfo(m_dir.filePath("out-link")).isSymLink(),
                                 10000);
        QCOMPARE(copier.Failures().size(), 6);
        QCOMPARE(QFileInfo(m_dir.filePath("out-link")).symLinkTarget(), m_victim + "/secret");
        // The copy out through "abs" failed, so no file was created at its destination.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("out-secret")));
        QCOMPARE(copier.RemainingBytes(), 0);
        QCOMPARE(Listing(m_victim), before);
    }
};

QTEST_GUILESS_MAIN(TestStagedTree)
#include "tst_stagedtree.moc"
