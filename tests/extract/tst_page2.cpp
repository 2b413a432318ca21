/*
 * Drives the extraction page CPage2 as a user would, with real mouse clicks on its table, tree and
 * buttons. Every dialog answer comes from a ScriptedPrompter, which also records what the page
 * asked and told. initTestCase builds the source tree and the ISO images once, inside m_fixtures.
 * Each test gets a fresh TestEnv and has the FAKE7Z_* variables cleared, so one test's settings
 * for the fake 7-Zip script do not reach the next. The helpers find widgets by object name, turn a
 * row or node into a viewport point, and open folders by double-clicking. Tests that mount file
 * systems need root and skip without it.
 */
#include "IsoFixture.h"
#include "pages/extract/CPage2.h"
#include "pages/shared/ItemViews.h"
#include "runtime/files/TextFormat.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"
#include "widgets/SCheckBoxHeaderView.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <unistd.h>

using Files = QMap<QString, QString>;

namespace {

// The first line of every success message; truncatedImage also checks that no text holds it after
// a failed run.
const QString kSuccess = QStringLiteral("Extract files successfully.\n");

// One message, a success that says how many entries went where.
bool OneSuccess(const QStringList& texts, int entries, const QString& dest)
{
    // Builds the full expected text from the count and destination. For example, entries = 1 gives
    // "1 entry written to /x." and entries = 20 gives "20 entries written to /x.".
    const QString expected =
        kSuccess +
        (entries == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries)) +
        QStringLiteral(" written to ") + dest + QLatin1Char('.');
    // Passes only if there is exactly one text and it equals the expected one. Any extra notice
    // makes this fail, which is why namesLeavingTheDestination passes the texts after its
    // load-time notice.
    if (texts.size() == 1 && texts.at(0) == expected)
        return true;
    // Prints every text joined with "|" so a failing run shows all messages at once.
    qWarning("expected \"%s\", got \"%s\"", qPrintable(expected), qPrintable(texts.join('|')));
    return false;
}
// Upper bound, in milliseconds, for each wait on a listing or extraction run; manyFilesInOneFolder
// gives a raw 7zz extraction five times this.
constexpr int kWaitMs = 60000;

// The shell script that takes 7-Zip's place once ToolPaths::SetOverride points to it; its
// behaviour follows the FAKE7Z_* variables that init clears.
QString FakeSevenZip()
{
    return QStringLiteral(ORVANE_TEST_DIR "/extract/fake7z.sh");
}

// Runs a command as root for the mount tests; false when it fails.
bool Run(const QString& program, const QStringList& arguments)
{
    // The process runs with the test's own rights. Output is never read, and the result is false
    // on a 30 s timeout, an abnormal exit or a nonzero exit code.
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A tmpfs mounted for one test and unmounted after it.
class ScopedMount final
{
public:
    // The folder is created even when no mount is attempted, so a caller that is not root still
    // finds the path.
    ScopedMount(const QString& where, const QString& options) : m_where(where)
    {
        QDir().mkpath(where);
        // A mount is tried only when running as root; otherwise m_mounted stays false and
        // Mounted() tells the test to skip.
        m_mounted =
            getuid() == 0 && Run(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                  QStringLiteral("-o"), options, QStringLiteral("tmpfs"), where});
    }
    // Unmounts only what this object mounted, so a failed or skipped mount leaves the folder
    // untouched.
    ~ScopedMount()
    {
        if (m_mounted)
            Run(QStringLiteral("umount"), {m_where});
    }
    // Tests must check this before relying on the mount; a false value means the path is just an
    // ordinary folder.
    bool Mounted() const { return m_mounted; }

private:
    QString m_where;
    bool m_mounted = false;
};

// An exFAT file system on a loop device, mounted through FUSE for one test:
// the kernel here has no FAT or exFAT of its own.
class ScopedExfat final
{
public:
    // The image file and the mount point are placed inside the caller's scratch folder, so they
    // share its lifetime.
    explicit ScopedExfat(const QString& scratch)
        : m_image(scratch + QStringLiteral("/exfat.img")),
          m_path(scratch + QStringLiteral("/stick"))
    {
        // The mount point is created first, so Path() names an existing folder even if a later
        // step fails.
        QDir().mkpath(m_path);
        QFile image(m_image);
        // Makes a 32 MiB file (32 << 20 = 33,554,432 bytes). Each failing step from here on
        // returns early and leaves m_mounted false.
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 << 20))
            return;
        image.close();
        // mkfs.exfat formats the plain file directly; it becomes a block device only in the
        // losetup step.
        if (!Run(QStringLiteral("mkfs.exfat"), {m_image}))
            return;
        QProcess losetup;
        // "-f --show" takes the first free loop device and prints its name, which is the only way
        // this code learns which device it got.
        losetup.start(QStringLiteral("losetup"),
                      {QStringLiteral("-f"), QStringLiteral("--show"), m_image});
        if (!losetup.waitForFinished(30000) || losetup.exitCode() != 0)
            return;
        // Trimming drops the trailing newline. m_loop is set only after losetup succeeded, so the
        // destructor detaches only a device that was attached.
        m_loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        m_mounted = Run(QStringLiteral("mount.exfat-fuse"), {m_loop, m_path});
    }
    // Undoes in reverse order: unmount first, then detach the loop device, since a mounted device
    // cannot be detached cleanly. Each step runs only if it was done.
    ~ScopedExfat()
    {
        if (m_mounted)
            Run(QStringLiteral("umount"), {m_path});
        if (!m_loop.isEmpty())
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
    }
    // False whenever any step of the constructor failed; destinationIgnoringCase skips in that
    // case.
    bool Mounted() const { return m_mounted; }
    QString Path() const { return m_path; }

private:
    QString m_image;
    QString m_path;
    QString m_loop;
    bool m_mounted = false;
};

// Gives the one Rock Ridge name "from" the name "to" of the same length, as
// no honest image tool writes it.
bool RenameInImage(const QString& image, const QByteArray& from, const QByteArray& to)
{
    // Equal lengths are required so that every offset and length field in the image stays valid
    // after the bytes are swapped in place.
    QFile file(image);
    if (!file.open(QIODevice::ReadWrite) || from.size() != to.size())
        return false;
    QByteArray bytes = file.readAll();
    // The Rock Ridge NM header: "NM", a length byte of five header bytes plus the name, version 1
    // and flags 0. For "dd" the length byte is 7.
    const QByteArray head = QByteArray("NM") + char(5 + from.size()) + QByteArray("\x01\x00", 2);
    const qsizetype at = bytes.indexOf(head + from);
    // Refuses when the name is missing or appears more than once, so exactly one entry is changed
    // and the caller knows which one.
    if (at < 0 || bytes.indexOf(head + from, at + 1) >= 0)
        return false;
    // Overwrites only the name bytes after the header; the header's length byte is still right
    // because the sizes match.
    bytes.replace(at + head.size(), to.size(), to);
    // Writes the whole buffer back from the start. The size is unchanged, so the file needs no
    // truncation.
    return file.seek(0) && file.write(bytes) == bytes.size();
}

} // namespace

// Test class; the images live in m_fixtures for the whole run, while m_env is replaced for each
// test.
class TestPage2 : public QObject
{
    Q_OBJECT

private:
    // Removed, with every image built in initTestCase, when the test object is destroyed at the
    // end of the run.
    QTemporaryDir m_fixtures;
    QString m_source; // the standard tree
    QString m_image;  // it as Rock Ridge + Joliet image
    QString m_links;  // Rock Ridge + Joliet with symbolic links
    QString m_odd;    // Rock Ridge only: a carriage return and "ERROR: " in names
    QString m_twice;  // two entries of the same path
    // Created in init and reset in cleanup, so every test's Scratch() folder is new.
    std::unique_ptr<TestEnv> m_env;

    // Widgets are found by object name; a renamed widget makes these return nullptr.
    static QTableWidget* Table(CPage2& page) { return page.findChild<QTableWidget*>("list"); }
    static QTreeWidget* Tree(CPage2& page) { return page.findChild<QTreeWidget*>("tree"); }
    static CImageButton* Button(CPage2& page, const char* name)
    {
        return page.findChild<CImageButton*>(QLatin1String(name));
    }

    // InitializeUI must come before show. Waiting until the window is exposed gives visualItemRect
    // and the mouse events real geometry; a failed wait only warns.
    static std::unique_ptr<CPage2> MakePage()
    {
        auto page = std::make_unique<CPage2>();
        page->InitializeUI();
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            qWarning("page not exposed");
        return page;
    }

    // Presses "loadiso" with the image as the dialog's answer and waits until
    // the listing run has ended.
    static bool Load(CPage2& page, ScriptedPrompter& user, const QString& image)
    {
        // The answer is queued before the click because the file dialog is asked for inside the
        // button's handler.
        user.AnswerOpenFile(image);
        if (!TestClicks::Click(Button(page, "loadiso")))
            return false;
        // Also returns at once, as true, when the click started no listing, for example after a
        // cancelled dialog.
        return QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs);
    }

    // Column 0 text of each row, in display order, which loadShowsTheImage ties to the order of
    // the Item children.
    static QStringList RowNames(QTableWidget* table)
    {
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row)
            names << table->item(row, 0)->text();
        return names;
    }

    // -1 when no row has the name; with duplicate names the first row wins.
    static int RowOf(QTableWidget* table, const QString& name)
    {
        return static_cast<int>(RowNames(table).indexOf(name));
    }

    // Where a point at x (table coordinates) in the row lies in the viewport.
    static QPoint RowPoint(QTableWidget* table, int row, int x)
    {
        // Scrolling first puts the row inside the viewport, so its visual rectangle is valid and a
        // click there lands on it.
        QTableWidgetItem* cell = table->item(row, 0);
        table->scrollToItem(cell);
        const QRect rect = table->visualItemRect(cell);
        // The viewport's offset inside the table, made up of the frame and the header. x is given
        // in table coordinates and is shifted by it; rect is already in viewport coordinates.
        const QPoint offset = table->viewport()->mapTo(table, QPoint(0, 0));
        return QPoint(x - offset.x(), rect.center().y());
    }

    // A click the way the user makes it: the cursor is where the press is.
    static void ClickRow(QTableWidget* table, int row, int x)
    {
        // The cursor is moved to the press point because the page reads the cursor position, not
        // the event, to decide whether a click ticks the row (see clickRule).
        const QPoint at = RowPoint(table, row, x);
        QCursor::setPos(table->viewport()->mapToGlobal(at));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    static void DoubleClickRow(QTableWidget* table, int row)
    {
        // x = 60 lies past the tick edge at 17, on the name column.
        const QPoint at = RowPoint(table, row, 60);
        QCursor::setPos(table->viewport()->mapToGlobal(at));
        // A user's double-click: a click, then the press that makes it double.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // mouseDClick sends the double-click event; the click before it supplies the first press
        // and release that a real double-click begins with.
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // A click at x = 60 toggles the row, so ticking an already ticked row unticks it and makes
    // this return false.
    static bool Tick(QTableWidget* table, const QString& name)
    {
        const int row = RowOf(table, name);
        if (row < 0)
            return false;
        ClickRow(table, row, 60);
        return table->item(row, 0)->checkState() == Qt::Checked;
    }

    // True whenever the row exists, even for a file row that opens nothing; callers check
    // CurrentItem to see what happened.
    static bool OpenFolder(QTableWidget* table, const QString& name)
    {
        const int row = RowOf(table, name);
        if (row < 0)
            return false;
        DoubleClickRow(table, row);
        return true;
    }

    // Clicks the centre of the node after scrolling it into view, which selects it and makes the
    // page show that folder.
    static void ClickNode(QTreeWidget* tree, QTreeWidgetItem* node)
    {
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Stops before the top-level node, the image's name, so the top node gives an empty string and
    // boot/grub gives "boot\\grub", the same form as Item::path.
    static QString NodePath(QTreeWidgetItem* node)
    {
        QStringList parts;
        for (; node && node->parent(); node = node->parent())
            parts.prepend(node->text(0));
        // Backslash as separator, matching the paths the page stores and that TickPath splits.
        return parts.join(QLatin1Char('\\'));
    }

    static QStringList SelectedNodes(QTreeWidget* tree)
    {
        QStringList paths;
        for (QTreeWidgetItem* node : tree->selectedItems())
            paths << NodePath(node);
        return paths;
    }

    // Browses to the entry's folder from the top node and ticks it there.
    static bool TickPath(CPage2& page, const QString& path)
    {
        // Starts from the image's root so each path is resolved from the top, whatever folder a
        // previous tick left open.
        ClickNode(Tree(page), Tree(page)->topLevelItem(0));
        // For "boot\\grub\\grub.cfg" this opens boot, then grub, then ticks grub.cfg; a path
        // without a backslash is ticked at the root.
        QStringList parts = path.split(QLatin1Char('\\'));
        const QString name = parts.takeLast();
        for (const QString& folder : parts) {
            if (!OpenFolder(Table(page), folder))
                return false;
        }
        return Tick(Table(page), name);
    }

    static QString LinkText(const QString& path)
    {
        char buffer[4096];
        // readlink writes no terminating zero, so the returned length bounds the text. Targets
        // longer than 4096 bytes would be cut.
        const ssize_t length =
            ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
        // An empty string when the path is not a link or cannot be read.
        return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
    }

    // Presses "extract" with dest as the folder dialog's answer and waits
    // for the run to end.
    static bool Extract(CPage2& page, ScriptedPrompter& user, const QString& dest)
    {
        // The folder answer is queued before the click, as in Load.
        user.AnswerOpenDirectory(dest);
        if (!TestClicks::Click(Button(page, "extract")))
            return false;
        // Success needs both the end of the run and a re-enabled page; a page left disabled counts
        // as failure.
        return QTest::qWaitFor([&page]() { return !page.IsExtracting(); }, kWaitMs) &&
               page.isEnabled();
    }

    // The image's listing with the lines of some folders moved after the
    // lines of their contents.
    QString ReorderedListing(const QStringList& lateFolders)
    {
        // Runs the real 7zz on the standard image; the wait's result is not checked, so a failed
        // run simply yields fewer lines.
        QProcess sevenZip;
        sevenZip.start(QStringLiteral("7zz"), {QStringLiteral("l"), m_image});
        sevenZip.waitForFinished(kWaitMs);
        QStringList lines =
            QString::fromUtf8(sevenZip.readAllStandardOutput()).split(QLatin1Char('\n'));
        QStringList moved;
        for (const QString& folder : lateFolders) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                // The code reads the entry name from column 53 onward and the attribute field from
                // columns 20 to 24, where a D marks a folder. Only the first matching line of each
                // folder is moved.
                if (lines.at(i).size() > 53 && lines.at(i).mid(53) == folder &&
                    lines.at(i).mid(20, 5).contains(QLatin1Char('D'))) {
                    moved << lines.takeAt(i);
                    break;
                }
            }
        }
        // The last line of dashes is the separator after the entries; moved lines go just before
        // it, in the order given.
        qsizetype closing = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith(QStringLiteral("-------------------")))
                closing = i;
        }
        for (const QString& line : moved)
            lines.insert(closing++, line);
        // Written into the fixtures folder and returned, so the caller can hand the path to the
        // fake script through FAKE7Z_LISTING.
        const QString path = m_fixtures.filePath(QStringLiteral("reordered.txt"));
        IsoFixture::WriteFile(path, lines.join(QLatin1Char('\n')).toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        // Every test needs the real 7zz, at least to build the reference listings, so the whole
        // run stops here without it.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty(),
                 "7zz (package 7zip) is needed");
        m_source = m_fixtures.filePath(QStringLiteral("source"));
        // The standard tree is the reference that extractions are compared against with
        // CompareTrees and CompareEntries.
        QVERIFY(IsoFixture::MakeStandardSource(m_source));
        m_image = m_fixtures.filePath(QStringLiteral("standard.iso"));
        QString error;
        // "-R" adds Rock Ridge names and "-J" Joliet names; the odd and twice images below use
        // Rock Ridge only.
        QVERIFY2(IsoFixture::MakeImage(m_source, m_image,
                                       {QStringLiteral("-R"), QStringLiteral("-J")}, &error),
                 qPrintable(error));

        const QString links = m_fixtures.filePath(QStringLiteral("links"));
        QVERIFY(IsoFixture::WriteFile(links + QStringLiteral("/target.txt"), "the target\n"));
        QVERIFY(QDir().mkpath(links + QStringLiteral("/d")));
        // Three link kinds: relative in the same folder, relative to the parent, and absolute,
        // each expected to come out with its text unchanged.
        QVERIFY(QFile::link(QStringLiteral("target.txt"), links + QStringLiteral("/lnk")));
        QVERIFY(QFile::link(QStringLiteral("../target.txt"), links + QStringLiteral("/d/rel")));
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), links + QStringLiteral("/abs")));
        m_links = m_fixtures.filePath(QStringLiteral("links.iso"));
        QVERIFY2(IsoFixture::MakeImage(links, m_links, {QStringLiteral("-R"), QStringLiteral("-J")},
                                       &error),
                 qPrintable(error));

        const QString odd = m_fixtures.filePath(QStringLiteral("odd"));
        // Each file's content is its own relative name plus a newline, which userFilesAndOutcomes
        // checks for the "ERROR: " file.
        for (const char* name : {"d/a\rb.txt", "d/yy.txt", "d/zz.txt", "ERROR: x : y.txt"})
            QVERIFY(IsoFixture::WriteFile(odd + QLatin1Char('/') + QString::fromUtf8(name),
                                          QByteArray(name) + '\n'));
        m_odd = m_fixtures.filePath(QStringLiteral("odd.iso"));
        QVERIFY2(IsoFixture::MakeImage(odd, m_odd, {QStringLiteral("-R")}, &error),
                 qPrintable(error));

        // An image made by hand: the second file's name changed into the first's.
        const QString twice = m_fixtures.filePath(QStringLiteral("twice"));
        QVERIFY(IsoFixture::WriteFile(twice + QStringLiteral("/d/same.txt"), "first\n"));
        QVERIFY(IsoFixture::WriteFile(twice + QStringLiteral("/d/samf.txt"), "second\n"));
        const QString made = m_fixtures.filePath(QStringLiteral("twice-made.iso"));
        QVERIFY2(IsoFixture::MakeImage(twice, made, {QStringLiteral("-R")}, &error),
                 qPrintable(error));
        QFile madeFile(made);
        QVERIFY(madeFile.open(QIODevice::ReadOnly));
        QByteArray bytes = madeFile.readAll();
        // Both the upper-case ISO 9660 name and the lower-case Rock Ridge name are replaced,
        // everywhere they occur, giving two entries d/same.txt.
        bytes.replace("SAMF.TXT", "SAME.TXT").replace("samf.txt", "same.txt");
        m_twice = m_fixtures.filePath(QStringLiteral("twice.iso"));
        QVERIFY(IsoFixture::WriteFile(m_twice, bytes));
    }

    void init()
    {
        // A new environment per test, so scratch paths never hold a previous test's output.
        m_env = std::make_unique<TestEnv>();
        // The fake script reads these at start; clearing them keeps one test's crash, slowness,
        // hold or swap out of the next.
        qunsetenv("FAKE7Z_LISTING");
        qunsetenv("FAKE7Z_SLOW");
        qunsetenv("FAKE7Z_HOLD");
        qunsetenv("FAKE7Z_CRASH");
        qunsetenv("FAKE7Z_SWAP");
    }

    void cleanup()
    {
        // The environment goes first; then any override cursor left behind, for example a wait
        // cursor after a failed run, fails the test.
        m_env.reset();
        QVERIFY(!QApplication::overrideCursor());
    }

    void layout()
    {
        // The layout is checked without showing the page, since only geometry and properties set
        // by InitializeUI are compared.
        CPage2 page;
        page.InitializeUI();
        QCOMPARE(page.objectName(), QStringLiteral("CPage2"));
        QCOMPARE(page.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(page.size(), QSize(664, 472));
        QCOMPARE(Button(page, "loadiso")->pos(), QPoint(567, 17));
        QCOMPARE(Button(page, "back")->pos(), QPoint(11, 417));
        QCOMPARE(Button(page, "extract")->pos(), QPoint(546, 417));
        QCOMPARE(Tree(page)->geometry(), QRect(10, 54, 213, 350));
        QCOMPARE(Table(page)->geometry(), QRect(223, 54, 431, 350));
        QTableWidget* table = Table(page);
        QCOMPARE(table->columnCount(), 4);
        const QStringList labels{"File Name", " Size", "Type", "Time"};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(table->horizontalHeaderItem(column)->text(), labels.at(column));
        // The first three columns each get (431 - 2) / 4 = 107 pixels in integer division; the
        // last column is not checked.
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table->columnWidth(column), (431 - 2) / 4);
        // The header must be the checkbox header that selectAll clicks.
        QVERIFY(qobject_cast<SCheckBoxHeaderView*>(table->horizontalHeader()));
        QVERIFY(table->verticalHeader()->isHidden());
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(Tree(page)->isHeaderHidden());
        QCOMPARE(Tree(page)->selectionMode(), QAbstractItemView::SingleSelection);
        // The table's context menu offers exactly one action, the one extractFromTheMenu triggers.
        QVERIFY(page.TableMenu());
        QCOMPARE(page.TableMenu()->actions().size(), 1);
        QCOMPARE(page.TableMenu()->actions().at(0)->text(), QStringLiteral("Extract(&E)"));
    }

    void loadShowsTheImage()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        // The file dialog was asked once, with the ISO filter.
        QCOMPARE(user.Log(), QStringList{"OpenFile: ISO Files(*.ISO)"});
        QCOMPARE(page->ImagePath(), m_image);
        QTreeWidget* tree = Tree(*page);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("standard.iso"));
        QVERIFY(top->isExpanded());
        QStringList folders;
        for (int i = 0; i < top->childCount(); ++i)
            folders << top->child(i)->text(0);
        QCOMPARE(folders, QStringList({"boot", "data", "docs", "empty"}));
        // After a load the page shows the root Item.
        QCOMPARE(page->CurrentItem(), &page->Tree().root);

        QTableWidget* table = Table(*page);
        QStringList names = RowNames(table);
        // Sorted because this check is about the set of names; their order is checked against the
        // Items further down.
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(sorted,
                 QStringList({"-dash.txt", "boot", "data", "docs", "empty", "grub.cfg",
                              "my notes.txt", "readme.txt", QStringLiteral("Übersicht ä ö.txt")}));
        const int readme = RowOf(table, QStringLiteral("readme.txt"));
        // readme.txt is 15 bytes, shown through the same Util::SizeText formatting the page uses.
        QCOMPARE(table->item(readme, 1)->text(), Util::SizeText(15));
        // To the second: "2026-12-12 21:59:07".
        QCOMPARE(table->item(readme, 3)->text().size(), 19);
        QCOMPARE(table->item(readme, 0)->checkState(), Qt::Unchecked);
        const int boot = RowOf(table, QStringLiteral("boot"));
        // A folder row has an empty size and "Folder" as its type.
        QCOMPARE(table->item(boot, 1)->text(), QString());
        QCOMPARE(table->item(boot, 2)->text(), QStringLiteral("Folder"));
        // Each row stands for its Item, in the Items' order.
        int row = 0;
        // Walks the root's children and requires the row at each index to map back to that exact
        // Item.
        for (Item& child : page->Tree().root.children)
            QCOMPARE(ItemViews::ItemOfRow(table, row++), &child);
        // All three buttons are usable once the listing has ended.
        QVERIFY(Button(*page, "extract")->isEnabled());
        QVERIFY(Button(*page, "loadiso")->isEnabled());
        QVERIFY(Button(*page, "back")->isEnabled());
    }

    void browsing()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        QTreeWidget* tree = Tree(*page);

        // A file row does nothing.
        Item* before = page->CurrentItem();
        // Double-clicking a file row must leave the current folder as it was.
        QVERIFY(OpenFolder(table, QStringLiteral("readme.txt")));
        QCOMPARE(page->CurrentItem(), before);

        QVERIFY(OpenFolder(table, QStringLiteral("boot")));
        QCOMPARE(page->CurrentItem()->path, QStringLiteral("boot"));
        QStringList names = RowNames(table);
        names.sort();
        QCOMPARE(names, QStringList({"grub", "kernel.bin"}));
        // Opening a folder from the table also selects its node in the tree.
        QCOMPARE(SelectedNodes(tree), QStringList{"boot"});

        // The boot node is collapsed first, so the checks below prove that opening grub expands
        // every ancestor again.
        tree->topLevelItem(0)->child(0)->setExpanded(false);
        QVERIFY(OpenFolder(table, QStringLiteral("grub")));
        QCOMPARE(page->CurrentItem()->path, QStringLiteral("boot\\grub"));
        QCOMPARE(SelectedNodes(tree), QStringList{"boot\\grub"});
        QTreeWidgetItem* grub = tree->selectedItems().at(0);
        QVERIFY(grub->isExpanded());
        QVERIFY(grub->parent()->isExpanded());
        names = RowNames(table);
        names.sort();
        QCOMPARE(names, QStringList({"fonts", "grub.cfg", "i386-pc"}));

        // Clicking a tree node shows that folder.
        QTreeWidgetItem* data = tree->topLevelItem(0)->child(1);
        QCOMPARE(data->text(0), QStringLiteral("data"));
        ClickNode(tree, data);
        QCOMPARE(page->CurrentItem()->path, QStringLiteral("data"));
        QCOMPARE(RowNames(table), QStringList{"random.bin"});
        // random.bin is 200 KiB (204,800 bytes).
        QCOMPARE(table->item(0, 1)->text(), Util::SizeText(200 * 1024));
        ClickNode(tree, tree->topLevelItem(0));
        QCOMPARE(page->CurrentItem(), &page->Tree().root);

        // The empty folder shows no rows.
        QVERIFY(OpenFolder(table, QStringLiteral("empty")));
        QCOMPARE(table->rowCount(), 0);
    }

    void clickRule()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        const int row = RowOf(table, QStringLiteral("readme.txt"));
        QTableWidgetItem* name = table->item(row, 0);

        // The rule itself, at its edge.
        QVERIFY(!ItemViews::ToggleRowOnClick(table, name, 16));
        QCOMPARE(name->checkState(), Qt::Unchecked);
        QVERIFY(ItemViews::ToggleRowOnClick(table, name, 17));
        QCOMPARE(name->checkState(), Qt::Checked);
        // A cell of any column toggles the tick on the row's name cell, here the Time column's
        // cell.
        QVERIFY(ItemViews::ToggleRowOnClick(table, table->item(row, 3), 17));
        QCOMPARE(name->checkState(), Qt::Unchecked);
        // A partly ticked row is never toggled by a click.
        name->setCheckState(Qt::PartiallyChecked);
        QVERIFY(!ItemViews::ToggleRowOnClick(table, name, 40));
        QCOMPARE(name->checkState(), Qt::PartiallyChecked);
        name->setCheckState(Qt::Unchecked);
        // A null cell, as from a click on empty space, does nothing and returns false.
        QVERIFY(!ItemViews::ToggleRowOnClick(table, nullptr, 40));

        // Through the page: the cursor's position decides.
        QTableWidgetItem* cell = table->item(row, 2);
        // The cursor is placed in table coordinates, as RowPoint does; the page decides from the
        // cursor's x, whatever the clicked cell is.
        QCursor::setPos(table->mapToGlobal(QPoint(16, 5)));
        page->OnListViewClicked(cell);
        QCOMPARE(name->checkState(), Qt::Unchecked);
        QCursor::setPos(table->mapToGlobal(QPoint(17, 5)));
        page->OnListViewClicked(cell);
        QCOMPARE(name->checkState(), Qt::Checked);

        // Real clicks on the name and on another column.
        ClickRow(table, row, 60);
        QCOMPARE(name->checkState(), Qt::Unchecked);
        ClickRow(table, row, 300);
        QCOMPARE(name->checkState(), Qt::Checked);
    }

    void selectAll()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        QHeaderView* header = table->horizontalHeader();
        // The header's checkbox: 10 pixels into section 0, at half the header's height.
        const QPoint box(header->sectionViewportPosition(0) + 10, header->height() / 2);
        // The first click ticks every row, the second unticks them all.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        QCOMPARE(ItemViews::CheckedRows(table).size(), table->rowCount());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box);
        QVERIFY(ItemViews::CheckedRows(table).isEmpty());
        // The slot does what the first header click did.
        page->slotSelectAll(true);
        QCOMPARE(ItemViews::CheckedRows(table).size(), table->rowCount());
    }

    void extractEverythingFromTheRoot()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        // Ticks every row at the root, so the whole image is extracted.
        page->slotSelectAll(true);
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(dest));
        QVERIFY(Extract(*page, user, dest));
        // 20 entries, every file and folder of the standard tree.
        QVERIFY(OneSuccess(user.Texts(), 20, dest));
        // The success message offers to open the destination folder.
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::FolderMessage).at(0).folder, dest);
        // An empty string from CompareTrees means the two trees are equal.
        QCOMPARE(IsoFixture::CompareTrees(m_source, dest), QString());
        QVERIFY(!page->Progress().isVisible());
        QVERIFY(page->isEnabled());
    }

    void extractChosenRowsFromTheRoot()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        for (const QString& name : {QStringLiteral("-dash.txt"), QStringLiteral("my notes.txt"),
                                    QStringLiteral("Übersicht ä ö.txt"), QStringLiteral("docs"),
                                    QStringLiteral("empty"), QStringLiteral("grub.cfg")})
            QVERIFY2(Tick(table, name), qPrintable(name));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        // 8 entries: the six ticked rows plus docs/a b and docs/a b/c.txt from inside docs.
        QVERIFY(OneSuccess(user.Texts(), 8, dest));
        // Only the ticked entries: the root's grub.cfg, not boot/grub/grub.cfg too.
        QCOMPARE(IsoFixture::TreeEntries(dest),
                 QStringList({"-dash.txt", "docs/", "docs/a b/", "docs/a b/c.txt", "empty/",
                              "grub.cfg", "my notes.txt", QStringLiteral("Übersicht ä ö.txt")}));
        // Each extracted entry must match its counterpart in the source tree.
        for (const QString& entry : IsoFixture::TreeEntries(dest)) {
            QCOMPARE(IsoFixture::CompareEntries(m_source + QLatin1Char('/') + entry,
                                                dest + QLatin1Char('/') + entry),
                     QString());
        }
    }

    void extractTwoLevelsDown()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        QVERIFY(OpenFolder(table, QStringLiteral("boot")));
        QVERIFY(OpenFolder(table, QStringLiteral("grub")));
        QVERIFY(Tick(table, QStringLiteral("grub.cfg")));
        QVERIFY(Tick(table, QStringLiteral("i386-pc")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        // 4 entries: grub.cfg, i386-pc, and i386-pc's empty folder and normal.mod.
        QVERIFY(OneSuccess(user.Texts(), 4, dest));
        QCOMPARE(IsoFixture::TreeEntries(dest),
                 QStringList({"grub.cfg", "i386-pc/", "i386-pc/empty/", "i386-pc/normal.mod"}));
        // Entries land at the destination's top, without the boot/grub folders above them in the
        // image.
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral("/boot")));
        QCOMPARE(IsoFixture::CompareEntries(m_source + QStringLiteral("/boot/grub/grub.cfg"),
                                            dest + QStringLiteral("/grub.cfg")),
                 QString());
        QCOMPARE(IsoFixture::CompareEntries(m_source + QStringLiteral("/boot/grub/i386-pc"),
                                            dest + QStringLiteral("/i386-pc")),
                 QString());
    }

    // Every row of a folder but one: only the ticked rows come out (every
    // row ticked is extractTwoLevelsDown).
    void extractAllButOneRowOfAFolder()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        QVERIFY(OpenFolder(table, QStringLiteral("boot")));
        QVERIFY(OpenFolder(table, QStringLiteral("grub")));
        QVERIFY(Tick(table, QStringLiteral("i386-pc")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        // 3 entries: i386-pc with its two children; grub.cfg and fonts, left unticked, do not come
        // out.
        QVERIFY(OneSuccess(user.Texts(), 3, dest));
        QCOMPARE(IsoFixture::TreeEntries(dest),
                 QStringList({"i386-pc/", "i386-pc/empty/", "i386-pc/normal.mod"}));
    }

    // What the destination holds before and after an extraction, what the
    // user is asked and what the user is told. Files are given as their
    // bytes; "->x" is a link to x.
    void userFilesAndOutcomes_data()
    {
        // Each row names an image key from the map in userFilesAndOutcomes and ticks paths in
        // TickPath's backslash form.
        QTest::addColumn<QString>("image");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<Files>("before");
        QTest::addColumn<int>("answer"); // -2: no question expected
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<Files>("after");
        QTest::addColumn<QStringList>("told"); // the message starts with the first, holds the rest

        const QString own = QStringLiteral("the user's own");
        const QString grub = QStringLiteral("set timeout=5\nmenuentry \"Orvane\" {}\n");
        // Two files of the user's sitting where two files of the image will land.
        const Files taken{{"readme.txt", own}, {"boot/grub/grub.cfg", own}};
        // All ten entries the two ticks produce; the user's files already created boot/ and
        // boot/grub/.
        const QStringList bootTree{"boot/",
                                   "boot/grub/",
                                   "boot/grub/fonts/",
                                   "boot/grub/fonts/unicode.pf2",
                                   "boot/grub/grub.cfg",
                                   "boot/grub/i386-pc/",
                                   "boot/grub/i386-pc/empty/",
                                   "boot/grub/i386-pc/normal.mod",
                                   "boot/kernel.bin",
                                   "readme.txt"};
        // Answer 1 picks Skip-Existing, index 1 of the choices checked in the test. 6 entries: the
        // 10 in the tree less the two existing folders and the two kept files.
        QTest::newRow("existing files, skip")
            << "standard" << QStringList{"readme.txt", "boot"} << taken << 1 << bootTree << taken
            << QStringList{"Extract files successfully.\n6 entries written to",
                           "Kept as they were:", "readme.txt", "boot/grub/grub.cfg"};
        // Answer 0 picks Replace-All: 8 entries, the 10 less the two folders that already existed,
        // and both files now hold the image's text.
        QTest::newRow("existing files, replace all")
            << "standard" << QStringList{"readme.txt", "boot"} << taken << 0 << bootTree
            << Files{{"readme.txt", "Read me first.\n"}, {"boot/grub/grub.cfg", grub}}
            << QStringList{"Extract files successfully.\n8 entries written to",
                           "Replaced:", "readme.txt", "boot/grub/grub.cfg"};
        // Answer 2 cancels: only the user's files and their folders remain, and no message
        // follows.
        QTest::newRow("existing files, cancel")
            << "standard" << QStringList{"readme.txt", "boot"} << taken << 2
            << QStringList{"boot/", "boot/grub/", "boot/grub/grub.cfg", "readme.txt"} << taken
            << QStringList{};
        // grub.cfg from boot\\grub lands at the destination's top, where the user's own file
        // already is; fonts and unicode.pf2 make up the 2 entries.
        QTest::newRow("a taken name in a sub-folder: nothing misplaced")
            << "standard" << QStringList{"boot\\grub\\grub.cfg", "boot\\grub\\fonts"}
            << Files{{"grub.cfg", own}} << 1
            << QStringList{"fonts/", "fonts/unicode.pf2", "grub.cfg"} << Files{{"grub.cfg", own}}
            << QStringList{"Extract files successfully.\n2 entries written to",
                           "Kept as they were: grub.cfg"};
        // The user's readme.txt is a link to ../victim.txt, which from out points at the scratch
        // file the test creates. Replacing must leave that file alone.
        QTest::newRow("a link of the user's is replaced, not followed")
            << "standard" << QStringList{"readme.txt"} << Files{{"readme.txt", "->../victim.txt"}}
            << 0 << QStringList{"readme.txt"} << Files{{"readme.txt", "Read me first.\n"}}
            << QStringList{"Extract files successfully.\n1 entry written to",
                           "Replaced: readme.txt"};
        // Ticks in two folders with no clash: no question, and both files land side by side.
        QTest::newRow("ticks in two folders")
            << "standard" << QStringList{"readme.txt", "boot\\kernel.bin"} << Files{} << -2
            << QStringList{"kernel.bin", "readme.txt"} << Files{}
            << QStringList{"Extract files successfully.\n2 entries written to"};
        // Both files would land as grub.cfg; the one at the root is written and the message names
        // the other.
        QTest::newRow("two ticked entries of the same name")
            << "standard" << QStringList{"grub.cfg", "boot\\grub\\grub.cfg"} << Files{} << -2
            << QStringList{"grub.cfg"} << Files{{"grub.cfg", "# not the one in boot/grub\n"}}
            << QStringList{"Extract files successfully.\n1 entry written to",
                           "another ticked entry has the same name: boot/grub/grub.cfg"};
        // The twice image holds d/same.txt twice; the first entry's content is kept and the
        // message names the doubled path.
        QTest::newRow("the image holds a name twice")
            << "twice" << QStringList{"d"} << Files{} << -2 << QStringList{"d/", "d/same.txt"}
            << Files{{"d/same.txt", "first\n"}}
            << QStringList{"Extract files successfully.\n", "more than one entry named d/same.txt"};
        // A file whose name begins with "ERROR: " extracts like any other and gives a plain
        // success.
        QTest::newRow("a name holding ERROR: is no error")
            << "odd" << QStringList{"ERROR: x : y.txt"} << Files{} << -2
            << QStringList{"ERROR: x : y.txt"} << Files{{"ERROR: x : y.txt", "ERROR: x : y.txt\n"}}
            << QStringList{"Extract files successfully.\n1 entry written to"};
        // 5 entries, with each link's text kept exactly, including the absolute one.
        QTest::newRow("links come out as links")
            << "links" << QStringList{"lnk", "abs", "d", "target.txt"} << Files{} << -2
            << QStringList{"abs", "d/", "d/rel", "lnk", "target.txt"}
            << Files{{"lnk", "->target.txt"},
                     {"abs", "->/etc/hostname"},
                     {"d/rel", "->../target.txt"},
                     {"target.txt", "the target\n"}}
            << QStringList{"Extract files successfully.\n5 entries written to"};
    }

    void userFilesAndOutcomes()
    {
        QFETCH(QString, image);
        QFETCH(QStringList, ticks);
        QFETCH(Files, before);
        QFETCH(int, answer);
        QFETCH(QStringList, tree);
        QFETCH(Files, after);
        QFETCH(QStringList, told);

        // A destination of "out" together with "victim.txt" in its parent, which the link row aims
        // at.
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        const QString victim = m_env->Scratch() + QStringLiteral("/victim.txt");
        QVERIFY(IsoFixture::WriteFile(victim, "outside"));
        QVERIFY(QDir().mkpath(dest));
        // A value starting with "->" becomes a link to the text after the arrow; any other value
        // becomes a file with that text.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString path = dest + QLatin1Char('/') + it.key();
            if (it.value().startsWith(QStringLiteral("->"))) {
                // The link's folder may not exist yet, and creating a link does not create it.
                QDir().mkpath(QFileInfo(path).absolutePath());
                QVERIFY(QFile::link(it.value().mid(2), path));
            } else {
                QVERIFY(IsoFixture::WriteFile(path, it.value().toUtf8()));
            }
        }
        const QMap<QString, QString> images{
            {"standard", m_image}, {"links", m_links}, {"odd", m_odd}, {"twice", m_twice}};

        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, images.value(image)));
        // Clears the open-file entry Load left, so only what the extraction asks is logged.
        user.ClearLog();
        for (const QString& tick : ticks)
            QVERIFY2(TickPath(*page, tick), qPrintable(tick));
        // An answer is queued only for rows that expect a question; the rest use -2.
        if (answer != -2)
            user.AnswerChoose(answer);
        QVERIFY(Extract(*page, user, dest));

        const QList<ScriptedPrompter::Question> asked = user.Asked(ScriptedPrompter::Kind::Choose);
        // Exactly one question for the rows with an answer, none for the others.
        QCOMPARE(asked.size(), answer == -2 ? 0 : 1);
        if (answer != -2) {
            // The choices' order sets what answers 0, 1 and 2 mean in the data rows.
            QCOMPARE(asked.at(0).choices, QStringList({"Replace-All", "Skip-Existing", "Cancel"}));
            // The question names each file of the user's that is in the way.
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                QVERIFY2(asked.at(0).text.contains(it.key()), qPrintable(asked.at(0).text));
        }
        // Nothing else is left in the destination: no staging folder, no
        // copies below folder paths.
        QCOMPARE(IsoFixture::TreeEntries(dest), tree);
        // Links are checked by their text without being followed; files must be real files with
        // the expected content.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const QString path = dest + QLatin1Char('/') + it.key();
            if (it.value().startsWith(QStringLiteral("->"))) {
                QVERIFY2(QFileInfo(path).isSymLink(), qPrintable(it.key()));
                QCOMPARE(LinkText(path), it.value().mid(2));
                continue;
            }
            QVERIFY2(!QFileInfo(path).isSymLink(), qPrintable(it.key()));
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
            QCOMPARE(QString::fromUtf8(file.readAll()), it.value());
        }
        // The file outside the destination must still hold its original bytes.
        QFile outside(victim);
        QVERIFY(outside.open(QIODevice::ReadOnly));
        QCOMPARE(outside.readAll(), QByteArray("outside"));

        // No expected text means no message at all, as after a cancel.
        if (told.isEmpty()) {
            QVERIFY(user.Texts().isEmpty());
            return;
        }
        // One message, starting with the first expected part, containing the rest and naming the
        // destination.
        QCOMPARE(user.Texts().size(), 1);
        const QString message = user.Texts().at(0);
        QVERIFY2(message.startsWith(told.at(0)), qPrintable(message));
        for (const QString& part : told.mid(1))
            QVERIFY2(message.contains(part), qPrintable(message));
        QVERIFY2(message.contains(dest), qPrintable(message));
        QVERIFY(user.Asked(ScriptedPrompter::Kind::FolderMessage).size() == 1);
    }

    // A carriage return inside a name: the name is kept whole and the rows
    // after it in its folder are all shown.
    void carriageReturnInAName()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_odd));
        QVERIFY(OpenFolder(Table(*page), QStringLiteral("d")));
        QStringList names = RowNames(Table(*page));
        names.sort();
        // The carriage return stays inside the name, and the two files after it are still listed.
        QCOMPARE(names, QStringList({"a\rb.txt", "yy.txt", "zz.txt"}));
    }

    // Ticks stay while the user browses; the page says how much is ticked.
    void ticksAreKept()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        // The label stays empty and hidden until something is ticked.
        QLabel* ticked = page->findChild<QLabel*>(QStringLiteral("ticked"));
        QVERIFY(ticked);
        QCOMPARE(ticked->text(), QString());
        QVERIFY(!ticked->isVisible());
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        QVERIFY(OpenFolder(Table(*page), QStringLiteral("boot")));
        QVERIFY(Tick(Table(*page), QStringLiteral("grub")));
        // Back to the root, to check that the tick on readme.txt survived the trip into boot.
        ClickNode(Tree(*page), Tree(*page)->topLevelItem(0));
        const int readme = RowOf(Table(*page), QStringLiteral("readme.txt"));
        QCOMPARE(Table(*page)->item(readme, 0)->checkState(), Qt::Checked);
        // Opening a folder by double-clicking it does not tick it.
        const int boot = RowOf(Table(*page), QStringLiteral("boot"));
        QCOMPARE(Table(*page)->item(boot, 0)->checkState(), Qt::Unchecked);
        QVERIFY(OpenFolder(Table(*page), QStringLiteral("boot")));
        // grub is still ticked after the table was rebuilt for boot.
        QCOMPARE(Table(*page)->item(RowOf(Table(*page), QStringLiteral("grub")), 0)->checkState(),
                 Qt::Checked);
        // readme.txt, and grub with its 7 entries.
        QCOMPARE(ticked->text(),
                 QStringLiteral("2 ticked, 8 entries in all (%1)")
                     .arg(Util::SizeText(15 + QFileInfo(m_source + "/boot/grub/grub.cfg").size() +
                                         3000 + 1500)));
        // Shown once rows are ticked.
        QVERIFY(ticked->isVisible());
        // The screenshot goes to ORVANE_SCREENSHOT_DIR, or to the build folder when that is unset.
        QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral(ORVANE_BUILD_DIR);
        const QString shot = dir + QStringLiteral("/extract-page-ticked.png");
        QVERIFY(page->grab().save(shot));
        qInfo("screenshot: %s", qPrintable(shot));
    }

    void sevenZipCrashes()
    {
        // The variable is set before the page starts the fake script, which reads it at start.
        qputenv("FAKE7Z_CRASH", "1");
        ToolPaths::SetOverride(ToolPaths::SevenZip, FakeSevenZip());
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("data")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        // A crash gives exactly one failure message saying that nothing was written.
        QCOMPARE(user.Texts(),
                 QStringList{QStringLiteral("Extracting files failed: 7-Zip stopped "
                                            "unexpectedly.\nNothing was written to %1.")
                                 .arg(dest)});
        // No file from the failed run reaches the destination.
        QCOMPARE(IsoFixture::TreeEntries(dest), QStringList());
    }

    void extractFromTheMenu()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        // The menu pops up at the cursor; close it again.
        QTimer::singleShot(200, page->TableMenu(), &QMenu::close);
        page->OnListContextMenuRequest(QPoint(5, 5));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        // Queued before the action fires, since the action asks for the folder.
        user.AnswerOpenDirectory(dest);
        page->TableMenu()->actions().at(0)->trigger();
        // The action starts the run without waiting, so the test polls until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsExtracting(), kWaitMs);
        QVERIFY(OneSuccess(user.Texts(), 1, dest));
        QCOMPARE(IsoFixture::TreeEntries(dest), QStringList{"readme.txt"});
    }

    void nothingTicked()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(TestClicks::Click(Button(*page, "extract")));
        // With nothing ticked, the page shows a picture notice instead of a folder dialog.
        const auto notices = user.Asked(ScriptedPrompter::Kind::PictureNotice);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).picture, QStringLiteral(":/nwu/select_files_extract"));
        QCOMPARE(notices.at(0).okY, 120);
        // The folder dialog is never asked and no run starts.
        QVERIFY(user.Asked(ScriptedPrompter::Kind::OpenDirectory).isEmpty());
        QVERIFY(!page->IsExtracting());
    }

    // The loaded image's checksum against the one published beside it.
    void checksumOfTheLoadedImage()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        // The image gets a folder of its own, so the .sha256 file beside it names only this copy.
        const QString image = m_env->Scratch() + QStringLiteral("/published/published.iso");
        QVERIFY(QDir().mkpath(QFileInfo(image).path()));
        QVERIFY(QFile::copy(m_image, image));
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        QFile sums(image + QStringLiteral(".sha256"));
        QVERIFY(sums.open(QIODevice::WriteOnly));
        // The "hash *name" line form, with the asterisk meaning binary mode, as sha256sum writes
        // it.
        sums.write((hash + QStringLiteral(" *published.iso\n")).toUtf8());
        sums.close();
        QVERIFY(Load(*page, user, image));
        // Only the checksum message should be in the log.
        user.ClearLog();
        QVERIFY(TestClicks::Click(Button(*page, "checksum")));
        // The checksum is computed while the event loop runs, so the test waits for its one
        // message.
        QTRY_COMPARE_WITH_TIMEOUT(user.Texts().size(), 1, kWaitMs);
        QCOMPARE(user.Texts().first(),
                 QStringLiteral("The SHA-256 checksum of published.iso matches "
                                "published.iso.sha256:\n%1")
                     .arg(hash));
    }

    void cancelledDialogs()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        Item* shown = page->CurrentItem();
        // An empty answer means the dialog was cancelled: the page keeps the loaded image and the
        // shown folder.
        user.AnswerOpenFile(QString());
        QVERIFY(TestClicks::Click(Button(*page, "loadiso")));
        QVERIFY(!page->IsListing());
        QCOMPARE(page->CurrentItem(), shown);
        QCOMPARE(page->ImagePath(), m_image);
        // A path that does not exist also leaves the current folder unchanged.
        user.AnswerOpenFile(m_env->Scratch() + QStringLiteral("/no such.iso"));
        QVERIFY(TestClicks::Click(Button(*page, "loadiso")));
        QCOMPARE(page->CurrentItem(), shown);

        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        // Cancelling the folder dialog starts no run, leaves the page enabled and shows no
        // message.
        user.AnswerOpenDirectory(QString());
        QVERIFY(TestClicks::Click(Button(*page, "extract")));
        QVERIFY(!page->IsExtracting());
        QVERIFY(page->isEnabled());
        QVERIFY(user.Texts().isEmpty());
    }

    // Rock Ridge names that cannot be names of a path ("..", one holding a
    // "/") are named when the image is read, never shown, and never used.
    void namesLeavingTheDestination()
    {
        const QString source = m_env->Scratch() + QStringLiteral("/hostile");
        // "dd" and "a_b" have the same lengths as ".." and "a/b", so RenameInImage can swap them
        // in place.
        for (const char* name : {"dd", "a_b", "readme.txt"})
            QVERIFY(IsoFixture::WriteFile(source + QLatin1Char('/') + QLatin1String(name),
                                          QByteArray(name) + '\n'));
        const QString image = m_env->Scratch() + QStringLiteral("/hostile.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {QStringLiteral("-R")}, &error),
                 qPrintable(error));
        QVERIFY(RenameInImage(image, "dd", ".."));
        QVERIFY(RenameInImage(image, "a_b", "a/b"));

        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, image));
        QTableWidget* table = Table(*page);
        // Only readme.txt is shown; the two renamed entries are dropped.
        QCOMPARE(RowNames(table), QStringList{"readme.txt"});
        // A single notice at load time names both dropped names.
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().at(0).contains(QStringLiteral("are not shown")) &&
                     user.Texts().at(0).contains(QStringLiteral("..")) &&
                     user.Texts().at(0).contains(QStringLiteral("a/b")),
                 qPrintable(user.Texts().at(0)));

        const QString parent = m_env->Scratch() + QStringLiteral("/parent");
        const QString dest = parent + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(dest));
        // A snapshot of the whole scratch tree, to prove later that the run wrote nothing beside
        // the destination.
        const QStringList before = IsoFixture::TreeEntries(m_env->Scratch());
        page->slotSelectAll(true);
        QVERIFY(Extract(*page, user, dest));
        // The load-time notice is skipped; only the extraction's message must be a lone success.
        QVERIFY(OneSuccess(user.Texts().mid(1), 1, dest));
        QCOMPARE(IsoFixture::TreeEntries(parent), QStringList({"out/", "out/readme.txt"}));
        QStringList after = IsoFixture::TreeEntries(m_env->Scratch());
        // readme.txt inside out is the only new entry anywhere under the scratch folder.
        after.removeOne(QStringLiteral("parent/out/readme.txt"));
        QCOMPARE(after, before);
    }

    void notAnImage()
    {
        const QString text = m_env->Scratch() + QStringLiteral("/notes.iso");
        QVERIFY(IsoFixture::WriteFile(text, "just some text\n"));
        ScriptedPrompter user;
        auto page = MakePage();
        // A good image is loaded first, so the checks below show that a failed load clears it.
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Load(*page, user, text));
        // The message names only the file, not its full path.
        QCOMPARE(user.Texts(),
                 QStringList{"The image could not be read: notes.iso is not an ISO image, or it "
                             "is damaged."});
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(Button(*page, "loadiso")->isEnabled());
        QVERIFY(Button(*page, "extract")->isEnabled());
        // Tree, table and current Item are all cleared, so nothing of the previous image stays in
        // view.
        QCOMPARE(Tree(*page)->topLevelItemCount(), 0);
        QCOMPARE(Table(*page)->rowCount(), 0);
        QVERIFY(!page->CurrentItem());
        // Extract now only reminds the user to tick rows.
        QVERIFY(TestClicks::Click(Button(*page, "extract")));
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::PictureNotice).size(), 1);
    }

    // The image is read without 7-Zip; the extraction says it is missing.
    void sevenZipMissing()
    {
        // 7-Zip points at a path that does not exist; the listing must still succeed.
        ToolPaths::SetOverride(ToolPaths::SevenZip,
                               m_env->Scratch() + QStringLiteral("/no-such-7z"));
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        // Loading says nothing.
        QVERIFY(user.Texts().isEmpty());
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().at(0).contains(QStringLiteral("7-Zip could not be started")),
                 qPrintable(user.Texts().at(0)));
        // The failed start must not leave the wait cursor set.
        QVERIFY(!QApplication::overrideCursor());
    }

    void truncatedImage()
    {
        QFile whole(m_image);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = m_env->Scratch() + QStringLiteral("/cut.iso");
        // Only the first half of the image's bytes are kept.
        QVERIFY(IsoFixture::WriteFile(cut, bytes.left(bytes.size() / 2)));

        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, cut));
        QCOMPARE(user.Texts().size(), 1);
        // The load warns but still shows what it could read.
        QVERIFY(user.Texts().at(0).contains(QStringLiteral("damaged or incomplete")));
        QVERIFY(Table(*page)->rowCount() > 0);

        page->slotSelectAll(true);
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        QVERIFY(Extract(*page, user, dest));
        // Two texts: the load's warning, then the extraction's failure.
        QCOMPARE(user.Texts().size(), 2);
        const QString message = user.Texts().at(1);
        QVERIFY2(message.startsWith(QStringLiteral("Extracting files failed: the image is "
                                                   "damaged or incomplete")),
                 qPrintable(message));
        QVERIFY(!user.Texts().join(QLatin1Char('|')).contains(kSuccess));
        QVERIFY(message.contains(QStringLiteral("Nothing was written to ") + dest));
        // A failed run offers no folder to open.
        QVERIFY(user.Asked(ScriptedPrompter::Kind::FolderMessage).isEmpty());
    }

    void destinationNotWritable()
    {
        const QString dest = m_env->Scratch() + QStringLiteral("/readonly");
        std::unique_ptr<ScopedMount> mount;
        // Root ignores permission bits, so as root the destination is a read-only tmpfs; otherwise
        // it is a folder without write permission.
        if (getuid() == 0) {
            // Root writes through permission bits: a read-only file system instead.
            mount = std::make_unique<ScopedMount>(dest, QStringLiteral("ro,size=1m"));
            if (!mount->Mounted())
                QSKIP("running as root and mounting a read-only tmpfs is not permitted here");
        } else {
            QVERIFY(QDir().mkpath(dest));
            // Read and enter for the owner, no write.
            QVERIFY(QFile::setPermissions(dest, QFile::ReadOwner | QFile::ExeOwner));
        }
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        QVERIFY(Tick(Table(*page), QStringLiteral("boot")));
        QVERIFY(Extract(*page, user, dest));
        // Write permission is restored before the comparison, so a failing QCOMPARE, which returns
        // at once, does not leave a folder the scratch cleanup cannot remove.
        QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Refused with one exact message.
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Cannot extract into %1: the folder is "
                                                          "not writable.")
                                               .arg(dest)});
        QVERIFY(!page->IsExtracting());
    }

    void destinationFull()
    {
        const QString dest = m_env->Scratch() + QStringLiteral("/small");
        // A 64 KiB tmpfs cannot hold data's 200 KiB random.bin.
        ScopedMount mount(dest, QStringLiteral("size=64k"));
        if (!mount.Mounted())
            QSKIP("a small tmpfs needs root and permission to mount");
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("data")));
        QVERIFY(Extract(*page, user, dest));
        QCOMPARE(user.Texts().size(), 1);
        // The message starts with the full-destination reason.
        QVERIFY2(user.Texts().at(0).startsWith(
                     QStringLiteral("Extracting files failed: the destination folder is full.")),
                 qPrintable(user.Texts().at(0)));
    }

    // Someone who can rename in the destination's parent (a shared folder)
    // moves the folder, or a folder of the user's being merged, away while
    // 7-Zip runs and puts a link to another folder in its place: nothing
    // lands in that other folder, and the message says what happened.
    void swappedForALink_data()
    {
        // A path below the scratch folder: the whole destination "out", or a folder being merged
        // into it.
        QTest::addColumn<QString>("swapped"); // below the scratch folder
        QTest::addColumn<Files>("before");
        QTest::addColumn<QStringList>("told");
        // The whole destination is swapped out during the run.
        QTest::newRow("the destination")
            << "out" << Files{}
            << QStringList{"Extracting files failed:", "was moved or replaced while the files were "
                                                       "extracted, so nothing was put in place."};
        // The user already has a boot folder with a file in it, so the extraction merges into
        // boot, and boot is what gets swapped.
        QTest::newRow("a folder being merged")
            << "out/boot" << Files{{"boot/own.txt", "the user's own"}}
            << QStringList{"Extracting files failed: folders in",
                           "were replaced by links while extracting; nothing was written through "
                           "them.",
                           "boot (a folder on its way is a link"};
    }

    void swappedForALink()
    {
        QFETCH(QString, swapped);
        QFETCH(Files, before);
        QFETCH(QStringList, told);
        const QString scratch = m_env->Scratch();
        const QString dest = scratch + QStringLiteral("/out");
        const QString victim = scratch + QStringLiteral("/victim");
        // The link's target folder, holding one file that must still be alone at the end.
        QVERIFY(IsoFixture::WriteFile(victim + QStringLiteral("/mine.txt"), "outside"));
        QVERIFY(QDir().mkpath(dest));
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(IsoFixture::WriteFile(dest + QLatin1Char('/') + it.key(), it.value().toUtf8()));
        const QString from = scratch + QLatin1Char('/') + swapped;
        const QString moved = from + QStringLiteral("-moved");
        // Three paths joined by colons: the folder to move, where it goes, and the folder the link
        // in its place points at.
        qputenv("FAKE7Z_SWAP",
                QFile::encodeName(from + QLatin1Char(':') + moved + QLatin1Char(':') + victim));
        // The override is set after the variable, both before the page starts the fake.
        ToolPaths::SetOverride(ToolPaths::SevenZip, FakeSevenZip());

        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        QVERIFY(Tick(Table(*page), QStringLiteral("boot")));
        QVERIFY(Extract(*page, user, dest));
        qunsetenv("FAKE7Z_SWAP");

        // Proves the swap really happened; otherwise the checks below would pass without testing
        // anything.
        QVERIFY2(QFileInfo(from).isSymLink(), "the fake did not swap the folder");
        // Nothing reached the link's target.
        QCOMPARE(IsoFixture::TreeEntries(victim), QStringList{"mine.txt"});
        QCOMPARE(user.Texts().size(), 1);
        const QString message = user.Texts().at(0);
        QVERIFY2(message.startsWith(told.at(0)), qPrintable(message));
        for (const QString& part : told.mid(1))
            QVERIFY2(message.contains(part), qPrintable(message));
        // The staging folder went with the run, wherever the folder is now.
        const QStringList left =
            IsoFixture::TreeEntries(swapped == QLatin1String("out") ? moved : dest);
        QVERIFY2(left.filter(QStringLiteral(".orvane-extract")).isEmpty(),
                 qPrintable(left.join(' ')));
        // The moved boot folder still holds only the user's file.
        if (swapped != QLatin1String("out"))
            QCOMPARE(IsoFixture::TreeEntries(moved), QStringList{"own.txt"});
    }

    // A destination that takes names differing only in case for one name
    // (exFAT here, as on most sticks): the question names the clashes and
    // the user's side of a clash, and the outcome says which one landed.
    void destinationIgnoringCase()
    {
        // Skipped unless root, since the loop device and the FUSE mount need it.
        if (getuid() != 0)
            QSKIP("mounting an exFAT file system needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse")).isEmpty())
            QSKIP("mount.exfat-fuse (package exfat-fuse) is needed");
        const QString scratch = m_env->Scratch();
        const QString source = scratch + QStringLiteral("/cases");
        // README and readme, and Sub and sub, clash on a file system that ignores case; notes.txt
        // clashes with the user's Notes.txt.
        const Files files{{"README", "upper\n"},
                          {"readme", "lower\n"},
                          {"Sub/x.txt", "x\n"},
                          {"sub/y.txt", "y\n"},
                          {"notes.txt", "the image's notes\n"}};
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY(
                IsoFixture::WriteFile(source + QLatin1Char('/') + it.key(), it.value().toUtf8()));
        const QString image = scratch + QStringLiteral("/cases.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {QStringLiteral("-R"), QStringLiteral("-J")},
                                       &error),
                 qPrintable(error));
        ScopedExfat stick(scratch);
        if (!stick.Mounted())
            QSKIP("an exFAT file system on a loop device could not be mounted here");
        const QString dest = stick.Path();
        // The user's own file, differing from the image's notes.txt only in case.
        QVERIFY(IsoFixture::WriteFile(dest + QStringLiteral("/Notes.txt"), "the user's own\n"));

        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, image));
        for (const char* name : {"README", "readme", "Sub", "sub", "notes.txt"})
            QVERIFY2(Tick(Table(*page), QLatin1String(name)), name);
        // Two answers, queued in the order of the two questions checked below: first the existing
        // file, then the case clashes.
        user.AnswerChoose(1); // keep the user's Notes.txt
        user.AnswerChoose(0); // one of each
        QVERIFY(Extract(*page, user, dest));

        const QList<ScriptedPrompter::Question> asked = user.Asked(ScriptedPrompter::Kind::Choose);
        // Two questions: the taken name first, then the clashes between the image's own entries.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.at(0).text.contains(QStringLiteral("Notes.txt (for the image's notes.txt)")),
                 qPrintable(asked.at(0).text));
        // The clash question offers only one-of-each or cancel.
        QCOMPARE(asked.at(1).choices, QStringList({"Extract-One-Of-Each", "Cancel"}));
        for (const char* part : {"README and readme", "Sub and sub"})
            QVERIFY2(asked.at(1).text.contains(QLatin1String(part)), qPrintable(asked.at(1).text));

        const QStringList entries = IsoFixture::TreeEntries(dest);
        // Exactly one readme in either case, and its content must belong to the name the file
        // system kept.
        const QStringList readmes = entries.filter(QRegularExpression(
            QStringLiteral("^readme$"), QRegularExpression::CaseInsensitiveOption));
        QCOMPARE(readmes.size(), 1);
        const QString kept = readmes.at(0);
        QFile keptFile(dest + QLatin1Char('/') + kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(keptFile.readAll()), files.value(kept));
        // The two Sub folders are merged into one, under whichever case was kept, holding both
        // x.txt and y.txt.
        const QString folder = entries.contains(QStringLiteral("Sub/")) ? QStringLiteral("Sub")
                                                                        : QStringLiteral("sub");
        QVERIFY(entries.contains(folder + QStringLiteral("/x.txt")));
        QVERIFY(entries.contains(folder + QStringLiteral("/y.txt")));
        QFile notes(dest + QStringLiteral("/Notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        // The user's Notes.txt is untouched, as the Skip-Existing answer asked.
        QCOMPARE(notes.readAll(), QByteArray("the user's own\n"));

        QCOMPARE(user.Texts().size(), 1);
        const QString message = user.Texts().at(0);
        // The name that lost, which the message reports next to the one that was extracted.
        const QString other =
            kept == QLatin1String("README") ? QStringLiteral("readme") : QStringLiteral("README");
        // 4 entries: one readme, one Sub folder, x.txt and y.txt; notes.txt was skipped.
        for (const QString& part :
             {QStringLiteral("Extract files successfully.\n4 entries written to"),
              QStringLiteral("does not tell apart names that differ only in case"),
              QStringLiteral("%1 (%2 was extracted)").arg(other, kept),
              QStringLiteral("Folders put together"),
              QStringLiteral("Kept as they were: Notes.txt (for the image's notes.txt)")})
            QVERIFY2(message.contains(part), qPrintable(message));
    }

    void stopDuringALongExtraction()
    {
        // The fake script runs slowly, so the run can be observed and stopped halfway.
        qputenv("FAKE7Z_SLOW", "1");
        ToolPaths::SetOverride(ToolPaths::SevenZip, FakeSevenZip());
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(Tick(Table(*page), QStringLiteral("data")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        user.AnswerOpenDirectory(dest);
        // Clicks directly instead of calling Extract, which would wait for the end of the run.
        QVERIFY(TestClicks::Click(Button(*page, "extract")));
        // While running, the page is disabled and the progress view is visible.
        QVERIFY(page->IsExtracting());
        QVERIFY(!page->isEnabled());
        QVERIFY(page->Progress().isVisible());
        // Waits until the fake has reported its first progress.
        QTRY_COMPARE_WITH_TIMEOUT(page->Progress().ProgressText(), QStringLiteral("3%"), kWaitMs);
        bool shown = false;
        // Some label of the progress view names the file being written.
        for (QLabel* label : page->Progress().findChildren<QLabel*>())
            shown |= label->text() == QStringLiteral("Extracting files: partial.bin");
        QVERIFY(shown);

        // Cancelling hides the progress view at once, but the run ends only after 7-Zip has
        // exited.
        page->Progress().OnBtnCancel();
        QVERIFY(!page->Progress().isVisible());
        // The partial file goes with its staging folder once 7-Zip has ended;
        // the user is told that, and that nothing was written.
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsExtracting(), kWaitMs);
        QVERIFY(page->isEnabled());
        QCOMPARE(user.Texts(),
                 QStringList{QStringLiteral("The extraction was stopped: 0 entries were written to "
                                            "%1, and the partly extracted copy was removed.")
                                 .arg(dest)});
        // Nothing of the stopped run remains in the destination.
        QCOMPARE(IsoFixture::TreeEntries(dest), QStringList());
        // A new extraction works after a stopped one.
        qunsetenv("FAKE7Z_SLOW");
        user.ClearLog();
        QVERIFY(Tick(Table(*page), QStringLiteral("readme.txt")));
        QVERIFY(Extract(*page, user, dest));
        // "data" is still ticked: data, data/random.bin and readme.txt.
        QVERIFY(OneSuccess(user.Texts(), 3, dest));
    }

    // While a new listing runs, the views hold nothing of the old image.
    void viewsAreEmptyWhileLoading()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QVERIFY(OpenFolder(Table(*page), QStringLiteral("boot")));

        // An empty list leaves the listing as 7zz printed it; the fake serves that file and
        // FAKE7Z_HOLD keeps the listing running.
        qputenv("FAKE7Z_LISTING", ReorderedListing({}).toLocal8Bit());
        qputenv("FAKE7Z_HOLD", "2");
        ToolPaths::SetOverride(ToolPaths::SevenZip, FakeSevenZip());
        user.AnswerOpenFile(m_image);
        QVERIFY(TestClicks::Click(Button(*page, "loadiso")));
        // During the listing the views are empty, extract is disabled and the wait cursor is set.
        QVERIFY(page->IsListing());
        QCOMPARE(Tree(*page)->topLevelItemCount(), 0);
        QCOMPARE(Table(*page)->rowCount(), 0);
        QVERIFY(!Button(*page, "extract")->isEnabled());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Whatever the user does meanwhile reaches no Item.
        page->OnTreeCurrentChanged();
        page->OnListViewDoubleClicked();
        page->RefreshTreeWidget();
        page->slotSelectAll(true);
        page->OnListViewClicked(nullptr);
        // After the listing the root of the new image is shown, and no message was raised.
        QTRY_VERIFY_WITH_TIMEOUT(!page->IsListing(), kWaitMs);
        QCOMPARE(page->CurrentItem(), &page->Tree().root);
        QVERIFY(Table(*page)->rowCount() > 0);
        QVERIFY(user.Texts().isEmpty());
    }

    void backClosesThePage()
    {
        auto page = MakePage();
        QVERIFY(page->isVisible());
        // The back button hides the page.
        QVERIFY(TestClicks::Click(Button(*page, "back")));
        QVERIFY(!page->isVisible());
    }

    // 50,000 files in one folder list in about the time 7-Zip needs to print them.
    void manyFilesInOneFolder()
    {
        const QString source = m_env->Scratch() + QStringLiteral("/many");
        const QString folder = source + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(folder));
        // 50,000 empty files named f00000.txt to f49999.txt, zero-padded to five digits.
        for (int i = 0; i < 50000; ++i) {
            QFile file(folder + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString image = m_env->Scratch() + QStringLiteral("/many.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {QStringLiteral("-R")}, &error),
                 qPrintable(error));

        // The time 7zz itself needs to list the image, the baseline for the page's listing.
        QElapsedTimer timer;
        timer.start();
        QProcess sevenZip;
        sevenZip.start(QStringLiteral("7zz"), {QStringLiteral("l"), image});
        QVERIFY(sevenZip.waitForFinished(kWaitMs));
        // Reads and drops the output that the process buffered.
        sevenZip.readAll();
        const qint64 toolMs = timer.elapsed();

        ScriptedPrompter user;
        auto page = MakePage();
        timer.restart();
        QVERIFY(Load(*page, user, image));
        const qint64 listMs = timer.elapsed();
        // All 50,000 files sit under one Item.
        QCOMPARE(page->Tree().Find(QStringLiteral("files"))->children.size(), 50000);
        timer.restart();
        QVERIFY(OpenFolder(Table(*page), QStringLiteral("files")));
        const qint64 showMs = timer.elapsed();
        QCOMPARE(Table(*page)->rowCount(), 50000);
        qInfo("7zz l: %lld ms; page listing: %lld ms; showing the folder: %lld ms", toolMs, listMs,
              showMs);
#if defined(__SANITIZE_ADDRESS__)
        // With toolMs = 1000 the budget is 6 × 1000 + 8000 = 14,000 ms under the address
        // sanitizer.
        const qint64 allowedMs = 6 * toolMs + 8000; // every access checked
#else
        // With toolMs = 1000 the budget is 3 × 1000 + 3000 = 6000 ms.
        const qint64 allowedMs = 3 * toolMs + 3000;
#endif
        QVERIFY2(listMs < allowedMs, "the listing is much slower than 7-Zip itself");

        // Extracting the whole folder costs about what 7-Zip needs for it:
        // the folder is named to 7-Zip as one entry and moved in with one rename.
        const QString raw = m_env->Scratch() + QStringLiteral("/raw");
        timer.restart();
        // The time 7zz takes to extract just the files folder into a folder of its own, the
        // baseline for the page's extraction.
        sevenZip.start(QStringLiteral("7zz"),
                       {QStringLiteral("x"), image, QStringLiteral("-y"),
                        QStringLiteral("-o") + raw, QStringLiteral("files")});
        QVERIFY(sevenZip.waitForFinished(kWaitMs * 5));
        const qint64 toolExtractMs = timer.elapsed();
        // Back to the root, where the files folder can be ticked.
        ClickNode(Tree(*page), Tree(*page)->topLevelItem(0));
        QVERIFY(Tick(Table(*page), QStringLiteral("files")));
        const QString dest = m_env->Scratch() + QStringLiteral("/out");
        timer.restart();
        QVERIFY(Extract(*page, user, dest));
        const qint64 extractMs = timer.elapsed();
        // 50,001 entries: the folder and its 50,000 files.
        QVERIFY(OneSuccess(user.Texts(), 50001, dest));
        qInfo("7zz x: %lld ms; page extraction: %lld ms", toolExtractMs, extractMs);
        // With toolExtractMs = 2000 and allowedMs = 6000, the page must finish within 2 × 2000 +
        // 6000 = 10,000 ms.
        QVERIFY2(extractMs < 2 * toolExtractMs + allowedMs,
                 "the extraction is much slower than 7-Zip itself");
    }

    // The page inside the home window with a real image, a folder open and
    // rows ticked; saved where ORVANE_SCREENSHOT_DIR says (else the build folder).
    void screenshot()
    {
        ScriptedPrompter user;
        auto page = MakePage();
        QVERIFY(Load(*page, user, m_image));
        QTableWidget* table = Table(*page);
        QVERIFY(OpenFolder(table, QStringLiteral("boot")));
        QVERIFY(OpenFolder(table, QStringLiteral("grub")));
        QVERIFY(Tick(table, QStringLiteral("grub.cfg")));
        QVERIFY(Tick(table, QStringLiteral("fonts")));
        // No row is drawn as selected, so only the ticks show in the image.
        table->clearSelection();
        QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QStringLiteral(ORVANE_BUILD_DIR);
        const QString path = dir + QStringLiteral("/extract-page.png");
        // grab renders the page into a pixmap without a screen capture.
        QVERIFY(page->grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

// Creates the QApplication that widget tests need and runs the private slots in order, init and
// cleanup around each.
QTEST_MAIN(TestPage2)
#include "tst_page2.moc"
