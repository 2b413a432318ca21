// The create page against the faults users met: a build cancelled by a
// minimised dialog, the 4 GiB rule, the user's own "<output>.part" file,
// links inside added folders and the files' modification times.
#include "IsoContents.h"
#include "pages/create/CPage3.h"
#include "pages/create/CollectionView.h"
#include "runtime/files/TextFormat.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"
#include "widgets/CMyTreeWidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <memory>

#include <time.h>

namespace {

// Two minutes: the longest a build may take before a wait gives up, in Create and in
// onlyStopCancels.
constexpr int kBuildMs = 120000;
// The message the page shows when an image is made; tests compare user.Texts() against it.
const QString kSuccess = QStringLiteral("Create ISO successfully!");

// The script that ToolPaths::SetOverride puts in place of mkisofs. Each test chooses its behaviour
// through the FAKE_MKISOFS_MODE, FAKE_MKISOFS_RECORD and FAKE_MKISOFS_GO variables.
QString FakeMkisofs()
{
    return QStringLiteral(ORVANE_TEST_DIR "/create/fake_mkisofs.sh");
}

// Creates the parent folders first, so nested paths such as "Folder/Inner/recent.txt" work.
// Returns false if the open fails or fewer bytes are written.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array both for a missing file and for an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included, so a hidden leftover of a build shows up. Sorting by
// name lets results be compared with literal lists.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

CImageButton* Button(CPage3& page, const char* name)
{
    return page.findChild<CImageButton*>(QLatin1String(name));
}

// Walks every row of the "list" tree and matches its virtual path, which uses "\\" separators
// (e.g. "Folder\\rel"). Null when no row matches.
QTreeWidgetItem* Row(CPage3& page, const QString& virtualPath)
{
    for (QTreeWidgetItemIterator it(page.findChild<CMyTreeWidget*>("list")); *it; ++it) {
        if (CollectionView::VirtualPath(*it) == virtualPath)
            return *it;
    }
    return nullptr;
}

// The first image button of the progress dialog that is both visible and enabled; null if there is
// none.
CImageButton* StopButton(CPage3& page)
{
    for (CImageButton* button : page.Progress().findChildren<CImageButton*>()) {
        if (button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

// Presses "create" with output as the save dialog's answer and waits for the
// end; true when an image was made, false also when refused up front.
bool Create(CPage3& page, ScriptedPrompter& user, const QString& output)
{
    // A null output leaves the save dialog unanswered, for cases the page refuses before it asks.
    if (!output.isNull())
        user.AnswerSaveFile(output);
    QSignalSpy ended(&page, &CPage3::sigcreateended);
    if (!TestClicks::Click(Button(page, "create")))
        return false;
    // No signal and already Idle right after the click means the page refused before building, as
    // with the 4 GiB check.
    if (ended.isEmpty() && page.CurrentState() == CPage3::Idle)
        return false;
    if (!QTest::qWaitFor([&ended]() { return ended.count() > 0; }, kBuildMs))
        return false;
    // The signal's first argument is the success flag.
    return ended.first().first().toBool();
}

QString RadioText(CPage3& page, const QString& radio)
{
    return page.findChild<QRadioButton*>(radio)->text();
}

} // namespace

class TestCreateFaults : public QObject
{
    Q_OBJECT

private:
    // Made fresh in init and destroyed in cleanup, so every test row gets its own scratch folder.
    // m_src and m_out live under it.
    std::unique_ptr<TestEnv> m_env;
    QString m_src;
    QString m_out;

    // Waits until the window is exposed so that clicks reach laid-out widgets; a failure only
    // warns.
    std::unique_ptr<CPage3> MakePage()
    {
        auto page = std::make_unique<CPage3>();
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get()))
            qWarning("page not exposed");
        return page;
    }

private slots:
    void initTestCase()
    {
        // 7zz tells times in local time; the sources' times are set in it too.
        qputenv("TZ", "UTC");
        // tzset makes the new TZ take effect in this process; the 7zz processes started later
        // inherit it.
        tzset();
        // The tests compare against what these tools report, so each one must be on PATH.
        for (const char* tool : {"7zz", "genisoimage", "isoinfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_src = m_env->Scratch() + "/src";
        m_out = m_env->Scratch() + "/out";
        QVERIFY(QDir().mkpath(m_out));
        // Clears what an earlier row set, so every row starts with the script's default behaviour.
        qunsetenv("FAKE_MKISOFS_MODE");
        qunsetenv("FAKE_MKISOFS_RECORD");
        qunsetenv("FAKE_MKISOFS_GO");
    }

    void cleanup() { m_env.reset(); }

    void onlyStopCancels_data();
    void onlyStopCancels();
    void largeFileRule_data();
    void largeFileRule();
    void toolsLargeFileRefusalNamesTheType_data();
    void toolsLargeFileRefusalNamesTheType();
    void usersPartFileIsKept_data();
    void usersPartFileIsKept();
    void linksStayLinks_data();
    void linksStayLinks();
    void filesKeepTheirTimes_data();
    void filesKeepTheirTimes();
};

void TestCreateFaults::onlyStopCancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("cancels");
    QTest::newRow("Stop button") << "stop" << true;
    QTest::newRow("Escape") << "escape" << true;
    QTest::newRow("minimised") << "minimise" << false;
    QTest::newRow("hidden by the window manager") << "hide" << false;
    QTest::newRow("closed by the window manager") << "close" << false;
}

void TestCreateFaults::onlyStopCancels()
{
    QFETCH(QString, how);
    QFETCH(bool, cancels);
    // In "wait" mode the build holds until this file exists; writing it lets a build that must not
    // be cancelled finish.
    const QString go = m_env->Scratch() + "/go";
    ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
    qputenv("FAKE_MKISOFS_MODE", "wait");
    qputenv("FAKE_MKISOFS_GO", go.toLocal8Bit());
    QVERIFY(WriteFile(m_src + "/a.txt", "a"));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    user.AnswerSaveFile(m_out + "/x.iso");
    QSignalSpy ended(page.get(), &CPage3::sigcreateended);
    QVERIFY(TestClicks::Click(Button(*page, "create")));
    // Waits until the build is running and shows 25%, so the dismissal hits a build in progress.
    QTRY_COMPARE(page->CurrentState(), CPage3::Building);
    QTRY_COMPARE(page->Progress().ProgressText(), QString("25%"));

    CProgressDialog& dialog = page->Progress();
    if (how == "stop") {
        QVERIFY(TestClicks::Click(StopButton(*page)));
    } else if (how == "escape") {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else if (how == "minimise") {
        // The hide event is sent by hand beside the state change, so the dialog receives what a
        // minimise delivers.
        dialog.setWindowState(dialog.windowState() | Qt::WindowMinimized);
        QHideEvent hidden;
        QCoreApplication::sendEvent(&dialog, &hidden);
    } else if (how == "close") {
        // close() must be refused and the dialog must stay on screen.
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
    } else {
        // The hide event comes first and then hide(), as when a window manager hides the window.
        QHideEvent hidden;
        QCoreApplication::sendEvent(&dialog, &hidden);
        dialog.hide();
    }
    // Lets queued handling run before the outcome is checked.
    QCoreApplication::processEvents();

    if (cancels) {
        // Cancelled: exactly one end signal carrying false, the page back at Idle, the dialog
        // hidden, no message, and nothing left in the output folder.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(page->CurrentState(), CPage3::Idle);
        QVERIFY(dialog.isHidden());
        QCOMPARE(user.Texts(), QStringList());
        QTRY_COMPARE(Entries(m_out), QStringList());
        return;
    }
    // Not cancelled: no end signal yet and still building; only after go is written does the build
    // succeed, with one message and only x.iso in the folder.
    QCOMPARE(ended.count(), 0);
    QTRY_COMPARE(page->CurrentState(), CPage3::Building);
    QVERIFY(WriteFile(go, "go"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kBuildMs);
    QCOMPARE(ended.first().first().toBool(), true);
    QCOMPARE(user.Texts(), QStringList{kSuccess});
    QCOMPARE(Entries(m_out), QStringList{"x.iso"});
}

void TestCreateFaults::largeFileRule_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("allowLimited"); // genisoimage is told to allow it

    // 2^32 - 1. A file one byte smaller passes on every type; at this size, both ISO9660 types are
    // refused and UDF is built with "-allow-limited-size". Radio names such as "jolet" and
    // "iso9600" are the widgets' names as they stand.
    const qint64 limit = Q_INT64_C(4294967295); // 4 GiB - 1 byte
    QTest::newRow("4 GiB - 2 bytes, ISO9660 Jolet") << limit - 1 << "jolet" << false << false;
    QTest::newRow("4 GiB - 1 byte, ISO9660 Jolet") << limit << "jolet" << true << false;
    QTest::newRow("4 GiB - 1 byte, ISO9660") << limit << "iso9600" << true << false;
    QTest::newRow("4 GiB - 1 byte, UDF ISO") << limit << "udf" << false << true;
}

void TestCreateFaults::largeFileRule()
{
    QFETCH(qint64, size);
    QFETCH(QString, radio);
    QFETCH(bool, refused);
    QFETCH(bool, allowLimited);
    const QString record = m_env->Scratch() + "/arguments";
    ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
    qputenv("FAKE_MKISOFS_RECORD", record.toLocal8Bit());
    {
        QDir().mkpath(m_src);
        QFile big(m_src + "/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(size)); // sparse
    }
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/big.bin"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    page->findChild<QRadioButton*>(radio)->click();
    // The radio's visible text, which the refusal message must quote.
    const QString type = RadioText(*page, radio);

    if (refused) {
        // Refused before the save dialog: exactly one message, naming the file, the quoted type,
        // the limit and the UDF advice. No argument record means the tool never started.
        QVERIFY(!Create(*page, user, QString()));
        QVERIFY(user.Asked(ScriptedPrompter::Kind::SaveFile).isEmpty());
        QCOMPARE(user.Texts().size(), 1);
        const QString text = user.Texts().first();
        QVERIFY2(text.contains("big.bin") && text.contains("\"" + type + "\"") &&
                     text.contains("4 GiB - 1 byte") && text.contains("Choose \"UDF ISO\""),
                 qPrintable(text));
        QVERIFY(!QFileInfo::exists(record));
        return;
    }
    QVERIFY(Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts().last(), kSuccess);
    // The script writes its arguments to record one per line, so each line is one argument.
    const QStringList arguments = QString::fromLocal8Bit(ReadFile(record)).split('\n');
    QCOMPARE(arguments.contains("-allow-limited-size"), allowLimited);
    // Only UDF keeps such a file whole: the user is told what other readers see.
    QCOMPARE(user.Texts().size(), allowLimited ? 2 : 1);
    if (allowLimited)
        QVERIFY2(user.Texts().first().contains("big.bin"), qPrintable(user.Texts().first()));
}

void TestCreateFaults::toolsLargeFileRefusalNamesTheType_data()
{
    QTest::addColumn<QString>("radio");
    QTest::newRow("ISO9660 Jolet") << "jolet";
    QTest::newRow("ISO9660") << "iso9600";
    QTest::newRow("UDF ISO") << "udf";
}

// A file that grew past the limit after the page's check: genisoimage refuses
// it, and the message speaks of the type that was chosen.
void TestCreateFaults::toolsLargeFileRefusalNamesTheType()
{
    QFETCH(QString, radio);
    ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
    // "large" makes the script refuse as the tool does for an oversized file, while the small file
    // written here passes the page's own check.
    qputenv("FAKE_MKISOFS_MODE", "large");
    QVERIFY(WriteFile(m_src + "/big.bin", "grows later"));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/big.bin"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    page->findChild<QRadioButton*>(radio)->click();
    QVERIFY(!Create(*page, user, m_out + "/x.iso"));
    QCOMPARE(user.Texts().size(), 1);
    const QString text = user.Texts().first();
    QVERIFY2(text.contains("\"" + RadioText(*page, radio) + "\""), qPrintable(text));
    QVERIFY2(text.contains("4 GiB - 1 byte"), qPrintable(text));
    // The advice to choose UDF ISO is expected only when another type was chosen.
    QCOMPARE(text.contains("Choose \"UDF ISO\""), radio != "udf");
    QCOMPARE(Entries(m_out), QStringList());
}

void TestCreateFaults::usersPartFileIsKept_data()
{
    QTest::addColumn<QString>("mode"); // of the fake genisoimage; empty: the real one
    QTest::addColumn<bool>("built");
    QTest::newRow("image built") << "" << true;
    QTest::newRow("tool fails") << "fail" << false;
    QTest::newRow("stopped") << "hang" << false;
}

void TestCreateFaults::usersPartFileIsKept()
{
    QFETCH(QString, mode);
    QFETCH(bool, built);
    // An empty mode leaves the real genisoimage in place.
    if (!mode.isEmpty()) {
        ToolPaths::SetOverride(ToolPaths::Mkisofs, FakeMkisofs());
        qputenv("FAKE_MKISOFS_MODE", mode.toLocal8Bit());
    }
    QVERIFY(WriteFile(m_src + "/a.txt", "a"));
    // The user's own file at "<output>.part"; no outcome of the build may change or remove it.
    const QString mine = m_out + "/x.iso.part";
    QVERIFY(WriteFile(mine, "my own notes"));
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerOpenFiles({m_src + "/a.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    // "hang" never finishes by itself: Stop is pressed at 25%, and a stop shows no message.
    if (mode == "hang") {
        user.AnswerSaveFile(m_out + "/x.iso");
        QVERIFY(TestClicks::Click(Button(*page, "create")));
        QTRY_COMPARE(page->Progress().ProgressText(), QString("25%"));
        QVERIFY(TestClicks::Click(StopButton(*page)));
        QCOMPARE(user.Texts(), QStringList());
    } else {
        QCOMPARE(Create(*page, user, m_out + "/x.iso"), built);
    }
    QCOMPARE(ReadFile(mine), QByteArray("my own notes"));
    // Nothing of the build is left beside the user's files.
    const QStringList left = built ? QStringList{"x.iso", "x.iso.part"} : QStringList{"x.iso.part"};
    QTRY_COMPARE(Entries(m_out), left);
    if (built) {
        QString error;
        // The image holds only a.txt of 1 byte; the archive type is not wanted, hence nullptr.
        QCOMPARE(IsoContents::ImageTree(m_out + "/x.iso", nullptr, &error),
                 QStringList{"F a.txt 1"});
        // The saved image must be readable by other users.
        QCOMPARE(QFileInfo(m_out + "/x.iso").permissions() & QFile::ReadOther, QFile::ReadOther);
    }
}

void TestCreateFaults::linksStayLinks_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("joliet");
    QTest::newRow("ISO9660 Jolet") << "jolet" << true;
    // "-joliet-long" gives every type a Joliet tree, which has no links.
    QTest::newRow("ISO9660") << "iso9600" << true;
    QTest::newRow("UDF ISO") << "udf" << true;
}

void TestCreateFaults::linksStayLinks()
{
    QFETCH(QString, radio);
    QFETCH(bool, joliet);
    const QString folder = m_src + "/Folder";
    QVERIFY(WriteFile(folder + "/f.txt", "0123456789"));
    QVERIFY(WriteFile(m_src + "/outside/big.bin", QByteArray(1 << 20, 'b')));
    const QList<QPair<QString, QString>> links = {{"dangling", "nowhere"},
                                                  {"dirlink", "../outside"},
                                                  {"far", "../outside/big.bin"},
                                                  {"rel", "f.txt"}};
    // Starts at 10 for f.txt. Each link adds the length of its target string, which is the size
    // the page shows for a link (e.g. "../outside" adds 10). The 1 MiB big.bin reached through
    // "far" is never counted.
    qint64 total = 10;
    QStringList expectedLinks;
    // Links are made in alphabetical order of name, the order expectedLinks is compared in.
    for (const auto& [name, target] : links) {
        QVERIFY(QFile::link(target, folder + "/" + name));
        total += target.size();
        expectedLinks << "/Folder/" + name + " -> " + target;
    }
    ScriptedPrompter user;
    auto page = MakePage();
    user.AnswerPickFolders({folder});
    QVERIFY(TestClicks::Click(Button(*page, "adddir")));
    for (const auto& [name, target] : links) {
        QTreeWidgetItem* row = Row(*page, "Folder\\" + name);
        QVERIFY2(row, qPrintable(name));
        QCOMPARE(row->text(CollectionView::TypeColumn), QString("Link"));
        QCOMPARE(row->text(CollectionView::SizeColumn), Util::SizeText(target.size()));
    }
    QCOMPARE(page->findChild<QLabel*>("totalsize")->text(), "Total Size: " + Util::SizeText(total));

    page->findChild<QRadioButton*>(radio)->click();
    const QString image = m_out + "/links.iso";
    QVERIFY(Create(*page, user, image));
    // Every link, dangling or to a folder, is stored as a Rock Ridge link rather than followed.
    QCOMPARE(IsoContents::RockRidgeLinks(image), expectedLinks);
    QCOMPARE(user.Texts().size(), 1);
    const QString text = user.Texts().first();
    if (!joliet) {
        QCOMPARE(text, kSuccess);
        return;
    }
    // Windows reads the Joliet tree, which has no links: left out, and said so.
    QCOMPARE(IsoContents::JolietNames(image), (QStringList{"/Folder", "/Folder/f.txt"}));
    // The one message starts with the success text, then counts the 4 links left out of the Joliet
    // tree and names them.
    QVERIFY2(text.startsWith(kSuccess) && text.contains("4 links") &&
                 text.contains("Folder/dangling") && text.contains("Folder/rel"),
             qPrintable(text));
}

void TestCreateFaults::filesKeepTheirTimes_data()
{
    QTest::addColumn<QString>("radio");
    QTest::newRow("ISO9660 Jolet") << "jolet";
    QTest::newRow("ISO9660") << "iso9600";
    QTest::newRow("UDF ISO") << "udf";
}

void TestCreateFaults::filesKeepTheirTimes()
{
    QFETCH(QString, radio);
    // Three files at distinct UTC times, one before 2000, one of them two folders deep.
    const QList<QPair<QString, QDateTime>> files = {
        {"old.txt", QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC)},
        {"Folder/older.bin", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), Qt::UTC)},
        {"Folder/Inner/recent.txt", QDateTime(QDate(2024, 6, 7), QTime(8, 9, 10), Qt::UTC)}};
    QStringList expected;
    for (const auto& [path, time] : files) {
        // Each file holds its own path, so none is empty.
        QVERIFY(WriteFile(m_src + "/" + path, path.toUtf8()));
        QFile file(m_src + "/" + path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time is set after writing, because writing updates the modification time.
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        // Same "path yyyy-MM-dd hh:mm:ss" form as ModifiedTimes; sorted below because that listing
        // is sorted too.
        expected << path + " " + time.toString("yyyy-MM-dd hh:mm:ss");
    }
    expected.sort();
    ScriptedPrompter user;
    auto page = MakePage();
    // One file is added alone and one folder whole, so both a top-level file and nested paths
    // reach the image.
    user.AnswerOpenFiles({m_src + "/old.txt"});
    QVERIFY(TestClicks::Click(Button(*page, "addfile")));
    user.AnswerPickFolders({m_src + "/Folder"});
    QVERIFY(TestClicks::Click(Button(*page, "adddir")));
    page->findChild<QRadioButton*>(radio)->click();
    const QString image = m_out + "/times.iso";
    QVERIFY(Create(*page, user, image));

    QString error;
    QStringList times = IsoContents::ModifiedTimes(image, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Folders are made by the build; only the files' own times count here.
    times.removeIf([](const QString& line) {
        // The trailing space matches only the folder's own line, e.g. "Folder 2024-…", and not
        // files under it such as "Folder/older.bin".
        return line.startsWith("Folder ") || line.startsWith("Folder/Inner ");
    });
    QCOMPARE(times, expected);
}

QTEST_MAIN(TestCreateFaults)
#include "tst_createfaults.moc"
