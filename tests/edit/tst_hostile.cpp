#include "pages/edit/CPage4.h"
#include "pages/shared/ItemViews.h"
#include "runtime/files/StagedTree.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/AsUser.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;

// Every entry below root, links not followed: path, type, mode, size, link
// text or content hash. Two equal snapshots mean nothing there changed.
QStringList Snapshot(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString line = path.mid(root.size()) +
                       QStringLiteral(" %1 %2").arg(st.st_mode, 0, 8).arg(qint64(st.st_size));
        if (S_ISLNK(st.st_mode)) {
            line += QStringLiteral(" -> ") + QFileInfo(path).symLinkTarget();
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                line +=
                    QLatin1Char(' ') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
        }
        lines << line;
    }
    lines.sort();
    return lines;
}

bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    const bool ok = tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit &&
                    tool.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(tool.readAll());
    return ok;
}

// Gives the one Rock Ridge name "from" (one character) the name "to", so that
// two entries of a folder share a name, as no honest image tool writes them.
bool RenameInImage(const QString& image, char from, char to)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const QByteArray name = QByteArray("NM\x06\x01\x00", 5) + from;
    const qsizetype at = bytes.indexOf(name);
    if (at < 0 || bytes.indexOf(name, at + 1) >= 0)
        return false;
    bytes[at + 5] = to;
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// "dir/name" and " -> target" for links, as isoinfo reads the Rock Ridge tree.
QStringList RockRidgeTree(const QString& image)
{
    QString out;
    if (!Run(QStringLiteral("isoinfo"), {"-R", "-l", "-i", image}, &out))
        return {QStringLiteral("isoinfo failed: ") + out};
    static const QRegularExpression entry(QStringLiteral("^([-a-z]{10})\\s.*\\]\\s+(.*?)\\s*$"));
    QStringList listing;
    QString folder;
    for (const QString& line : out.split('\n')) {
        if (line.startsWith(QStringLiteral("Directory listing of "))) {
            folder = line.mid(21).trimmed();
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch() && match.captured(2) != "." && match.captured(2) != "..")
            listing << folder + match.captured(2);
    }
    listing.sort();
    return listing;
}

QStringList RowNames(QTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << table->item(row, 0)->text();
    return names;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QString m_victim;
    QStringList m_before;

    static QTableWidget* Table(CPage4& page) { return page.findChild<QTableWidget*>("list"); }

    // Loads image and unpacks it, as the first export does: what an image does
    // to the staging folder is the point here.
    static bool Load(CPage4& page, ScriptedPrompter& user, const QString& image)
    {
        page.InitializeUI();
        page.show();
        user.AnswerOpenFile(image);
        if (!TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("loadiso"))))
            return false;
        if (!QTest::qWaitFor([&page]() { return !page.IsListing() && !page.IsUnpacking(); },
                             kWaitMs))
            return false;
        page.StageImage();
        return QTest::qWaitFor([&page]() { return !page.IsUnpacking(); }, kWaitMs);
    }

    static void TickOnly(CPage4& page, const QStringList& names)
    {
        QTableWidget* table = Table(page);
        ItemViews::SetAllChecked(table, false);
        const QStringList rows = RowNames(table);
        for (const QString& name : names) {
            QVERIFY2(rows.contains(name), qPrintable(name + " in " + rows.join('|')));
            table->item(static_cast<int>(rows.indexOf(name)), 0)->setCheckState(Qt::Checked);
        }
    }

    static void Enter(CPage4& page, const QString& folder)
    {
        QTableWidget* table = Table(page);
        const QStringList rows = RowNames(table);
        QVERIFY2(rows.contains(folder), qPrintable(rows.join('|')));
        table->setCurrentCell(static_cast<int>(rows.indexOf(folder)), 0);
        page.OnListViewDoubleClicked();
        QCOMPARE(page.CurrentItem()->path.section('\\', -1), folder);
    }

    // Waits until the copier has run every queued change.
    static void Settle(CPage4& page)
    {
        QVERIFY(
            QTest::qWaitFor([&page]() { return page.Copier().RemainingBytes() <= 0; }, kWaitMs));
        const QString marker =
            QDir::tempPath() +
            QStringLiteral("/orvane-hostile-marker-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(IsoFixture::WriteFile(marker, "m"));
        page.Copier().AddTask(marker, QString(), CopyTask::Delete);
        QVERIFY(QTest::qWaitFor([&marker]() { return !QFileInfo::exists(marker); }, kWaitMs));
    }

    // A victim folder outside every path the page may touch.
    void MakeVictim()
    {
        m_victim = m_env->Scratch() + QStringLiteral("/victim");
        QVERIFY(IsoFixture::WriteFile(m_victim + "/passwd", "root:x:0:0\n"));
        QVERIFY(IsoFixture::WriteFile(m_victim + "/boot.cat", "not a catalog"));
        QVERIFY(IsoFixture::WriteFile(m_victim + "/f", "victim's f"));
        QVERIFY(IsoFixture::WriteFile(m_victim + "/sub/kept.txt", "kept"));
        m_before = Snapshot(m_victim);
    }

    QString Source(const QString& name)
    {
        const QString source = m_env->Scratch() + QLatin1Char('/') + name;
        [&]() { QVERIFY(QDir().mkpath(source)); }();
        return source;
    }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"7zz", "xorriso", "isoinfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        MakeVictim();
    }

    void cleanup()
    {
        QCOMPARE(Snapshot(m_victim), m_before);
        m_env.reset();
    }

    // Images whose links try to lead the page's work outside its staging
    // folder. On each, every change, the export and the save act inside the
    // staging, export and output paths only; links stay links with the
    // image's own text; every message tells what happened.
    void changesStayInside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");     // the top folder as shown
        QTest::addColumn<QString>("loadMessage");  // after the load; empty: none
        QTest::addColumn<QString>("folder");       // where the changes are made
        QTest::addColumn<QStringList>("inFolder"); // that folder as shown
        QTest::addColumn<QStringList>("saved");    // the saved image's tree

        // Two entries of one name: xorriso keeps the name for the last
        // record and renames the other; the page shows and says the same.
        QTest::newRow("link and folder of one name, catalog inside")
            << "samename" << QStringList{"x", "x______"}
            << "Some entries share their name with another entry of their folder. xorriso, "
               "which saves the image, keeps one under that name and gives the others new "
               "names; they are shown and saved so: \"x\" as \"x______\"."
            << "x" << QStringList{"boot.img", "f"}
            << QStringList{"/x",      "/x/added.txt", "/x/boot.cat",       "/x/boot.img",
                           "/x/made", "/x/renamed",   "/x______ -> VICTIM"};
        QTest::newRow("Joliet folder takes the name of a link")
            << "joliet" << QStringList{"R", "R______"}
            << "Some entries share their name with another entry of their folder. xorriso, "
               "which saves the image, keeps one under that name and gives the others new "
               "names; they are shown and saved so: \"R\" as \"R______\"."
            << "R" << QStringList{"boot.img", "f"}
            << QStringList{"/R",      "/R/added.txt", "/R/boot.img",
                           "/R/made", "/R/renamed",   "/R______ -> VICTIM"};
        QTest::newRow("absolute and escaping links without Joliet")
            << "links" << QStringList{"abs", "d", "up"} << ""
            << "d" << QStringList{"boot.img", "f"}
            << QStringList{"/abs -> VICTIM/passwd",
                           "/d",
                           "/d/added.txt",
                           "/d/boot.img",
                           "/d/made",
                           "/d/renamed",
                           "/up -> ../../../../../../victim"};
    }

    void changesStayInside()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, rows);
        QFETCH(QString, loadMessage);
        QFETCH(QString, folder);
        QFETCH(QStringList, inFolder);
        QFETCH(QStringList, saved);
        const QString image = m_env->Scratch() + QStringLiteral("/hostile.iso");
        const QString source = Source(QStringLiteral("source"));
        QVERIFY(IsoFixture::WriteFile(source + "/y/boot.img", QByteArray(2048, 'b')));
        QVERIFY(IsoFixture::WriteFile(source + "/y/f", "image's f"));
        if (kind == "samename") {
            // A link x to the victim and a folder y renamed x afterwards, the
            // boot catalog inside it.
            QVERIFY(QFile::link(m_victim, source + "/x"));
            QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, "-b", "y/boot.img", "-c",
                                    "y/boot.cat", "-no-emul-boot", source}));
            QVERIFY(RenameInImage(image, 'y', 'x'));
        } else if (kind == "joliet") {
            QVERIFY(QFile::link(m_victim, source + "/R"));
            QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-J", "-o", image, source}));
            QVERIFY(RenameInImage(image, 'y', 'R'));
        } else {
            QVERIFY(QDir(source).rename("y", "d"));
            QVERIFY(QFile::link(m_victim + "/passwd", source + "/abs"));
            QVERIFY(::symlink("../../../../../../victim", QFile::encodeName(source + "/up")) == 0);
            QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        }

        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(user.Texts(), loadMessage.isEmpty() ? QStringList() : QStringList{loadMessage});
        QVERIFY(!page.UnpackFailed());
        QCOMPARE(RowNames(Table(page)), rows);
        const StagedTree staged(page.StagingPath());
        for (const QString& row : rows)
            QVERIFY2(staged.KindOf(row) != StagedTree::Missing, qPrintable(row));

        // Export from the top folder: links leave as links with their own text.
        const QString topExport = m_env->Scratch() + QStringLiteral("/top");
        QVERIFY(QDir().mkpath(topExport));
        TickOnly(page, rows);
        user.AnswerOpenDirectory(topExport);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        QCOMPARE(user.Texts().mid(loadMessage.isEmpty() ? 0 : 1),
                 QStringList{"Export Successfully !"});
        if (kind == "links") {
            QCOMPARE(QFileInfo(topExport + "/abs").symLinkTarget(), m_victim + "/passwd");
            QCOMPARE(QFile::symLinkTarget(topExport + "/up").isEmpty(), false);
            char text[256] = {};
            QVERIFY(::readlink(QFile::encodeName(topExport + "/up"), text, sizeof text - 1) > 0);
            QCOMPARE(QByteArray(text), QByteArray("../../../../../../victim"));
        }

        Enter(page, folder);
        QCOMPARE(RowNames(Table(page)), inFolder);
        user.ClearLog();
        // Add, new folder, rename and delete inside the folder.
        const QString added = m_env->Scratch() + QStringLiteral("/added.txt");
        QVERIFY(IsoFixture::WriteFile(added, "added"));
        user.AnswerPickFilesAndFolders({added});
        page.OnAdd();
        user.AnswerName(QStringLiteral("made"));
        page.OnNew();
        TickOnly(page, {"f"});
        user.AnswerName(QStringLiteral("renamed"));
        page.OnRename();
        Settle(page);
        // The current folder stays open after each change.
        QCOMPARE(page.CurrentItem()->path.section('\\', -1), folder);
        // The renamed row keeps its place; added rows come last.
        QCOMPARE(RowNames(Table(page)), (QStringList{"boot.img", "renamed", "added.txt", "made"}));
        QTreeWidget* view = page.findChild<QTreeWidget*>("tree");
        const QList<QTreeWidgetItem*> selected = view->selectedItems();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first()->text(0), folder);
        for (QTreeWidgetItem* node = selected.first(); node; node = node->parent())
            QVERIFY(node->isExpanded());
        QCOMPARE(user.Texts(), QStringList());
        QCOMPARE(staged.KindOf(folder + "/added.txt"), StagedTree::File);
        QCOMPARE(staged.KindOf(folder + "/made"), StagedTree::Folder);
        QCOMPARE(staged.KindOf(folder + "/renamed"), StagedTree::File);
        QFile renamed(page.StagingPath() + "/" + folder + "/renamed");
        QVERIFY(renamed.open(QIODevice::ReadOnly));
        QCOMPARE(renamed.readAll(), QByteArray("image's f"));

        // Export from inside the folder holds the image's bytes, not the victim's.
        const QString inner = m_env->Scratch() + QStringLiteral("/inner");
        QVERIFY(QDir().mkpath(inner));
        TickOnly(page, {"renamed", "added.txt"});
        user.AnswerOpenDirectory(inner);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        QCOMPARE(user.Texts(), QStringList{"Export Successfully !"});
        QFile exported(inner + "/renamed");
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), QByteArray("image's f"));

        // Delete last, and save.
        TickOnly(page, {"added.txt"});
        page.OnDelete();
        const QString out = m_env->Scratch() + QStringLiteral("/out.iso");
        user.ClearLog();
        user.AnswerSaveFile(out);
        page.OnSave();
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        saved.replaceInStrings(QStringLiteral("VICTIM"), m_victim);
        saved.removeAll(QStringLiteral("/") + folder + QStringLiteral("/added.txt"));
        QStringList tree = RockRidgeTree(out);
        // The rebuilt boot catalog may sit anywhere; it is the save's, not the image's.
        tree.removeIf([](const QString& line) { return line.endsWith("boot.cat"); });
        saved.removeIf([](const QString& line) { return line.endsWith("boot.cat"); });
        QCOMPARE(tree, saved);
    }

    // Names no file dialog would offer: every row of the folder is shown (a
    // carriage return hides none of the rows after it), hidden files too, and
    // what the row shows is what Delete, Rename and Export act on.
    void oddNamesShownAndActedOnExactly()
    {
        const QString source = Source(QStringLiteral("odd"));
        for (const QString& name :
             {QStringLiteral("a\nb"), QStringLiteral("c\rd"), QStringLiteral("e\\f"),
              QStringLiteral(".hidden"), QStringLiteral("zz")})
            QVERIFY(IsoFixture::WriteFile(source + "/" + name, name.toUtf8()));
        const QString image = m_env->Scratch() + QStringLiteral("/odd.iso");
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(user.Texts(),
                 QStringList{"These entries hold a backslash in their names and are not shown: "
                             "\"e\\f\". They cannot be changed here; the save keeps them as "
                             "they are, and deleting the folder that holds them removes them "
                             "with it."});
        user.ClearLog();
        QStringList rows = RowNames(Table(page));
        rows.sort();
        QCOMPARE(rows, (QStringList{".hidden", "a\nb", "c\rd", "zz"}));
        // Each acts on exactly its entry.
        const StagedTree staged(page.StagingPath());
        TickOnly(page, {"c\rd"});
        user.AnswerName(QStringLiteral("cd"));
        page.OnRename();
        TickOnly(page, {"a\nb"});
        page.OnDelete();
        const QString dest = m_env->Scratch() + QStringLiteral("/odd-export");
        QVERIFY(QDir().mkpath(dest));
        TickOnly(page, {".hidden", "cd"});
        user.AnswerOpenDirectory(dest);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        QCOMPARE(user.Texts(), QStringList{"Export Successfully !"});
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden), (QStringList{".hidden", "cd"}));
        QCOMPARE(staged.KindOf("a\nb"), StagedTree::Missing);
        QCOMPARE(staged.KindOf("c\rd"), StagedTree::Missing);
        QCOMPARE(staged.KindOf("e\\f"), StagedTree::File);
        const QString out = m_env->Scratch() + QStringLiteral("/odd-out.iso");
        user.ClearLog();
        user.AnswerSaveFile(out);
        page.OnSave();
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        QCOMPARE(RockRidgeTree(out), (QStringList{"/.hidden", "/cd", "/e\\f", "/zz"}));
    }

    // A closed page's staged copy goes when it closes; a live page's stays.
    void closedPageFreesItsStaging()
    {
        const QString source = Source(QStringLiteral("plain"));
        QVERIFY(IsoFixture::WriteFile(source + "/file.txt", QByteArray(100000, 'p')));
        const QString image = m_env->Scratch() + QStringLiteral("/plain.iso");
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        ScriptedPrompter user;
        CPage4 closing;
        CPage4 live;
        QVERIFY(Load(closing, user, image));
        QVERIFY(Load(live, user, image));
        const QString gone = closing.StagingPath() + QStringLiteral("/file.txt");
        const QString kept = live.StagingPath() + QStringLiteral("/file.txt");
        QVERIFY(QFileInfo::exists(gone));
        QVERIFY(TestClicks::Click(closing.findChild<CImageButton*>(QStringLiteral("back"))));
        QVERIFY(!closing.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(closing.StagingPath()), kWaitMs);
        QVERIFY(QFileInfo::exists(kept));
        QVERIFY(closing.Tree().root.children.isEmpty());
        QCOMPARE(user.Texts(), QStringList());
    }

    // What went wrong is told as it is: 7-Zip crashing is no damaged image; a
    // read-only export folder is not writable, not full; Stop during an export
    // leaves no partly written file.
    void outcomesAreTrue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("xorriso crashes while unpacking") << "crash";
        QTest::newRow("export folder read-only") << "readonly";
        QTest::newRow("stop during export") << "stop";
    }

    void outcomesAreTrue()
    {
        QFETCH(QString, kind);
        const QString source = Source(QStringLiteral("plain"));
        QVERIFY(IsoFixture::WriteFile(source + "/big.bin", IsoFixture::RandomBytes(1 << 20, 7)));
        const QString image = m_env->Scratch() + QStringLiteral("/plain.iso");
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        ScriptedPrompter user;
        CPage4 page;
        if (kind == "crash") {
            ToolPaths::SetOverride(ToolPaths::Xorriso,
                                   QStringLiteral(ORVANE_TEST_DIR "/edit/crashxorriso.sh"));
            const bool loaded = Load(page, user, image);
            ToolPaths::SetOverride(ToolPaths::Xorriso, QString());
            QVERIFY(loaded);
            QCOMPARE(user.Texts(), QStringList{"The image could not be unpacked: xorriso crashed "
                                               "(signal 11)."});
            QVERIFY(page.UnpackFailed());
            return;
        }
        QVERIFY(Load(page, user, image));
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dest));
        TickOnly(page, {"big.bin"});
        if (kind == "readonly") {
            // A folder this user may not write: root may write anywhere, so
            // a read-only mount stands in as root.
            QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner | QFile::ExeOwner));
            const bool root = ::geteuid() == 0;
            if (root)
                QVERIFY(Run("mount", {"-t", "tmpfs", "-o", "ro,size=1m", "none", dest}));
            user.AnswerOpenDirectory(dest);
            page.OnExport();
            if (root)
                QVERIFY(Run("umount", {dest}));
            QCOMPARE(user.Texts(), QStringList{QStringLiteral("The folder %1 is not writable. "
                                                              "Choose another folder.")
                                                   .arg(dest)});
            QVERIFY(!QFileInfo::exists(dest + "/big.bin"));
            return;
        }
        // The staged file becomes a pipe: the export's copy writes what the
        // test feeds it and lasts until the test ends it. Stop comes once the
        // copy has begun writing.
        const QString staged = page.StagingPath() + QStringLiteral("/big.bin");
        QVERIFY(QFile::remove(staged));
        QCOMPARE(::mkfifo(QFile::encodeName(staged).constData(), 0600), 0);
        const int pipe = ::open(QFile::encodeName(staged).constData(), O_RDWR);
        QVERIFY(pipe >= 0);
        QCOMPARE(::write(pipe, "partial", 7), 7);
        QTimer stop;
        bool writtenAtStop = false;
        connect(&stop, &QTimer::timeout, &page, [&page, &stop, &dest, &writtenAtStop]() {
            if (page.Progress().isVisible() && QFileInfo(dest + "/big.bin").size() == 7) {
                stop.stop();
                emit page.Progress().SigCancel();
                writtenAtStop = QFileInfo::exists(dest + "/big.bin");
            }
        });
        stop.start(0);
        user.AnswerOpenDirectory(dest);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        QVERIFY(!stop.isActive());
        QCOMPARE(user.Texts(), QStringList());
        QVERIFY(writtenAtStop);
        ::close(pipe);
        Settle(page);
        QVERIFY(!QFileInfo::exists(dest + "/big.bin"));
        QVERIFY(page.Copier().Failures().isEmpty());
    }

    // As a desktop user the export folder's own permissions tell: a folder
    // without write permission is reported as not writable.
    void readOnlyFolderAsUser()
    {
        const QString unsupported = AsUser::Unsupported();
        if (!unsupported.isEmpty())
            QSKIP(qPrintable(unsupported));
        const AsUser::Result result =
            AsUser::RunPart(AsUser::Nobody(), {QStringLiteral("readonly-export")}, kWaitMs);
        QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.output));
        QCOMPARE(AsUser::Value(result.output, "message"),
                 QStringLiteral("The folder %1 is not writable. Choose another folder.")
                     .arg(AsUser::Value(result.output, "dest")));
        QCOMPARE(AsUser::Value(result.output, "exported"), QStringLiteral("no"));
    }

    // An image's own top-level "[BOOT]" folder is kept and shown; only the
    // pseudo entries 7-Zip adds for the boot images stay out.
    void ownBootFolderIsKept()
    {
        const QString source = Source(QStringLiteral("bootfolder"));
        QVERIFY(IsoFixture::WriteFile(source + "/[BOOT]/mine.txt", "mine"));
        QVERIFY(IsoFixture::WriteFile(source + "/boot/loader.bin", QByteArray(2048, 'l')));
        const QString image = m_env->Scratch() + QStringLiteral("/bootfolder.iso");
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, "-b", "boot/loader.bin",
                                "-no-emul-boot", source}));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(user.Texts(), QStringList());
        QStringList rows = RowNames(Table(page));
        rows.sort();
        QCOMPARE(rows, (QStringList{"[BOOT]", "boot"}));
        Enter(page, QStringLiteral("[BOOT]"));
        QCOMPARE(RowNames(Table(page)), QStringList{"mine.txt"});
        QCOMPARE(QDir(page.StagingPath() + "/[BOOT]").entryList(QDir::Files),
                 QStringList{"mine.txt"});
    }

    // An entry named "." cannot be a row: the load names it, the save keeps
    // it untouched (xorriso keeps what it is not told to change), and a
    // delete of the folder that holds it removes it with the folder.
    void dotNameIsNamedAndKept_data()
    {
        QTest::addColumn<QString>("file");    // the entry renamed "."
        QTest::addColumn<QString>("where");   // as the message names its folder
        QTest::addColumn<QString>("deleted"); // the row deleted before the save; empty: none
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("savedUnsafe"); // "folder|name" of the saved image
        QTest::newRow("top folder") << "q"
                                    << "the top folder"
                                    << "" << QStringList{"k", "p"} << QStringList{"|."};
        QTest::newRow("inside a folder, deleted with it")
            << "w"
            << "\"p\""
            << "p" << QStringList{"k", "p", "q"} << QStringList{};
    }

    void dotNameIsNamedAndKept()
    {
        QFETCH(QString, file);
        QFETCH(QString, where);
        QFETCH(QString, deleted);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, savedUnsafe);
        const QString source = Source(QStringLiteral("dot"));
        QVERIFY(IsoFixture::WriteFile(source + "/q", "q"));
        QVERIFY(IsoFixture::WriteFile(source + "/k", "k"));
        QVERIFY(IsoFixture::WriteFile(source + "/p/w", "w"));
        QVERIFY(IsoFixture::WriteFile(source + "/p/v", "v"));
        const QString image = m_env->Scratch() + QStringLiteral("/dot.iso");
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        QVERIFY(RenameInImage(image, file.at(0).toLatin1(), '.'));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(user.Texts().value(0),
                 QStringLiteral("These entries have names that no file can have and are not "
                                "shown: \".\" in %1. They cannot be changed here; the save keeps "
                                "them as they are, and deleting the folder that holds them "
                                "removes them with it.")
                     .arg(where));
        // xorriso could not unpack it for an export either, and says so.
        QVERIFY2(user.Texts().value(1).startsWith(
                     "Some entries of the image could not be unpacked for an export: "),
                 qPrintable(user.Texts().join('|')));
        QCOMPARE(RowNames(Table(page)), rows);
        if (!deleted.isEmpty()) {
            TickOnly(page, {deleted});
            page.OnDelete();
        }
        const QString out = m_env->Scratch() + QStringLiteral("/dot-out.iso");
        user.ClearLog();
        user.AnswerSaveFile(out);
        page.OnSave();
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(saved);
        QVERIFY(volume);
        QStringList unsafe;
        for (const auto& [folder, name] : volume->unsafeNames)
            unsafe << folder + '|' + name;
        QCOMPARE(unsafe, savedUnsafe);
        QStringList paths;
        for (const Iso9660Reader::Entry& entry : volume->entries)
            paths << entry.path;
        paths.sort();
        const QStringList kept =
            deleted.isEmpty() ? QStringList{"k", "p", "p/v", "p/w"} : QStringList{"k", "q"};
        QCOMPARE(paths, kept);
    }
};

namespace {

// The part run as an unprivileged user: loads an image of its own and exports
// into a folder it may not write; prints what the user was told.
int ReadOnlyExportPart()
{
    TestEnv env;
    ScriptedPrompter user;
    user.SetStrict(false);
    const QString source = env.Scratch() + QStringLiteral("/src");
    const QString image = env.Scratch() + QStringLiteral("/user.iso");
    const QString dest = env.Scratch() + QStringLiteral("/readonly");
    if (!IsoFixture::WriteFile(source + "/file.txt", "file") || !QDir().mkpath(dest) ||
        !QFile::setPermissions(dest, QFile::ReadOwner | QFile::ExeOwner) ||
        !Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}))
        return 2;
    CPage4 page;
    page.InitializeUI();
    page.show();
    user.AnswerOpenFile(image);
    page.OnLoadISO();
    if (!QTest::qWaitFor([&page]() { return !page.IsListing() && !page.IsUnpacking(); }, kWaitMs))
        return 3;
    QTableWidget* table = page.findChild<QTableWidget*>("list");
    if (!table || table->rowCount() != 1)
        return 4;
    table->item(0, 0)->setCheckState(Qt::Checked);
    user.AnswerOpenDirectory(dest);
    page.OnExport();
    if (!QTest::qWaitFor([&page]() { return !page.IsExporting(); }, kWaitMs))
        return 5;
    QTextStream out(stdout);
    out << "dest=" << dest << "\n"
        << "message=" << user.Texts().join(QLatin1Char('|')) << "\n"
        << "exported=" << (QFileInfo::exists(dest + "/file.txt") ? "yes" : "no") << "\n";
    QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (AsUser::IsPart(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return ReadOnlyExportPart();
    }
    QApplication app(argc, argv);
    TestHostile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile.moc"
