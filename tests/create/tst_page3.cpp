/*
 * Drives CPage3 through ScriptedPrompter answers and simulated clicks, and checks both the list
 * the page shows and the images genisoimage builds from it. init gives each test a fresh TestEnv
 * with src and out folders under its scratch area and clears the fake tool's variables; cleanup
 * drops the environment. Helpers find rows by their backslash-joined virtual path and press rows
 * or the empty area below them. Create folds the save answer, the create click and the wait for
 * sigcreateended into one boolean. Built images are read back with IsoContents and compared
 * against trees computed from the source folders. Failure paths check which messages appeared and
 * that the output folder holds nothing left over.
 */
#include "IsoContents.h"
#include "ScopedMount.h"
#include "pages/create/CPage3.h"
#include "pages/create/CollectionView.h"
#include "runtime/files/Paths.h"
#include "runtime/files/TextFormat.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyTreeWidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// Upper bound in ms for one build in Create. A build that has not ended by then counts as failed.
constexpr int kBuildMs = 120000;
const QString kSuccess = QStringLiteral("Create ISO successfully!");

// Script used in place of genisoimage through ToolPaths::SetOverride. Tests choose its behaviour
// with FAKE_MKISOFS_MODE, which init clears.
QString FakeMkisofs()
{
    return QStringLiteral(ORVANE_TEST_DIR "/create/fake_mkisofs.sh");
}

// Bytes that differ from file to file and from position to position.
QByteArray Content(const QString& name, qint64 size)
{
    QByteArray bytes(size, '\0');
    const uint seed = qHash(name);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((seed >> (i % 24)) + i * 31);
    return bytes;
}

bool WriteFile(const QString& path, qint64 size)
{
    // Creates missing parent folders, so callers can name nested paths such as Nested/Sub
    // Folder/deeper/d.txt directly.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = Content(QFileInfo(path).fileName(), size);
    // True only if the file opened and every byte was written. A size of 0 writes nothing and
    // still succeeds, as write returns 0.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones included: a build leaves nothing else behind.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestPage3 : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and reset by cleanup, so each test has its own scratch area.
    std::unique_ptr<TestEnv> m_env;
    // Source root. It is not created up front: WriteFile makes the folders it needs.
    QString m_src;
    // Output folder, created in init. Tests check it with Entries for leftovers.
    QString m_out;

    static CImageButton* Button(CPage3& page, const char* name)
    {
        return page.findChild<CImageButton*>(QLatin1String(name));
    }
    static CMyTreeWidget* List(CPage3& page) { return page.findChild<CMyTreeWidget*>("list"); }

    // Waits for exposure because the clicks aim at item rectangles, which need a shown, laid-out
    // viewport. A failed wait only warns and the page is still returned.
    static std::unique_ptr<CPage3> MakePage()
    {
        auto page = std::make_unique<CPage3>();
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            qWarning("page not exposed");
        return page;
    }

    // Walks every row depth-first and returns the first one whose virtual path matches. Returns
    // nullptr when none does.
    static QTreeWidgetItem* Row(CPage3& page, const QString& virtualPath)
    {
        for (QTreeWidgetItemIterator it(List(page)); *it; ++it) {
            if (CollectionView::VirtualPath(*it) == virtualPath)
                return *it;
        }
        return nullptr;
    }

    // Iterator order puts each parent before its children. Tests compare this order directly.
    static QStringList RowPaths(CPage3& page)
    {
        QStringList paths;
        for (QTreeWidgetItemIterator it(List(page)); *it; ++it)
            paths << CollectionView::VirtualPath(*it);
        return paths;
    }

    // A press on the row, as the user selects it.
    static bool Select(CPage3& page, const QString& virtualPath)
    {
        QTreeWidgetItem* row = Row(page, virtualPath);
        if (!row)
            return false;
        CMyTreeWidget* list = List(page);
        // Scrolls first so the row's rectangle lies inside the viewport and the click lands on it.
        list->scrollToItem(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(row).center());
        // True only if exactly this row ended up selected.
        return list->selectedItems() == QList<QTreeWidgetItem*>{row};
    }

    // A press on the empty area below the rows.
    static void PressEmptyArea(CPage3& page)
    {
        CMyTreeWidget* list = List(page);
        // Three pixels above the viewport's bottom edge, which lies below the last row only while
        // the rows do not fill the view.
        const QPoint below(10, list->viewport()->height() - 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    }

    static CImageButton* StopButton(CPage3& page)
    {
        // Takes the first visible, enabled button on the progress widget as the stop button.
        // Returns nullptr when none is shown.
        for (CImageButton* button : page.Progress().findChildren<CImageButton*>()) {
            if (button->isVisible() && button->isEnabled())
                return button;
        }
        return nullptr;
    }

    static QString ProgressText(CPage3& page)
    {
        // Uses the progress widget's first QLabel, and returns empty text when it has none.
        QLabel* label = page.Progress().findChild<QLabel*>();
        return label ? label->text() : QString();
    }

    // Presses "create" with output as the save dialog's answer and waits until
    // the sequence has ended; true when it ended with an image, false also
    // when it was refused before it began.
    static bool Create(CPage3& page, ScriptedPrompter& user, const QString& output)
    {
        // A null output queues no save answer.
        if (!output.isNull())
            user.AnswerSaveFile(output);
        QSignalSpy ended(&page, &CPage3::sigcreateended);
        if (!TestClicks::Click(Button(page, "create")))
            return false;
        // Refused before the sequence began.
        if (ended.isEmpty() && page.CurrentState() == CPage3::Idle)
            return false;
        // Otherwise waits up to kBuildMs for the signal. A timeout counts as false, like a failed
        // build.
        if (!QTest::qWaitFor([&ended]() { return ended.count() > 0; }, kBuildMs))
            return false;
        // The first argument of the first emission tells whether an image was made.
        return ended.first().first().toBool();
    }

    // The standard sources: files for the root, a folder for the root and a
    // nested folder for inside it.
    void WriteSources()
    {
        QVERIFY(WriteFile(m_src + "/a.txt", 1000));
        QVERIFY(WriteFile(m_src + "/A long file name with spaces.document.txt", 5000));
        QVERIFY(WriteFile(m_src + "/ünïcode.txt", 300));
        QVERIFY(WriteFile(m_src + "/empty.dat", 0));
        QVERIFY(WriteFile(m_src + "/gone.txt", 10));
        QVERIFY(WriteFile(m_src + "/Top/top.txt", 2000));
        QVERIFY(WriteFile(m_src + "/Top/.hidden", 10));
        QVERIFY(WriteFile(m_src + "/Nested/n1.bin", 70000));
        QVERIFY(WriteFile(m_src + "/Nested/Sub Folder/s.txt", 50));
        QVERIFY(WriteFile(m_src + "/Nested/Sub Folder/deeper/d.txt", 123));
        // An empty folder inside Nested. The image must list whatever DiskTree lists for it.
        QVERIFY(QDir().mkpath(m_src + "/Nested/Zeta"));
    }

    QStringList RootFiles() const
    {
        // gone.txt is added along with the rest and removed again in Collect.
        return {m_src + "/a.txt", m_src + "/A long file name with spaces.document.txt",
                m_src + "/ünïcode.txt", m_src + "/empty.dat", m_src + "/gone.txt"};
    }

    // What the image must hold once gone.txt was removed again.
    QStringList ExpectedTree() const
    {
        // Lines read "F <path> <size>" or "D <path>", the form IsoContents::ImageTree returns.
        QStringList tree;
        for (const QString& name :
             {QStringLiteral("a.txt"), QStringLiteral("A long file name with spaces.document.txt"),
              QStringLiteral("ünïcode.txt"), QStringLiteral("empty.dat")})
            tree << QStringLiteral("F %1 %2").arg(name).arg(QFileInfo(m_src + "/" + name).size());
        tree << QStringLiteral("D Top");
        for (const QString& line : IsoContents::DiskTree(m_src + "/Top"))
            tree << line.left(2) + "Top/" + line.mid(2);
        tree << QStringLiteral("D Top/Nested");
        // Nested lands inside Top because Collect adds it while Top is selected.
        for (const QString& line : IsoContents::DiskTree(m_src + "/Nested"))
            tree << line.left(2) + "Top/Nested/" + line.mid(2);
        // Sorted so it can equal the image listing line for line.
        tree.sort();
        return tree;
    }

    QString SourceOf(const QString& imagePath) const
    {
        // "Top/Nested/" is 11 characters, so "Top/Nested/n1.bin" maps to m_src/Nested/n1.bin.
        // Every other path, such as Top/top.txt, lies under m_src as it is.
        if (imagePath.startsWith("Top/Nested/"))
            return m_src + "/Nested/" + imagePath.mid(11);
        return m_src + "/" + imagePath;
    }

    // Adds the standard sources: the root files, Top into the root and Nested
    // into Top, and removes gone.txt again.
    void Collect(CPage3& page, ScriptedPrompter& user)
    {
        user.AnswerOpenFiles(RootFiles());
        QVERIFY(TestClicks::Click(Button(page, "addfile")));
        user.AnswerPickFolders({m_src + "/Top"});
        QVERIFY(TestClicks::Click(Button(page, "adddir")));
        QVERIFY(Select(page, "Top"));
        // The trailing slash checks that the added folder is still called Nested.
        user.AnswerPickFolders({m_src + "/Nested/"});
        QVERIFY(TestClicks::Click(Button(page, "adddir")));

        // Virtual paths use backslashes; image paths use forward slashes.
        QTreeWidgetItem* nested = Row(page, "Top\\Nested");
        QVERIFY(nested);
        QCOMPARE(nested->parent(), Row(page, "Top"));
        // A row's path column holds its parent's virtual path.
        QCOMPARE(nested->text(CollectionView::PathColumn), QString("Top"));
        QCOMPARE(nested->text(CollectionView::TypeColumn), QString("Folder"));
        QTreeWidgetItem* deeper = Row(page, "Top\\Nested\\Sub Folder\\deeper\\d.txt");
        QVERIFY(deeper);
        QCOMPARE(deeper->text(CollectionView::NameColumn), QString("d.txt"));
        QCOMPARE(deeper->text(CollectionView::PathColumn),
                 QString("Top\\Nested\\Sub Folder\\deeper"));
        QCOMPARE(deeper->text(CollectionView::SizeColumn), QString("123 B"));

        QVERIFY(Select(page, "gone.txt"));
        QVERIFY(TestClicks::Click(Button(page, "remove")));
        QVERIFY(!Row(page, "gone.txt"));
        QVERIFY(!page.Collection().Find("gone.txt"));
        // Clears the selection, so later adds do not go into a selected row.
        PressEmptyArea(page);
        QVERIFY(List(page)->selectedItems().isEmpty());

        qint64 total = 0;
        // Sums the last field of each F line, so the expected total follows the sources actually
        // written.
        for (const QString& line : ExpectedTree()) {
            if (line.startsWith("F "))
                total += line.section(' ', -1).toLongLong();
        }
        QCOMPARE(page.findChild<QLabel*>("totalsize")->text(),
                 "Total Size: " + Util::SizeText(total));
    }

private slots:
    void initTestCase()
    {
        // Fails the run at its start when any of these tools is not on PATH, rather than failing
        // each test on its own.
        for (const char* tool : {"7zz", "genisoimage", "isoinfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_src = m_env->Scratch() + "/src";
        m_out = m_env->Scratch() + "/out";
        QVERIFY(QDir().mkpath(m_out));
        // Clears variables a previous test set for the fake script, so they do not leak into this
        // one.
        qunsetenv("FAKE_MKISOFS_MODE");
        qunsetenv("FAKE_MKISOFS_RECORD");
    }

    void cleanup() { m_env.reset(); }

    void buildsEachImageType_data();
    void buildsEachImageType();
    void pageAtStart();
    void emptyCollectionAsksNothing();
    void cancelledSaveDialogDoesNothing();
    void duplicatesAndFileTargets();
    void sourceRemovedBeforeTheBuild();
    void smallDataFolderIsEnough();
    void readOnlyOutputFolder();
    void fullOutputFolder_data();
    void fullOutputFolder();
    void missingGenisoimage();
    void failingToolKeepsTheOldFile();
    void stopDuringBuild();
    void pagesHaveTheirOwnStaging();
    void largeFolderAddsWhileTheWindowRuns();
};

void TestPage3::buildsEachImageType_data()
{
    QTest::addColumn<QString>("radio");
    // The image type name as IsoContents reports it.
    QTest::addColumn<QString>("archiveType");
    QTest::addColumn<bool>("joliet");
    QTest::newRow("ISO9660 Jolet") << "jolet"
                                   << "Iso" << true;
    // "-joliet-long" with every type: a Joliet tree for this one too.
    QTest::newRow("ISO9660") << "iso9600"
                             << "Iso" << true;
    QTest::newRow("UDF ISO") << "udf"
                             << "Udf" << true;
}

void TestPage3::buildsEachImageType()
{
    QFETCH(QString, radio);
    QFETCH(QString, archiveType);
    QFETCH(bool, joliet);
    WriteSources();
    ScriptedPrompter user;
    auto page = MakePage();
    Collect(*page, user);
    // A failed QVERIFY inside Collect only returns from Collect, so the test checks here and
    // stops.
    if (QTest::currentTestFailed())
        return;
    page->findChild<QRadioButton*>(radio)->click();

    const QString image = m_out + "/new image.iso";
    QVERIFY(Create(*page, user, image));
    // Exactly one message, the success text.
    QCOMPARE(user.Texts(), QStringList{kSuccess});
    // The first folder message shown refers to the output's folder.
    QCOMPARE(user.Asked(ScriptedPrompter::Kind::FolderMessage).first().folder, m_out);
    QCOMPARE(page->OutputPath(), image);
    // The image is the only entry, hidden ones included, so nothing of the build remains beside
    // it.
    QCOMPARE(Entries(m_out), QStringList{"new image.iso"});
    QCOMPARE(page->CurrentState(), CPage3::Idle);

    QString type;
    QString error;
    const QStringList listed = IsoContents::ImageTree(image, &type, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(type, archiveType);
    QCOMPARE(listed, ExpectedTree());
    QCOMPARE(IsoContents::HasJoliet(image), joliet);

    const QString unpacked = m_env->Scratch() + "/unpacked";
    // Extracts the image so each file can be compared byte for byte with its source. Content's
    // per-name bytes catch swapped files.
    QVERIFY2(IsoContents::Extract(image, unpacked, &error), qPrintable(error));
    for (const QString& line : listed) {
        if (!line.startsWith("F "))
            continue;
        // Drops the "F " tag and the trailing size. section keeps spaces inside names, so "F A
        // long file name with spaces.document.txt 5000" yields the whole name.
        const QString path = line.mid(2).section(' ', 0, -2);
        QFile source(SourceOf(path));
        QFile copy(unpacked + "/" + path);
        QVERIFY(source.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
        QVERIFY2(source.readAll() == copy.readAll(), qPrintable(path));
    }

    if (radio == "iso9600") {
        // ISO 9660 level names as genisoimage makes them with -l, beside Rock Ridge's.
        const QStringList names = IsoContents::PrimaryNames(image);
        for (const char* name : {"/A.TXT;1", "/A_LONG_FILE_NAME_WITH_SPACE.TX;1", "/EMPTY.DAT;1",
                                 "/TOP/TOP.TXT;1", "/TOP/NESTED/SUB_FOLDER/DEEPER/D.TXT;1"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
    }

    // The collection stays: a second build needs no new adds.
    QVERIFY(Create(*page, user, m_out + "/again.iso"));
    // nullptr for the type: only the tree is compared.
    QCOMPARE(IsoContents::ImageTree(m_out + "/again.iso", nullptr, &error), ExpectedTree());
}

void TestPage3::pageAtStart()
{
    auto page = MakePage();
    // The page takes the size of its background pixmap resource.
    QCOMPARE(page->size(), QPixmap(":/nwu/page3").size());
    QCOMPARE(page->windowTitle(), QString("Dialog"));
    QVERIFY(page->findChild<QRadioButton*>("jolet")->isChecked());
    QCOMPARE(page->findChild<QLabel*>("totalsize")->text(), QString("Total Size: 0KB"));
    QCOMPARE(page->findChild<QLabel*>("label_2")->text(), QString("Max Size: 5.00 GB"));
    QCOMPARE(page->findChild<QProgressBar*>("progressBar")->value(), 0);
    CMyTreeWidget* list = List(*page);
    QCOMPARE(list->geometry(), QRect(11, 48, 643, 226));
    QCOMPARE(list->columnCount(), 5);
    QCOMPARE(list->headerItem()->text(2), QString(" Size"));
    // Every column in sight: no horizontal scrolling.
    QVERIFY(list->header()->length() <= list->viewport()->width());
    // The first column gets more width than the second.
    QVERIFY(list->columnWidth(0) > list->columnWidth(1));
    QStringList actions;
    for (QAction* action : page->ContextMenu()->actions())
        actions << action->text();
    // The empty text is the separator action between the two adds and Remove, which makes Remove
    // index 3.
    QCOMPARE(actions, (QStringList{"Add Files(&F)", "Add Dirs(&D)", "", "Remove(&R)"}));
    QVERIFY(page->Staging().IsReady());
    // Before any build, OutputPath is the page's own staging folder under the data folder.
    QVERIFY(page->Staging().Path().startsWith(Util::DataDir() + "/staging/"));
    QCOMPARE(page->OutputPath(), page->Staging().Path());
}

void TestPage3::emptyCollectionAsksNothing()
{
    ScriptedPrompter user;
    auto page = MakePage();
    QSignalSpy ended(page.get(), &CPage3::sigcreateended);
    QVERIFY(TestClicks::Click(Button(*page, "create")));
    // With nothing added, the page shows one message and no save dialog, and sigcreateended is
    // never emitted.
    QCOMPARE(user.Log(), QStringList{"Message: Please add files or directorys first!"});
    QCOMPARE(ended.count(), 0);
}

void TestPage3::cancelledSaveDialogDoesNothing()
{
    QVERIFY(WriteFile(m_src + "/a.txt", 10));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    // A null answer acts as a cancelled save dialog: no message, still Idle, progress hidden.
    user.AnswerSaveFile(QString());
    QVERIFY(TestClicks::Click(Button(*page, "create")));
    QCOMPARE(user.Texts(), QStringList());
    QCOMPARE(page->CurrentState(), CPage3::Idle);
    QVERIFY(page->Progress().isHidden());
}

void TestPage3::duplicatesAndFileTargets()
{
    QVERIFY(WriteFile(m_src + "/a.txt", 10));
    QVERIFY(WriteFile(m_src + "/other/a.txt", 20));
    QVERIFY(WriteFile(m_src + "/b.txt", 30));
    QVERIFY(WriteFile(m_src + "/Docs/inner.txt", 40));
    ScriptedPrompter user;
    auto page = MakePage();
    QMenu* menu = page->ContextMenu();

    // Through the context menu: the same name twice keeps the first.
    user.AnswerOpenFiles({m_src + "/a.txt", m_src + "/other/a.txt", m_src + "/a.txt"});
    menu->actions().at(0)->trigger();
    // other/a.txt has the same name and is dropped, as is the repeated path. The first source is
    // kept.
    QCOMPARE(RowPaths(*page), QStringList{"a.txt"});
    QCOMPARE(page->Collection().Find("a.txt")->sourcePath, m_src + "/a.txt");
    // Entries at the root have an empty path column.
    QCOMPARE(Row(*page, "a.txt")->text(CollectionView::PathColumn), QString());

    // Into a selected file: nothing.
    QVERIFY(Select(*page, "a.txt"));
    // With a file selected, adding files and adding a folder both leave the list unchanged. The
    // empty message log checked below shows nothing was reported.
    user.AnswerOpenFiles({m_src + "/b.txt"});
    menu->actions().at(0)->trigger();
    user.AnswerPickFolders({m_src + "/Docs"});
    menu->actions().at(1)->trigger();
    QCOMPARE(RowPaths(*page), QStringList{"a.txt"});

    // Into a selected folder: below it; then remove the folder with its subtree.
    PressEmptyArea(*page);
    user.AnswerPickFolders({m_src + "/Docs"});
    menu->actions().at(1)->trigger();
    QVERIFY(Select(*page, "Docs"));
    user.AnswerOpenFiles({m_src + "/b.txt"});
    menu->actions().at(0)->trigger();
    // inner.txt, from the folder itself, comes before b.txt, which was added into Docs later.
    QCOMPARE(RowPaths(*page), (QStringList{"a.txt", "Docs", "Docs\\inner.txt", "Docs\\b.txt"}));
    QCOMPARE(Row(*page, "Docs\\b.txt")->text(CollectionView::PathColumn), QString("Docs"));
    // 10 + 30 + 40 bytes from a.txt, b.txt and inner.txt. other/a.txt never entered the list.
    QCOMPARE(page->findChild<QLabel*>("totalsize")->text(), QString("Total Size: 80 B"));

    QVERIFY(Select(*page, "Docs"));
    // Action 3 is Remove. With Docs selected it takes the whole subtree, and the total drops to 10
    // B.
    menu->actions().at(3)->trigger();
    QCOMPARE(RowPaths(*page), QStringList{"a.txt"});
    QVERIFY(!page->Collection().Find("Docs\\b.txt"));
    QCOMPARE(page->findChild<QLabel*>("totalsize")->text(), QString("Total Size: 10 B"));
    QCOMPARE(user.Texts(), QStringList());
    // The image holds what the list shows.
    QVERIFY(Create(*page, user, m_out + "/x.iso"));
    QString error;
    QCOMPARE(IsoContents::ImageTree(m_out + "/x.iso", nullptr, &error), QStringList{"F a.txt 10"});
}

void TestPage3::sourceRemovedBeforeTheBuild()
{
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    QVERIFY(WriteFile(m_src + "/vanishing.txt", 100));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt", m_src + "/vanishing.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    // Deleted after it was added, so the list still shows it.
    QVERIFY(QFile::remove(m_src + "/vanishing.txt"));

    // Create reports false either when the page refuses before the build or when the build fails.
    // The single message and the empty output show nothing was written.
    QVERIFY(!Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts().size(), 1);
    QVERIFY2(user.Texts().first().contains("no longer exist") &&
                 user.Texts().first().contains("vanishing.txt"),
             qPrintable(user.Texts().first()));
    QCOMPARE(Entries(m_out), QStringList());
    QVERIFY(page->Progress().isHidden());

    // Once the entry is removed, the rest builds.
    QVERIFY(Select(*page, "vanishing.txt"));
    QVERIFY(TestClicks::Click(Button(*page, "remove")));
    user.ClearLog();
    QVERIFY(Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts(), QStringList{kSuccess});
    QString error;
    QCOMPARE(IsoContents::ImageTree(m_out + "/x.iso", nullptr, &error), QStringList{"F a.txt 100"});
}

// Nothing is copied into the data folder: a file larger than its whole file
// system goes into the image.
void TestPage3::smallDataFolderIsEnough()
{
    // Mounts a 256 KiB file system over the data folder, against a 1 MiB source. Skipped with the
    // mount's own reason when the mount fails.
    ScopedMount mount(Util::DataDir(), "size=256k");
    if (!mount.Mounted())
        QSKIP(qPrintable(mount.Reason()));
    QVERIFY(WriteFile(m_src + "/big.bin", 1 << 20));
    ScriptedPrompter user;
    {
        auto page = MakePage();
        QVERIFY(page->Staging().IsReady());
        user.AnswerOpenFiles({m_src + "/big.bin"});
        QVERIFY(TestClicks::Click(Button(*page, "addfile")));
        QVERIFY(Create(*page, user, m_out + "/x.iso"));
    }
    QCOMPARE(user.Texts(), QStringList{kSuccess});
    QString error;
    QCOMPARE(IsoContents::ImageTree(m_out + "/x.iso", nullptr, &error),
             QStringList{"F big.bin 1048576"});
}

void TestPage3::readOnlyOutputFolder()
{
    ScopedMount mount(m_out + "/ro", "ro,size=1m");
    if (!mount.Mounted())
        QSKIP(qPrintable(mount.Reason()));
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    QVERIFY(!Create(*page, user, m_out + "/ro/x.iso"));
    QCOMPARE(user.Texts(), QStringList{"The ISO file cannot be created: " + m_out +
                                       "/ro is read-only. Choose another folder."});
    // Nothing visible is left in the read-only folder.
    QCOMPARE(QDir(m_out + "/ro").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestPage3::fullOutputFolder_data()
{
    QTest::addColumn<QString>("size"); // of the output's file system
    QTest::addColumn<int>("files");    // of 20 KiB each
    QTest::addColumn<QString>("mention");
    // The sources alone do not fit: refused before anything is built.
    QTest::newRow("refused up front") << "64k" << 10 << "there is not enough free space";
    // They fit, the image with its tables does not: genisoimage runs out of space.
    QTest::newRow("found by genisoimage") << "300k" << 5 << "there is not enough free space";
}

void TestPage3::fullOutputFolder()
{
    QFETCH(QString, size);
    QFETCH(int, files);
    QFETCH(QString, mention);
    ScopedMount mount(m_out + "/full", "size=" + size);
    if (!mount.Mounted())
        QSKIP(qPrintable(mount.Reason()));
    QStringList sources;
    // 10 × 20 KiB = 200 KiB exceeds 64k. 5 × 20 KiB = 100 KiB fits in 300k.
    for (int i = 0; i < files; ++i) {
        sources << m_src + QStringLiteral("/f%1.bin").arg(i);
        QVERIFY(WriteFile(sources.last(), 20 * 1024));
    }
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles(sources);
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    QVERIFY(!Create(*page, user, m_out + "/full/x.iso"));
    QCOMPARE(user.Texts().size(), 1);
    QVERIFY2(user.Texts().first().contains(mention), qPrintable(user.Texts().first()));
    // The one message is not the success text.
    QVERIFY(!user.Texts().first().contains(kSuccess));
    // No visible entry remains, partial image included.
    QCOMPARE(QDir(m_out + "/full").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestPage3::missingGenisoimage()
{
    // Points Mkisofs at a path that does not exist, so the tool cannot be started.
    ToolPaths::SetOverride(ToolPaths::Mkisofs, m_env->Scratch() + "/no/such/genisoimage");
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    QVERIFY(!Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts().size(), 1);
    QVERIFY2(user.Texts().first().contains("could not be started"),
             qPrintable(user.Texts().first()));
    QVERIFY(page->Progress().isHidden());
    QCOMPARE(QDir(m_out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestPage3::failingToolKeepsTheOldFile()
{
    ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
    // "fail" makes the fake tool report an error. The message then carries code 5.
    qputenv("FAKE_MKISOFS_MODE", "fail");
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    QFile old(m_out + "/x.iso");
    // A file already at the output path must survive a failed build unchanged.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older image") > 0);
    old.close();
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    QVERIFY(!Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts(), QStringList{"Creating the ISO file failed: the image tool (genisoimage) "
                                       "reported an error (code 5)."});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("an older image"));
    // Hidden entries count too, so the build's working folder was removed as well.
    QCOMPARE(Entries(m_out), QStringList{"x.iso"});
}

void TestPage3::stopDuringBuild()
{
    ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
    // "hang" keeps the fake tool running, so the page stays in Building until stopped.
    qputenv("FAKE_MKISOFS_MODE", "hang");
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    user.AnswerSaveFile(m_out + "/x.iso");
    QSignalSpy ended(page.get(), &CPage3::sigcreateended);
    QVERIFY(TestClicks::Click(Button(*page, "create")));
    QTRY_COMPARE(page->CurrentState(), CPage3::Building);
    QCOMPARE(ProgressText(*page), QString("Creating ISO file..."));
    QTRY_COMPARE(page->Progress().ProgressText(), QString("25%"));
    // genisoimage writes a file of its own making into a hidden folder of the
    // page's own beside the output.
    const QStringList during = Entries(m_out);
    QCOMPARE(during.size(), 1);
    // The working folder is hidden and named after the output file, ".x.iso." followed by more.
    QVERIFY2(during.first().startsWith(".x.iso."), qPrintable(during.first()));
    QCOMPARE(Entries(m_out + "/" + during.first()), QStringList{"image.part"});

    // Stop ends the build with no message: Idle, one sigcreateended carrying false, progress
    // hidden.
    QVERIFY(TestClicks::Click(StopButton(*page)));
    QTRY_COMPARE(page->CurrentState(), CPage3::Idle);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().toBool(), false);
    QVERIFY(page->Progress().isHidden());
    // Waits, as the working folder can disappear only after the state has turned Idle.
    QTRY_COMPARE(Entries(m_out), QStringList());
    QCOMPARE(user.Texts(), QStringList());
}

void TestPage3::pagesHaveTheirOwnStaging()
{
    QVERIFY(WriteFile(m_src + "/a.txt", 100));
    ScriptedPrompter user;
    auto first = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*first, "addfile")));
    QVERIFY(Create(*first, user, m_out + "/x.iso"));
    // Each page has its own staging folder, which exists as long as the page.
    const QString firstArea = first->Staging().Path();
    QVERIFY(QFileInfo(firstArea).isDir());
    QString secondArea;
    {
        auto second = MakePage();
        secondArea = second->Staging().Path();
        QVERIFY(secondArea != firstArea);
        QVERIFY(QFileInfo(secondArea).isDir());
    }
    // Destroying the second page removes only its own folder.
    QVERIFY(!QFileInfo::exists(secondArea));
    QVERIFY(QFileInfo(firstArea).isDir());
    first.reset();
    QVERIFY(!QFileInfo::exists(firstArea));
    // Sources and the built image survive the page's destruction.
    QVERIFY(QFileInfo::exists(m_src + "/a.txt"));
    QVERIFY(QFileInfo::exists(m_out + "/x.iso"));
}

// A folder of thousands of entries is walked and shown while the event loop
// keeps running; the page takes no input meanwhile, and what it shows at the
// end is what a blocking add showed: every row in order, sizes and the total.
void TestPage3::largeFolderAddsWhileTheWindowRuns()
{
    // 30 folders of 100 files give 3000 file rows and 31 folder rows.
    constexpr int kFolders = 30;
    constexpr int kFiles = 100;
    QStringList expected{"Many"};
    qint64 total = 0;
    for (int f = 0; f < kFolders; ++f) {
        // Zero-padded, as in sub02 and f007, so name order matches the order expected is built in.
        const QString folder = QStringLiteral("sub%1").arg(f, 2, 10, QLatin1Char('0'));
        expected << "Many\\" + folder;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            // Sizes cycle through 1 to 13 bytes. For sub02/f007: 1 + 207 % 13 = 1 + 12 = 13.
            const int size = 1 + (f * kFiles + i) % 13;
            QVERIFY(WriteFile(m_src + "/Many/" + folder + "/" + name, size));
            expected << "Many\\" + folder + "\\" + name;
            total += size;
        }
    }
    QVERIFY(WriteFile(m_src + "/Other/o.txt", 5));

    ScriptedPrompter user;
    auto page = MakePage();
    int turns = 0;
    QTimer heartbeat;
    // Counts event loop turns during the add through a 1 ms timer.
    connect(&heartbeat, &QTimer::timeout, [&turns]() { ++turns; });
    heartbeat.start(1);
    // Input that reaches the page during the add: another add, and closing it.
    bool adding = true;
    bool triedDuringAdd = false;
    // Runs on the first turn of the event loop. It records whether the add is still going, then
    // tries a second add and a close, both of which the page must ignore.
    QTimer::singleShot(0, page.get(), [&]() {
        triedDuringAdd = adding;
        user.AnswerPickFolders({m_src + "/Other"});
        TestClicks::Click(Button(*page, "adddir"));
        page->close();
    });
    user.AnswerPickFolders({m_src + "/Many"});
    // adding is cleared only after the click returns, so triedDuringAdd shows the lambda ran while
    // the add was still going.
    QVERIFY(TestClicks::Click(Button(*page, "adddir")));
    adding = false;
    heartbeat.stop();

    QVERIFY(triedDuringAdd);
    QVERIFY2(turns > 0, "the event loop did not run during the add");
    // The close was ignored, the second folder prompt was never asked, and no override cursor is
    // left.
    QVERIFY(page->isVisible());
    QCOMPARE(user.Log().filter(QStringLiteral("PickFolders")).size(), 1);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(RowPaths(*page), expected);
    QCOMPARE(Row(*page, "Many\\sub02\\f007.txt")->text(CollectionView::SizeColumn),
             Util::SizeText(1 + (2 * kFiles + 7) % 13));
    QCOMPARE(Row(*page, "Many\\sub02")->text(CollectionView::TypeColumn), QString("Folder"));
    QCOMPARE(page->findChild<QLabel*>("totalsize")->text(), CollectionView::TotalSizeText(total));
    QCOMPARE(user.Texts(), QStringList());

    // The page takes input again once the add has ended.
    PressEmptyArea(*page);
    QVERIFY(TestClicks::Click(Button(*page, "adddir")));
    QVERIFY(Row(*page, "Other\\o.txt"));
}

QTEST_MAIN(TestPage3)
#include "tst_page3.moc"
