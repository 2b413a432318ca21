/*
 * Drives the ISO editing page through its slots, buttons and keys, with a ScriptedPrompter
 * answering the page's dialogs and recording its messages, then checks the table, the item tree,
 * the staging folder and the images it saves or exports. initTestCase builds one bootable Rock
 * Ridge and Joliet image from a standard source tree, and most tests load it through Open or Load;
 * others build their own image in the scratch folder. Each test makes its own page and polls with
 * qWaitFor or QTRY until listing, unpacking, saving or exporting has ended. Results are checked
 * against trees copied with cp, trees unpacked with 7zz, listings from isoinfo, and images read
 * back with Iso9660Reader or BootPlan.
 */
#include "pages/edit/CPage4.h"
#include "pages/shared/ItemViews.h"
#include "runtime/files/CopyTask.h"
#include "runtime/image/BootPlan.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/items/ItemPaths.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/Clicks.h"
#include "tests/support/CopierGate.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"
#include "widgets/CLineEdit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Limit in milliseconds for the waits on listing, unpacking, saving, exporting and the copier; a
// QTRY check that reaches it fails, and a qWaitFor returns false.
constexpr int kWaitMs = 60000;

// A file of the user's named like a part file, beside the output.
bool PlantUsersPart(const QString& output)
{
    // Writes the four bytes "mine" so PartsAsBefore can tell whether a save overwrote or removed
    // the file; true only if the open and the whole write succeed.
    QFile mine(output + QStringLiteral(".part"));
    return mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4;
}

// The user's part-named file is as it was, and no hidden part file of a
// save is left beside the output.
bool PartsAsBefore(const QString& output)
{
    // Fails if the planted file is gone, or if its content is no longer exactly "mine".
    QFile mine(output + QStringLiteral(".part"));
    if (!mine.open(QIODevice::ReadOnly) || mine.readAll() != "mine")
        return false;
    // A leftover is any hidden entry named "." plus the output's file name plus "." and anything,
    // so for saved.iso the pattern is ".saved.iso.*"; without the Hidden flag QDir would skip
    // these dot-files.
    const QFileInfo target(output);
    return QDir(target.absolutePath())
        .entryList({QLatin1Char('.') + target.fileName() + QStringLiteral(".*")},
                   QDir::AllEntries | QDir::Hidden | QDir::System)
        .isEmpty();
}

// The column 0 texts of all rows, in table order; callers use indexOf on this list as a row
// number, so with a duplicate name the first row is taken.
QStringList RowNames(QTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << table->item(row, 0)->text();
    return names;
}

// "dir/name perm" for every entry of an image as isoinfo lists it with Rock
// Ridge, a link with " -> target" after its name; sorted. Empty on failure.
QStringList RockRidgeListing(const QString& image)
{
    // Rock Ridge names come from -R. A run that does not end within a minute, or that exits
    // non-zero, gives an empty list, and callers then compare against that.
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("isoinfo"), {"-R", "-l", "-i", image});
    if (!isoinfo.waitForFinished(60000) || isoinfo.exitCode() != 0)
        return {};
    // Capture 1 is the ten-letter permission string at the start of the line. Capture 2 is
    // everything after the last "]", with trailing blanks trimmed: the name, plus " -> target" for
    // a link.
    static const QRegularExpression entry(QStringLiteral("^([-a-zA-Z]{10})\\s.*\\]\\s+(.*?)\\s*$"));
    QStringList listing;
    QString folder;
    for (const QString& line : QString::fromUtf8(isoinfo.readAllStandardOutput()).split('\n')) {
        // A header line sets the folder prefix for the lines under it. 21 is the length of
        // "Directory listing of ", so "Directory listing of /Tools/" gives "/Tools/".
        if (line.startsWith(QStringLiteral("Directory listing of "))) {
            folder = line.mid(21).trimmed();
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        // The self and parent entries are dropped, so each folder is listed once, under its
        // parent's header.
        if (match.hasMatch() && match.captured(2) != "." && match.captured(2) != "..")
            listing << folder + match.captured(2) + ' ' + match.captured(1);
    }
    // Sorting makes two listings compare equal whatever order isoinfo printed them in.
    listing.sort();
    return listing;
}

} // namespace

// Each test slot gets a fresh TestEnv from init. The fixture source and image are built once in
// initTestCase and are shared by all slots.
class TestPage4 : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // The tree that m_image was built from; staged and unpacked trees are compared against copies
    // of it.
    QString m_source;
    QString m_image; // bootable (no emulation), Rock Ridge + Joliet, own volume id
    // Made in init and reset in cleanup, so no TestEnv state carries from one test to the next.
    std::unique_ptr<TestEnv> m_env;

    // Looks the button up by object name among the page's children; the result is null when no
    // such child exists.
    static CImageButton* Button(CPage4& page, const char* name)
    {
        return page.findChild<CImageButton*>(QLatin1String(name));
    }
    // The page's file list is the QTableWidget named "list"; column 0 of each row holds the
    // entry's name.
    static QTableWidget* Table(CPage4& page) { return page.findChild<QTableWidget*>("list"); }

    // Shows the page and loads image into it.
    static bool Open(CPage4& page, ScriptedPrompter& user, const QString& image)
    {
        // The widgets are built before showing, so Load can find the "loadiso" button by name.
        page.InitializeUI();
        page.show();
        return Load(page, user, image);
    }

    // Saves the image as out through the page; true once the build has ended.
    static bool SaveAs(CPage4& page, ScriptedPrompter& user, const QString& out)
    {
        // The answer is queued before OnSave, so the save dialog the page raises returns out.
        user.AnswerSaveFile(out);
        page.OnSave();
        // True once IsSaving turns false within kWaitMs. This does not tell a failed build from a
        // successful one; tests read that from user.Texts().
        return QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs);
    }

    // Exports the ticked entries into dest (made when missing).
    static void ExportInto(CPage4& page, ScriptedPrompter& user, const QString& dest)
    {
        // QVERIFY inside a void helper returns only from the helper; QTest still records the
        // failure for the running test.
        QVERIFY(QDir().mkpath(dest));
        user.AnswerOpenDirectory(dest);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
    }

    // Ticks the rows showing these names and no others.
    static void TickOnly(CPage4& page, const QStringList& names)
    {
        // Clears every tick first, so ticks left by earlier steps do not carry over; an empty
        // names list leaves nothing ticked.
        QTableWidget* table = Table(page);
        ItemViews::SetAllChecked(table, false);
        const QStringList rows = RowNames(table);
        for (const QString& name : names) {
            QVERIFY2(rows.contains(name), qPrintable(name));
            // Each name must be a row shown at the current level, looked up by its position in
            // RowNames.
            table->item(static_cast<int>(rows.indexOf(name)), 0)->setCheckState(Qt::Checked);
        }
    }

    // Unpacks the loaded image into the staging folder, as an export does.
    static bool Stage(CPage4& page)
    {
        // StageImage starts the unpacking. The wait ends when IsUnpacking is false, whether or not
        // the unpacking succeeded.
        page.StageImage();
        return QTest::qWaitFor([&page]() { return !page.IsUnpacking(); }, kWaitMs);
    }

    // The saved image's tree unpacked into folder, without 7-Zip's boot
    // pseudo entries and the image's catalog file.
    static bool UnpackSaved(const QString& image, const QString& folder)
    {
        // -x![BOOT] skips 7-Zip's boot pseudo folder and -xr!boot.catalog skips the catalog at any
        // depth, so the result compares against a plain copy of the source; -bso0 and -bsp0
        // silence output and progress.
        if (QProcess::execute("7zz", {"x", "-y", "-bso0", "-bsp0", "-o" + folder, "-x![BOOT]",
                                      "-xr!boot.catalog", image}) != 0)
            return false;
        return true;
    }

    // Presses "loadiso" with image as the answer; waits for listing and unpacking.
    static bool Load(CPage4& page, ScriptedPrompter& user, const QString& image)
    {
        // The file answer must be queued before the click, because the click opens the file
        // dialog. The wait covers both the listing and any unpacking the load starts.
        user.AnswerOpenFile(image);
        if (!TestClicks::Click(Button(page, "loadiso")))
            return false;
        return QTest::qWaitFor([&page]() { return !page.IsListing() && !page.IsUnpacking(); },
                               kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("7zz")).isEmpty(),
                 "7zz (package 7zip) is needed");
        m_source = m_fixtures.filePath(QStringLiteral("source"));
        QVERIFY(IsoFixture::MakeStandardSource(m_source));
        m_image = m_fixtures.filePath(QStringLiteral("boot.iso"));
        QString error;
        // The image boots without emulation from boot/kernel.bin and carries its own volume id,
        // which later tests look for among the boot plan arguments of loaded and saved images.
        QVERIFY2(IsoFixture::MakeImage(m_source, m_image,
                                       {"-R", "-J", "-V", "ORVANE_EDIT", "-b", "boot/kernel.bin",
                                        "-no-emul-boot", "-boot-load-size", "4"},
                                       &error),
                 qPrintable(error));
    }

    void init() { m_env = std::make_unique<TestEnv>(); }

    // The TestEnv goes first. The cursor check then catches a page that set an override cursor and
    // never restored it.
    void cleanup()
    {
        m_env.reset();
        QVERIFY(!QApplication::overrideCursor());
    }

    // One row per button: its object name, its position inside the page, and whether it is enabled
    // before any image is loaded. Only loadiso and back start enabled.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("loadiso") << "loadiso" << QPoint(11, 16) << true;
        QTest::newRow("add") << "add" << QPoint(226, 24) << false;
        QTest::newRow("export_2") << "export_2" << QPoint(303, 24) << false;
        QTest::newRow("rename") << "rename" << QPoint(399, 24) << false;
        QTest::newRow("delete_2") << "delete_2" << QPoint(509, 24) << false;
        QTest::newRow("new_2") << "new_2" << QPoint(609, 24) << false;
        QTest::newRow("back") << "back" << QPoint(11, 416) << true;
        QTest::newRow("save") << "save" << QPoint(741, 416) << false;
    }

    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, pos);
        QFETCH(bool, enabled);
        // The page is parented in an 860 by 580 widget, and must still keep its own 854 by 470
        // size, as checked below.
        QWidget home;
        home.resize(860, 580);
        CPage4 page;
        page.setParent(&home);
        page.InitializeUI();
        QCOMPARE(page.size(), QSize(854, 470));
        QCOMPARE(page.windowTitle(), QStringLiteral("Dialog"));
        CImageButton* button = Button(page, qPrintable(name));
        QVERIFY(button);
        QCOMPARE(button->pos(), pos);
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(page.findChild<QTreeWidget*>("tree")->geometry(), QRect(11, 58, 179, 338));
        QCOMPARE(Table(page)->geometry(), QRect(190, 58, 658, 338));
        // The first column takes a quarter of the table width less 2: (658 - 2) / 4 = 164.
        QCOMPARE(Table(page)->columnWidth(0), (658 - 2) / 4);
        QCOMPARE(page.findChild<CLineEdit*>("search")->geometry(), QRect(711, 16, 136, 27));
        QVERIFY(Button(page, "new_2")->isHidden());
        QStringList texts;
        // The table's context menu must offer these five actions in this order, with & before each
        // access key.
        for (QAction* action : page.TableMenu()->actions())
            texts << action->text();
        QCOMPARE(texts,
                 QStringList({"Add(&A)", "Export(&E)", "Rename(&R)", "Delete(&D)", "New(&N)"}));
    }

    // Loading lists the image without 7-Zip's boot pseudo entries or the catalog, and unpacks
    // nothing; a later Stage fills the staging folder.
    void loadListsAndStagesWithoutBootEntries()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QVERIFY2(user.Texts().isEmpty(), qPrintable(user.Texts().join('\n')));
        QVERIFY(!page.UnpackFailed());
        const QStringList rows = RowNames(Table(page));
        QVERIFY(rows.contains(QStringLiteral("readme.txt")));
        QVERIFY(rows.contains(QStringLiteral("boot")));
        QVERIFY(!rows.contains(QStringLiteral("[BOOT]")));
        QVERIFY(!rows.contains(QStringLiteral("boot.catalog")));
        QVERIFY(!page.Tree().Find(QStringLiteral("[BOOT]")));
        // Nothing is unpacked until an export needs it: the save reads the image.
        QVERIFY(page.SavesFromImage());
        QVERIFY(!page.IsUnpacking());
        QVERIFY(QDir(page.StagingPath())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        QVERIFY(Stage(page));
        // The staged copy is the source tree, byte for byte, with no boot pseudo
        // entries; the image's own catalog file is staged too (the save replaces it).
        QVERIFY(QFile::remove(page.StagingPath() + QStringLiteral("/boot.catalog")));
        const QString difference = IsoFixture::CompareTrees(m_source, page.StagingPath());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // The boot plan read from the loaded image must carry the image's volume id among the
        // arguments for the save.
        QVERIFY(page.Plan().has_value());
        QVERIFY(page.Plan()->arguments.contains(QStringLiteral("ORVANE_EDIT")));
        QVERIFY(Button(page, "loadiso")->isEnabled());
    }

    // For the empty row, search compares against the full unfiltered list, not against the empty
    // rows column.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("case ignored, blanks trimmed") << "  README " << QStringList{"readme.txt"};
        QTest::newRow("part of a name") << "notes" << QStringList{"my notes.txt"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        const QStringList all = RowNames(Table(page));
        // Setting the text alone must refilter the table; no key press or button is involved.
        page.findChild<CLineEdit*>("search")->setText(typed);
        QCOMPARE(RowNames(Table(page)), typed.isEmpty() ? all : rows);
    }

    // Add a file and a folder, delete a file, rename a folder with contents and
    // a file to a name xorriso could read as a command or a pattern, make a new
    // folder: the views, the staged tree and the saved image follow.
    void changesReachViewsAndStaging()
    {
        // All changes here are made before staging, so each is held: two picked paths, one delete,
        // two renames and one new folder make the 6 tasks counted below (2 + 1 + 2 + 1).
        const QString extra = m_env->Scratch() + QStringLiteral("/extra");
        QVERIFY(IsoFixture::WriteFile(extra + QStringLiteral("/added.txt"), "added"));
        QVERIFY(IsoFixture::WriteFile(extra + QStringLiteral("/pack/inner/deep.txt"), "deep"));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QTableWidget* table = Table(page);

        user.AnswerPickFilesAndFolders(
            {extra + QStringLiteral("/added.txt"), extra + QStringLiteral("/pack")});
        page.OnAdd();
        // Tree paths use a backslash between parts, so the file nested in the added folder is
        // found as pack\inner\deep.txt.
        QVERIFY(page.Tree().Find(QStringLiteral("pack\\inner\\deep.txt")));

        TickOnly(page, {"readme.txt"});
        page.OnDelete();
        QVERIFY(!RowNames(table).contains(QStringLiteral("readme.txt")));

        TickOnly(page, {"docs"});
        user.AnswerName(QStringLiteral("papers"));
        page.OnRename();
        QVERIFY(page.Tree().Find(QStringLiteral("papers\\a b\\c.txt")));
        QVERIFY(!page.Tree().Find(QStringLiteral("docs")));

        TickOnly(page, {"my notes.txt"});
        // The new name starts with a dash and holds brackets, which xorriso could read as an
        // option or a wildcard; the saved image must still show it as this literal name.
        user.AnswerName(QStringLiteral("-rm_r [a] --"));
        page.OnRename();

        user.AnswerName(QStringLiteral("fresh"));
        page.OnNew();
        QVERIFY(RowNames(table).contains(QStringLiteral("fresh")));
        QVERIFY2(user.Texts().isEmpty(), qPrintable(user.Texts().join('\n')));
        // Held until the image is staged.
        QCOMPARE(page.HeldTaskCount(), 6);

        // The expected tree applies the same changes to a copy of the source with cp, remove,
        // rename and mkpath, in the same order as the page's changes.
        const QString expected = m_env->Scratch() + QStringLiteral("/expected");
        QVERIFY(QDir().mkpath(expected));
        QVERIFY(QProcess::execute("cp", {"-a", m_source + "/.", expected}) == 0);
        QVERIFY(QProcess::execute("cp", {"-a", extra + "/.", expected}) == 0);
        QVERIFY(QFile::remove(expected + "/readme.txt"));
        QVERIFY(QDir().rename(expected + "/docs", expected + "/papers"));
        QVERIFY(QFile::rename(expected + "/my notes.txt", expected + "/-rm_r [a] --"));
        QVERIFY(QDir().mkpath(expected + "/fresh"));

        // The saved image is unpacked without boot entries and catalog, and must equal the
        // expected tree.
        const QString out = m_env->Scratch() + QStringLiteral("/saved.iso");
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Save ISO file successfully!")});
        const QString unpacked = m_env->Scratch() + QStringLiteral("/unpacked");
        QVERIFY(UnpackSaved(out, unpacked));
        QCOMPARE(IsoFixture::CompareTrees(expected, unpacked), QString());

        // Staging after the save replays the held tasks. The wait needs both the last task's
        // folder and no bytes left in the copier.
        QVERIFY(Stage(page));
        const QString staged = page.StagingPath();
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(staged + "/fresh") && page.Copier().RemainingBytes() <= 0, kWaitMs);
        QVERIFY(!page.Copier().HasFailures());
        // Nothing is left beside the staging area.
        QTRY_COMPARE(
            QDir(QFileInfo(staged).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        // The staged catalog is removed, because the expected tree has none.
        QVERIFY(QFile::remove(staged + QStringLiteral("/boot.catalog")));
        const QString difference = IsoFixture::CompareTrees(expected, staged);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Each name must be refused: a parent reference, a name holding either path separator, and the
    // name of an existing sibling folder.
    void renameRefusesBadNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("dots") << "..";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("backslash") << "..\\x";
        QTest::newRow("sibling") << "boot";
    }

    void renameRefusesBadNames()
    {
        QFETCH(QString, typed);
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        TickOnly(page, {"docs"});
        user.AnswerName(typed);
        page.OnRename();
        // A single message reports the refusal; the folder keeps its name both in the tree and in
        // the staged copy.
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY(page.Tree().Find(QStringLiteral("docs")));
        QVERIFY(Stage(page));
        QVERIFY(QFileInfo(page.StagingPath() + "/docs").isDir());
    }

    // The keys people expect press the page's buttons, only while they may.
    void keysPressTheButtons()
    {
        // The window must be active, or the key clicks would not reach the page's shortcuts.
        ScriptedPrompter user;
        CPage4 page;
        page.InitializeUI();
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        // Nothing loaded: Save is off, and so is its key.
        QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);
        // No question was asked, so Ctrl+S did nothing while Save was disabled.
        QVERIFY(user.Questions().isEmpty());

        QVERIFY(Load(page, user, m_image));
        user.ClearLog();
        TickOnly(page, {"docs"});
        user.AnswerName(QStringLiteral("papers"));
        // F2 renames the ticked row with the queued name, and Delete below removes the ticked row.
        QTest::keyClick(&page, Qt::Key_F2);
        QVERIFY(page.Tree().Find(QStringLiteral("papers")));
        TickOnly(page, {"papers"});
        QTest::keyClick(&page, Qt::Key_Delete);
        QVERIFY(!page.Tree().Find(QStringLiteral("papers")));

        // With an empty answer the save dialog returns nothing, so the check is only that Ctrl+S
        // raised that dialog once.
        user.AnswerSaveFile(QString());
        QTest::keyClick(&page, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::SaveFile).size(), 1);
        // Load asks before it drops the changes; no keeps them.
        user.AnswerAsk(false);
        QTest::keyClick(&page, Qt::Key_O, Qt::ControlModifier);
        // After the question is answered no, no file dialog opens, and none of the queued answers
        // is left unused.
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).size(), 1);
        QVERIFY(user.Asked(ScriptedPrompter::Kind::OpenFile).isEmpty());
        QVERIFY(user.UnusedAnswers().isEmpty());
    }

    // With nothing ticked, Delete and Rename each show the same message, and the tree stays as it
    // was.
    void nothingTickedAsksForARow()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        TickOnly(page, {});
        page.OnDelete();
        page.OnRename();
        QCOMPARE(user.Texts(), QStringList(2, "Please select one row in the table list first"));
        QVERIFY(page.Tree().Find(QStringLiteral("docs")));
    }

    // Saves after one delete, then checks the output's system area, boot plan and tree, along with
    // the planted part file.
    void saveKeepsNamesBytesAndVolume()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        TickOnly(page, {"readme.txt"});
        page.OnDelete();
        const QString out = m_env->Scratch() + QStringLiteral("/saved.iso");
        // The planted file lets PartsAsBefore check that the save neither overwrote it nor left
        // its own hidden temporary file beside the output.
        QVERIFY(PlantUsersPart(out));
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains("successfully"),
                 qPrintable(user.Texts().join('\n')));
        QVERIFY(PartsAsBefore(out));

        const QString unpacked = m_env->Scratch() + QStringLiteral("/unpacked");
        // Boot pseudo entries are skipped, but the catalog is unpacked here; it is removed below
        // under the name the boot plan gives.
        QCOMPARE(QProcess::execute("7zz", {"x", "-y", "-bso0", "-o" + unpacked, out, "-x![BOOT]"}),
                 0);
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The loaded image has no system area: the saved one gets none either.
        QCOMPARE(saved.read(32768), QByteArray(32768, '\0'));
        // Reading the boot plan back shows the saved image still boots, with the same volume id
        // and exactly one -b argument.
        const std::optional<BootPlan> plan = BootPlan::ForImage(saved, nullptr);
        QVERIFY(plan.has_value());
        QVERIFY(plan->arguments.contains(QStringLiteral("ORVANE_EDIT")));
        QCOMPARE(plan->arguments.count(QStringLiteral("-b")), 1);
        QVERIFY(QFile::remove(unpacked + QLatin1Char('/') + plan->catalog));
        const QString expected = m_env->Scratch() + QStringLiteral("/expected");
        // cp -a of the source folder into a target that does not exist yet gives a copy named
        // expected.
        QCOMPARE(QProcess::execute("cp", {"-a", m_source, expected}), 0);
        QVERIFY(QFile::remove(expected + "/readme.txt"));
        const QString difference = IsoFixture::CompareTrees(expected, unpacked);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Names, permissions and links of an image with Rock Ridge stay what they
    // were after a save through the page; the change made is the only difference.
    void saveKeepsRockRidge()
    {
        // Builds its own image with mixed-case long names, modes, a relative symlink and a file to
        // delete, so Rock Ridge names and metadata can be checked after a save.
        const QString source = m_env->Scratch() + QStringLiteral("/rr");
        QVERIFY(
            IsoFixture::WriteFile(source + "/Mixed Case Long File Name For Rock Ridge.txt", "a"));
        QVERIFY(IsoFixture::WriteFile(source + "/a-rather-long-lower-case-name.tar.gz", "b"));
        QVERIFY(IsoFixture::WriteFile(source + "/Tools/run.sh", "#!/bin/sh\n"));
        QVERIFY(IsoFixture::WriteFile(source + "/notes.txt", "notes"));
        QVERIFY(IsoFixture::WriteFile(source + "/gone.txt", "gone"));
        // Longer than Joliet's 64 characters, by which 7-Zip lists and unpacks.
        const QString longFolder = QString(66, 'F') + " folder";
        const QString longName = QString(70, 'L') + " long name.txt";
        QVERIFY(IsoFixture::WriteFile(source + '/' + longFolder + '/' + longName, "long"));
        // The modes 0750 and 0444 and the link give isoinfo distinct permission strings to
        // compare, such as -rwxr-x--- for run.sh.
        QCOMPARE(::chmod(QFile::encodeName(source + "/Tools/run.sh").constData(), 0750), 0);
        QCOMPARE(::chmod(QFile::encodeName(source + "/notes.txt").constData(), 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(source + "/Tools").constData(), 0750), 0);
        QCOMPARE(::symlink("Tools/run.sh", QFile::encodeName(source + "/start").constData()), 0);
        const QString image = m_env->Scratch() + QStringLiteral("/rr.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {"-R", "-J", "-V", "RR_EDIT"}, &error),
                 qPrintable(error));
        // The expected listing is the original image's own Rock Ridge listing without gone.txt, so
        // any other change of name, mode or link target shows up as a difference.
        QStringList expected = RockRidgeListing(image);
        QVERIFY(expected.contains("/start -> Tools/run.sh lrwxrwxrwx"));
        QVERIFY(expected.contains("/Tools/run.sh -rwxr-x---"));
        expected.removeIf([](const QString& line) { return line.startsWith("/gone.txt "); });

        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, image));
        TickOnly(page, {"gone.txt"});
        page.OnDelete();
        const QString out = m_env->Scratch() + QStringLiteral("/saved.iso");
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Save ISO file successfully!")});
        // The long nested name, longer than Joliet allows, must still be found in the tree after
        // the save.
        QVERIFY(page.Tree().Find(longFolder + '\\' + longName));

        QProcess isoinfo;
        isoinfo.start(QStringLiteral("isoinfo"), {"-d", "-i", out});
        QVERIFY(isoinfo.waitForFinished(60000));
        const QString described = QString::fromUtf8(isoinfo.readAllStandardOutput());
        // isoinfo -d must report the Rock Ridge signature and the original volume id in the saved
        // image.
        QVERIFY2(described.contains(QStringLiteral("Rock Ridge signatures version 1 found")),
                 qPrintable(described));
        QVERIFY(described.contains(QStringLiteral("Volume id: RR_EDIT")));
        QCOMPARE(RockRidgeListing(out), expected);

        // A link leaves an export as a link, never as what it points at.
        TickOnly(page, {"start"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts().constLast(), QStringLiteral("Export Successfully !"));
        QVERIFY(QFileInfo(dest + "/start").isSymLink());
        // symLinkTarget resolves the relative link against dest, so dest/Tools/run.sh means the
        // link still reads Tools/run.sh.
        QCOMPARE(QFileInfo(dest + "/start").symLinkTarget(), dest + "/Tools/run.sh");
    }

    // Two failing build tools: one that runs and exits non-zero, and a path that cannot be
    // started.
    void failedBuildIsNoSuccess_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("tool fails") << "/bin/false";
        QTest::newRow("tool missing") << "/nonexistent/xorriso";
    }

    void failedBuildIsNoSuccess()
    {
        QFETCH(QString, tool);
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        // The override points the page's xorriso lookup at the failing tool; it is cleared after
        // the save, so later tests use the real tool.
        ToolPaths::SetOverride(ToolPaths::Xorriso, tool);
        const QString out = m_env->Scratch() + QStringLiteral("/failed.iso");
        QFile::remove(out + QStringLiteral(".part"));
        QVERIFY(PlantUsersPart(out));
        QVERIFY(SaveAs(page, user, out));
        ToolPaths::SetOverride(ToolPaths::Xorriso, QString());
        QCOMPARE(user.Texts().size(), 1);
        // There must be one message, and not a success message; no output file may exist, and the
        // planted part file must be as it was.
        QVERIFY2(!user.Texts().constFirst().contains("success", Qt::CaseInsensitive),
                 qPrintable(user.Texts().constFirst()));
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(PartsAsBefore(out));
    }

    // A staged file from a sub-folder and a folder added from disk and then
    // renamed leave under the names the image now gives them.
    void exportCopiesStagedEntries()
    {
        const QString extra = m_env->Scratch() + QStringLiteral("/extra");
        QVERIFY(IsoFixture::WriteFile(extra + QStringLiteral("/pack/inner.txt"), "inner"));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        // The folder is added and renamed before any Stage call, so the export has to stage the
        // image and apply the held tasks before it copies.
        user.AnswerPickFilesAndFolders({extra + QStringLiteral("/pack")});
        page.OnAdd();
        TickOnly(page, {"pack"});
        user.AnswerName(QStringLiteral("renamed"));
        page.OnRename();

        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dest));
        TickOnly(page, {"renamed"});
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts().size(), 1);
        QCOMPARE(user.Texts().constFirst(), QStringLiteral("Export Successfully !"));
        // The exported folder must match the source folder on disk, contents included, under its
        // new name.
        QCOMPARE(IsoFixture::CompareEntries(extra + "/pack", dest + "/renamed"), QString());
    }

    // Opens the boot folder by double-click and exports a file from that level; the file lands in
    // dest without its folder.
    void exportFromSubFolder()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QTableWidget* table = Table(page);
        // Makes the boot row current, which is the row OnListViewDoubleClicked opens.
        const int row = static_cast<int>(RowNames(table).indexOf("boot"));
        table->setCurrentCell(row, 0);
        page.OnListViewDoubleClicked();
        QVERIFY(RowNames(table).contains(QStringLiteral("kernel.bin")));
        TickOnly(page, {"kernel.bin"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Export Successfully !")});
        QCOMPARE(IsoFixture::CompareEntries(m_source + "/boot/kernel.bin", dest + "/kernel.bin"),
                 QString());
    }

    // A folder added from disk while the image still unpacks: the export waits
    // for the unpacking and the copier, then the folder and everything in it
    // land in the chosen folder byte for byte.
    void exportAddedFolder()
    {
        const QString extra = m_env->Scratch() + QStringLiteral("/extra");
        QVERIFY(IsoFixture::WriteFile(extra + QStringLiteral("/pack/top.txt"), "top"));
        QVERIFY(IsoFixture::WriteFile(extra + QStringLiteral("/pack/deep/er/data.bin"),
                                      IsoFixture::RandomBytes(300 * 1024, 5)));
        // The empty folder must be exported too; TreeEntries below lists it as pack/hollow/.
        QVERIFY(QDir().mkpath(extra + QStringLiteral("/pack/hollow")));
        // The override runs slowunpack.sh as xorriso, with the delay read from SLOWUNPACK_DELAY,
        // so the unpacking is still running when the export starts.
        ToolPaths::SetOverride(ToolPaths::Xorriso,
                               QStringLiteral(ORVANE_TEST_DIR "/edit/slowunpack.sh"));
        qputenv("SLOWUNPACK_DELAY", "1");
        ScriptedPrompter user;
        CPage4 page;
        page.InitializeUI();
        page.show();
        user.AnswerOpenFile(m_image);
        QVERIFY(TestClicks::Click(Button(page, "loadiso")));
        // Only the listing is awaited: the load alone starts no unpacking, so IsUnpacking is false
        // here.
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs));
        QVERIFY(!page.IsUnpacking());
        user.AnswerPickFilesAndFolders({extra + QStringLiteral("/pack")});
        page.OnAdd();
        TickOnly(page, {"pack"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dest));
        user.AnswerOpenDirectory(dest);
        // What the progress dialog says while the export waits.
        QStringList said;
        // A zero-interval timer samples the progress label on each pass of the event loop, and
        // logs each change of text while the dialog is visible.
        QTimer watch;
        connect(&watch, &QTimer::timeout, &page, [&page, &said]() {
            const QString text = page.Progress().findChild<QLabel*>("label")->text();
            if (page.Progress().isVisible() && (said.isEmpty() || said.constLast() != text))
                said << text;
        });
        watch.start(0);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        watch.stop();
        ToolPaths::SetOverride(ToolPaths::Xorriso, QString());
        QVERIFY(!page.IsUnpacking());
        // The first text shown is the unpacking text, so the export waited for the image before
        // copying.
        QCOMPARE(said.value(0), QStringLiteral("Extracting iso..."));
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Export Successfully !")});
        // TreeEntries lists folders with a trailing slash, sorted, so the empty folder and each
        // level of nesting appear.
        QCOMPARE(IsoFixture::TreeEntries(dest),
                 QStringList({"pack/", "pack/deep/", "pack/deep/er/", "pack/deep/er/data.bin",
                              "pack/hollow/", "pack/top.txt"}));
        QCOMPARE(IsoFixture::CompareEntries(extra + "/pack", dest + "/pack"), QString());
    }

    // Stop while the copier copies the export: no message, the entries queued
    // behind are dropped, and the next export works.
    void stopDuringExportCopy()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QVERIFY(Stage(page));
        // The staged -dash.txt (the first row) becomes a pipe: its export copy
        // lasts until the test ends it.
        const QString staged = page.StagingPath() + QStringLiteral("/-dash.txt");
        // The FIFO is opened read-write, so a writer is always present and the copier's read
        // blocks instead of seeing end of file; closing the pipe later ends that read.
        QVERIFY(QFile::remove(staged));
        QCOMPARE(::mkfifo(QFile::encodeName(staged).constData(), 0600), 0);
        const int pipe = ::open(QFile::encodeName(staged).constData(), O_RDWR);
        QVERIFY(pipe >= 0);
        // my notes.txt is ticked with -dash.txt, so its copy is queued behind the blocked one.
        TickOnly(page, {"-dash.txt", "my notes.txt"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dest));
        user.AnswerOpenDirectory(dest);
        // The user presses Stop once the copier is inside the export's copy.
        QTimer stop;
        // Stop is pressed once the destination file exists, meaning the copier has created it and
        // is blocked reading the pipe.
        connect(&stop, &QTimer::timeout, &page, [&page, &stop, &dest]() {
            if (page.Progress().isVisible() && QFileInfo::exists(dest + "/-dash.txt")) {
                stop.stop();
                emit page.Progress().SigCancel();
            }
        });
        stop.start(0);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        // The timer stopped itself, which shows Stop was pressed during the copy.
        QVERIFY(!stop.isActive());
        QVERIFY2(user.Texts().isEmpty(), qPrintable(user.Texts().join('\n')));
        QVERIFY(!page.Progress().isVisible());
        QVERIFY(!page.IsSaving());

        ::close(pipe);
        // After the pipe is closed, a delete task on a marker file shows the copier has moved on,
        // and the queued my notes.txt must not have been copied.
        const QString marker = m_env->Scratch() + QStringLiteral("/marker");
        QVERIFY(IsoFixture::WriteFile(marker, "m"));
        page.Copier().AddTask(marker, QString(), CopyTask::Delete);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(marker), kWaitMs);
        QVERIFY(!QFileInfo::exists(dest + "/my notes.txt"));

        // A second export of the file that was dropped completes normally.
        TickOnly(page, {"my notes.txt"});
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Export Successfully !")});
        QCOMPARE(IsoFixture::CompareEntries(m_source + "/my notes.txt", dest + "/my notes.txt"),
                 QString());
    }

    // Stop is pressed while the export still waits for the copier, before any of its own copying
    // starts.
    void stopDuringExportWaitEndsQuietly()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        // A large file added from disk keeps the copier busy while Stop comes.
        const QString big = m_env->Scratch() + QStringLiteral("/big.bin");
        {
            QFile file(big);
            // resize sets the size to 512 << 20 = 536870912 bytes without writing data, so adding
            // the file keeps the copier busy for a while.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(512) << 20));
        }
        user.AnswerPickFilesAndFolders({big});
        page.OnAdd();
        TickOnly(page, {"big.bin"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dest));
        user.AnswerOpenDirectory(dest);
        // The user presses Stop once the progress dialog shows the wait.
        QTimer stop;
        // Stop is pressed as soon as the progress dialog shows, while the export waits for the
        // copier.
        connect(&stop, &QTimer::timeout, &page, [&page, &stop]() {
            if (page.Progress().isVisible()) {
                stop.stop();
                emit page.Progress().SigCancel();
            }
        });
        stop.start(0);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        // Cancelling the wait shows no message, hides the dialog and starts no save.
        QVERIFY2(user.Texts().isEmpty(), qPrintable(user.Texts().join('\n')));
        QVERIFY(!page.Progress().isVisible());
        QVERIFY(!page.IsSaving());
    }

    // Changes made before and while the image unpacks are held, then applied
    // over the unpacked tree; a second load meanwhile is refused.
    void changesDuringUnpackingAreHeld()
    {
        ToolPaths::SetOverride(ToolPaths::Xorriso,
                               QStringLiteral(ORVANE_TEST_DIR "/edit/slowunpack.sh"));
        qputenv("SLOWUNPACK_DELAY", "2");
        ScriptedPrompter user;
        CPage4 page;
        page.InitializeUI();
        page.show();
        user.AnswerOpenFile(m_image);
        QVERIFY(TestClicks::Click(Button(page, "loadiso")));
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs));
        QVERIFY(!page.IsUnpacking());
        QTableWidget* table = Table(page);
        // Three changes are made before staging: a delete, a rename, and a new folder inside the
        // renamed one, giving the three held tasks counted below.
        TickOnly(page, {"readme.txt"});
        page.OnDelete();
        TickOnly(page, {"docs"});
        user.AnswerName(QStringLiteral("papers"));
        page.OnRename();
        // The new folder inside the renamed one: its path follows the rename.
        ItemViews::SetAllChecked(table, false);
        // Opening papers makes it the current folder, so the new folder goes inside it under its
        // new name.
        table->setCurrentCell(static_cast<int>(RowNames(table).indexOf("papers")), 0);
        page.OnListViewDoubleClicked();
        user.AnswerName(QStringLiteral("fresh"));
        page.OnNew();
        QCOMPARE(page.HeldTaskCount(), 3);
        // Staging starts, and an add made while the unpacking runs is held too, so the count rises
        // to 4.
        page.StageImage();
        QVERIFY(page.IsUnpacking());
        user.AnswerPickFilesAndFolders({m_source + QStringLiteral("/readme.txt")});
        page.OnAdd();
        QCOMPARE(page.HeldTaskCount(), 4);

        // A load during the unpacking gives one message and leaves the unpacking running.
        page.OnLoadISO();
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY(page.IsUnpacking());

        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsUnpacking(); }, kWaitMs));
        ToolPaths::SetOverride(ToolPaths::Xorriso, QString());
        // Once the unpacking ends, no task is held any more. The staged tree then shows each
        // change: c.txt under papers, readme.txt gone from the root, fresh and the added
        // readme.txt inside papers.
        QCOMPARE(page.HeldTaskCount(), 0);
        const QString staged = page.StagingPath();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(staged + "/papers/a b/c.txt").isFile(), kWaitMs);
        QTRY_VERIFY(!QFileInfo::exists(staged + "/readme.txt"));
        QTRY_VERIFY(QFileInfo(staged + "/papers/fresh").isDir());
        QTRY_VERIFY(QFileInfo(staged + "/papers/readme.txt").isFile());
        QVERIFY(!QFileInfo::exists(staged + "/docs"));
    }

    // A load while the copier still executes a long task of the image before
    // comes back at once: the window stays usable, changes made meanwhile are
    // held, and the unpacking begins when the copier is free.
    void loadDoesNotWaitForTheCopier()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QVERIFY(Stage(page));
        // The gate holds the copier in a task until Release, so the copier stays busy through the
        // second load.
        CopierGate gate(m_env->Scratch());
        QVERIFY(gate.Hold(page.Copier()));

        user.AnswerOpenFile(m_image);
        QElapsedTimer clicked;
        clicked.start();
        QVERIFY(TestClicks::Click(Button(page, "loadiso")));
        // Generous: before, the window froze until the task ended or a minute went by.
        QVERIFY2(clicked.elapsed() < 20000, "the load waited for the copier's task");
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsListing(), kWaitMs);
        // Staging the new image starts at once and reports unpacking although the copier is held.
        // The page stays usable, with Add enabled and no override cursor.
        page.StageImage();
        QVERIFY(page.IsUnpacking());
        QVERIFY(Button(page, "add")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());

        // A delete made now is held, and a further load is refused with one message.
        TickOnly(page, {"readme.txt"});
        page.OnDelete();
        QCOMPARE(page.HeldTaskCount(), 1);
        page.OnLoadISO();
        QCOMPARE(user.Texts().size(), 1);

        // Releasing the gate lets the unpacking run and the held delete apply; the staged tree
        // must then be the source without readme.txt.
        gate.Release();
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsUnpacking(); }, kWaitMs));
        QCOMPARE(page.HeldTaskCount(), 0);
        const QString staged = page.StagingPath();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(staged + "/readme.txt"), kWaitMs);
        const QString expected = m_env->Scratch() + QStringLiteral("/expected");
        QCOMPARE(QProcess::execute("cp", {"-a", m_source, expected}), 0);
        QVERIFY(QFile::remove(expected + "/readme.txt"));
        QVERIFY(QFile::remove(staged + QStringLiteral("/boot.catalog")));
        QCOMPARE(IsoFixture::CompareTrees(expected, staged), QString());
    }

    // Nothing of the image before, its folders and failed changes included,
    // stays: the save would take it into the new image or refuse.
    void secondLoadStagesOnlyTheNewImage()
    {
        const QString other = m_env->Scratch() + QStringLiteral("/other");
        QVERIFY(IsoFixture::WriteFile(other + QStringLiteral("/only/file.txt"), "only"));
        const QString otherImage = m_env->Scratch() + QStringLiteral("/other.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(other, otherImage, {"-R", "-J"}, &error), qPrintable(error));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QVERIFY(Stage(page));
        // A change to the image before that failed.
        page.Copier().AddTask(m_env->Scratch() + "/vanished", page.StagingPath() + "/x",
                              CopyTask::Copy);
        QTRY_VERIFY_WITH_TIMEOUT(page.Copier().HasFailures(), kWaitMs);
        QVERIFY(Load(page, user, otherImage));
        QVERIFY(Stage(page));
        // No message reports the old failure, and the staging folder holds only the new image's
        // tree.
        QVERIFY2(user.Texts().isEmpty(), qPrintable(user.Texts().join('\n')));
        QCOMPARE(IsoFixture::CompareTrees(other, page.StagingPath()), QString());
        QCOMPARE(RowNames(Table(page)), QStringList{QStringLiteral("only")});
        // Its failure does not stand in the way of saving the new one.
        QVERIFY(SaveAs(page, user, m_env->Scratch() + "/other-saved.iso"));
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Save ISO file successfully!")});
    }

    // Load with unsaved changes asks first, as Back does; "no" keeps the
    // image and its changes.
    void loadAsksBeforeDroppingChanges()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        // The delete is made on the session directly; DeleteAt returns an empty string here, and
        // the session then has unsaved changes.
        QCOMPARE(page.Session().DeleteAt(QStringLiteral("/readme.txt")), QString());
        QVERIFY(page.Session().HasUnsavedChanges());
        // The number of file dialogs before the load, so the check below can show none opened
        // after the no.
        const int dialogs = user.Asked(ScriptedPrompter::Kind::OpenFile).size();
        user.AnswerAsk(false);
        page.OnLoadISO();
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).size(), 1);
        // The question names the loaded image's file name.
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).first().text,
                 QStringLiteral("The changes to %1 are not saved. Load another image and lose "
                                "them?")
                     .arg(QFileInfo(m_image).fileName()));
        QCOMPARE(user.Asked(ScriptedPrompter::Kind::OpenFile).size(), dialogs);
        QVERIFY(page.Session().HasUnsavedChanges());
        QCOMPARE(page.Session().ImagePath(), m_image);
    }

    // A change that failed (here an added file gone before the copier got to
    // it) is told by the export after it, and the save, which adds the file
    // from disk too, fails with xorriso's reason.
    void failedChangeOutlivesAnExport()
    {
        const QString gone = m_env->Scratch() + QStringLiteral("/gone.txt");
        QVERIFY(IsoFixture::WriteFile(gone, "gone"));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        QVERIFY(Stage(page));
        {
            // With the copier held, the add is queued and its source file removed before the
            // release, so the copy fails.
            CopierGate gate(m_env->Scratch());
            QVERIFY(gate.Hold(page.Copier()));
            user.AnswerPickFilesAndFolders({gone});
            page.OnAdd();
            QVERIFY(QFile::remove(gone));
            gate.Release();
            QTRY_VERIFY_WITH_TIMEOUT(page.Copier().HasFailures(), kWaitMs);
        }
        TickOnly(page, {"readme.txt"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        ExportInto(page, user, dest);
        // The export shows one message mentioning the failure, and still copies the ticked file
        // from the staged tree.
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains(QStringLiteral("failed")),
                 qPrintable(user.Texts().constFirst()));
        // The export goes on with what is staged.
        QCOMPARE(IsoFixture::CompareEntries(m_source + "/readme.txt", dest + "/readme.txt"),
                 QString());

        const QString out = m_env->Scratch() + QStringLiteral("/saved.iso");
        QVERIFY(SaveAs(page, user, out));
        // The save's message comes second and starts with the failure text, and no output file
        // remains.
        QCOMPARE(user.Texts().size(), 2);
        QVERIFY2(user.Texts().constLast().startsWith(QStringLiteral("Saving the ISO file failed")),
                 qPrintable(user.Texts().constLast()));
        QVERIFY(!QFileInfo::exists(out));
    }

    // A folder whose Rock Ridge name holds "\", the item separator, as in
    // "..\..\tmp\...": it cannot be a row, so the load names it; the export's
    // unpacking keeps it inside the staging folder under its own name, and
    // the save keeps it untouched.
    void separatorNameStaysInStaging()
    {
        // The process id keeps the path outside the staging folder distinct between test runs.
        const QString tail =
            QStringLiteral("orvane-climb-%1-").arg(QCoreApplication::applicationPid()) +
            QString(60, 'x');
        const QString outside = QStringLiteral("/tmp/") + tail;
        QVERIFY(!QFileInfo::exists(outside));
        const QString source = m_env->Scratch() + QStringLiteral("/climb");
        // The folder name is seven "..\" pieces, then "tmp\" and the tail. On POSIX a backslash is
        // an ordinary character, so on disk this is one path component.
        const QString climb = QString("..\\").repeated(7) + "tmp\\" + tail;
        QVERIFY(IsoFixture::WriteFile(source + '/' + climb + "/inner.txt", "in"));
        QVERIFY(IsoFixture::WriteFile(source + QStringLiteral("/plain.txt"), "plain"));
        const QString image = m_env->Scratch() + QStringLiteral("/climb.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {"-R", "-J"}, &error), qPrintable(error));
        const QString file = m_env->Scratch() + QStringLiteral("/added.txt");
        QVERIFY(IsoFixture::WriteFile(file, "added"));

        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, image));
        // The load reports the hidden entry by its full name, and shows no row for it.
        QCOMPARE(user.Texts(),
                 QStringList{"These entries hold a backslash in their names and are not shown: "
                             "\"" +
                             climb +
                             "\". They cannot be changed here; the save keeps "
                             "them as they are, and deleting the folder that holds them removes "
                             "them with it."});
        user.ClearLog();
        QTableWidget* table = Table(page);
        QCOMPARE(RowNames(table), QStringList{"plain.txt"});
        // A new folder and an added file are made at the root while the hidden folder is present.
        user.AnswerName(QStringLiteral("made"));
        page.OnNew();
        user.AnswerPickFilesAndFolders({file});
        page.OnAdd();
        TickOnly(page, {"plain.txt"});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts(), QStringList{QStringLiteral("Export Successfully !")});
        // The new folder must be staged, and the odd folder must stay inside the staging folder
        // under its own name.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(page.StagingPath() + "/made").isDir(), kWaitMs);
        QVERIFY(QFileInfo(page.StagingPath() + '/' + climb + "/inner.txt").isFile());
        // Only the ticked file is exported.
        QCOMPARE(IsoFixture::TreeEntries(dest), QStringList{QStringLiteral("plain.txt")});
        const QString out = m_env->Scratch() + QStringLiteral("/climb-out.iso");
        user.ClearLog();
        user.AnswerSaveFile(out);
        page.OnSave();
        QVERIFY(QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Iso9660Reader joins path parts with "/", so the odd folder appears as one component
        // holding its backslashes, alongside the new folder and the added file.
        const std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(saved);
        QVERIFY(volume);
        QStringList paths;
        for (const Iso9660Reader::Entry& entry : volume->entries)
            paths << entry.path;
        paths.sort();
        QCOMPARE(paths,
                 (QStringList{climb, climb + "/inner.txt", "added.txt", "made", "plain.txt"}));
        // Existence is read before the removal, so a folder made outside is cleaned up even when
        // the check then fails.
        const bool escaped = QFileInfo::exists(outside);
        QDir(outside).removeRecursively();
        QVERIFY(!escaped);
    }

    // A folder whose item path could lead outside the staging folder takes
    // no new folder and no added file, and its export is refused by name.
    void unusableFolderTakesNoChanges()
    {
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, m_image));
        Item bad;
        bad.path = QStringLiteral("..\\up");
        bad.isDir = true;
        QVERIFY(page.Tree().Insert(bad));
        page.OnSearch();
        QTableWidget* table = Table(page);
        TickOnly(page, {".."});
        const QString dest = m_env->Scratch() + QStringLiteral("/dest");
        // The export refuses that row, naming it in its single message.
        ExportInto(page, user, dest);
        QCOMPARE(user.Texts().size(), 1);
        QVERIFY2(user.Texts().constFirst().contains(QStringLiteral("not exported: ..")),
                 qPrintable(user.Texts().constFirst()));
        // Opening the ".." row makes its item, whose path is "..", the current folder.
        ItemViews::SetAllChecked(table, false);
        table->setCurrentCell(static_cast<int>(RowNames(table).indexOf("..")), 0);
        page.OnListViewDoubleClicked();
        QCOMPARE(page.CurrentItem()->path, QStringLiteral(".."));
        // Refused before asking for a name or for what to add.
        user.AnswerName(QStringLiteral("made"));
        user.AnswerPickFilesAndFolders({m_source + QStringLiteral("/readme.txt")});
        page.OnNew();
        page.OnAdd();
        // Both queued answers stay unused. Two more messages appear, three in all, the last
        // refusing additions, and the item keeps its single child.
        QCOMPARE(user.UnusedAnswers().size(), 2);
        QCOMPARE(user.Texts().size(), 3);
        QVERIFY(user.Texts().constLast().startsWith(QStringLiteral("Nothing can be added")));
        QCOMPARE(page.CurrentItem()->children.size(), 1);
    }

    // The image's trees are read with the event loop running (7-Zip lists
    // meanwhile); a page closed then ends its listing and unpacks nothing.
    void closedWhileTheTreesAreReadStartsNothing()
    {
        // Five thousand files make the listing long enough for a zero-delay timer to fire while it
        // runs.
        const QString source = m_env->Scratch() + QStringLiteral("/many");
        QVERIFY(QDir().mkpath(source + QStringLiteral("/d")));
        for (int i = 0; i < 5000; ++i)
            QVERIFY(IsoFixture::WriteFile(source + QStringLiteral("/d/f%1.txt").arg(i), "x"));
        const QString image = m_env->Scratch() + QStringLiteral("/many.iso");
        QString error;
        QVERIFY2(IsoFixture::MakeImage(source, image, {"-R", "-J"}, &error), qPrintable(error));

        ScriptedPrompter user;
        CPage4 page;
        page.InitializeUI();
        page.show();
        // Each flag starts at the value that fails its check, so a timer that never fired cannot
        // pass.
        bool ranDuringLoad = false;
        bool startedEarly = true;
        bool loadOffered = true;
        bool closed = false;
        // The single shot runs on the first pass of the event loop after the click, inside the
        // load when the load keeps the loop running; it records the page's state, then closes the
        // page.
        QTimer::singleShot(0, &page, [&]() {
            ranDuringLoad = page.IsListing();
            startedEarly = page.IsUnpacking();
            loadOffered = Button(page, "loadiso")->isEnabled() || Button(page, "back")->isEnabled();
            page.close();
            closed = true;
        });
        user.AnswerOpenFile(image);
        QVERIFY(TestClicks::Click(Button(page, "loadiso")));
        // The wait needs both the close and the end of the listing.
        QTRY_VERIFY_WITH_TIMEOUT(closed && !page.IsListing(), kWaitMs);

        QVERIFY2(ranDuringLoad, "the event loop did not run while the image was read");
        // No unpacking was started, both load and back were disabled during the load, and no
        // message or cursor was left behind.
        QVERIFY(!startedEarly);
        QVERIFY(!loadOffered);
        QVERIFY(!page.isVisible());
        QVERIFY(!page.IsListing());
        QVERIFY(!page.IsUnpacking());
        QCOMPARE(user.Texts(), QStringList());
        QVERIFY(!QApplication::overrideCursor());
    }

    void notAnImageIsReported()
    {
        const QString bogus = m_env->Scratch() + QStringLiteral("/bogus.iso");
        // A file of 70000 'x' bytes is not an ISO 9660 image.
        QVERIFY(IsoFixture::WriteFile(bogus, QByteArray(70000, 'x')));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Open(page, user, bogus));
        // Open returns once listing and unpacking end; the report may come later, so this check
        // retries.
        QTRY_VERIFY(!user.Texts().isEmpty());
        for (const QString& text : user.Texts())
            QVERIFY2(!text.contains(QStringLiteral("success"), Qt::CaseInsensitive),
                     qPrintable(text));
        QCOMPARE(Table(page)->rowCount(), 0);
        // The table stays empty, and load stays enabled for another try.
        QVERIFY(Button(page, "loadiso")->isEnabled());
    }
};

// Builds a QApplication and runs the private slots of TestPage4 in declaration order, each between
// init and cleanup.
QTEST_MAIN(TestPage4)
#include "tst_page4.moc"
