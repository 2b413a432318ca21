#include "pages/edit/CPage4.h"
#include "pages/shared/ItemViews.h"
#include "runtime/edit/EditBootReport.h"
#include "runtime/edit/EditSaveJob.h"
#include "runtime/image/Iso9660Reader.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/AsUser.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 60000;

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

// Gives the one Rock Ridge name "from" (one character) the name "to".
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

quint32 Le32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 |
           quint32(uchar(b[at + 2])) << 16 | quint32(uchar(b[at + 3])) << 24;
}

void PutBoth(QByteArray& b, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(value >> (8 * i));
        b[at + 7 - i] = char(value >> (8 * i));
    }
}

// The record named name in the folder at extent (size bytes); -1 when none.
qsizetype FindRecord(const QByteArray& b, quint32 extent, quint32 size, const QByteArray& name)
{
    qsizetype at = qsizetype(extent) * 2048;
    const qsizetype end = at + size;
    while (at < end) {
        const int len = uchar(b[at]);
        if (len == 0) {
            at = (at / 2048 + 1) * 2048;
            continue;
        }
        if (b.mid(at + 33, uchar(b[at + 32])) == name)
            return at;
        at += len;
    }
    return -1;
}

// An image whose folder a/b is the top folder again, in the primary and the
// Joliet tree: its folders loop.
bool MakeLoop(const QString& scratch, QString* image)
{
    const QString source = scratch + QStringLiteral("/loopsrc");
    *image = scratch + QStringLiteral("/loop.iso");
    if (!IsoFixture::WriteFile(source + "/a/b/f.txt", "f") ||
        !IsoFixture::WriteFile(source + "/top.txt", "t") ||
        !Run("genisoimage", {"-quiet", "-R", "-J", "-o", *image, source}))
        return false;
    QFile file(*image);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray b = file.readAll();
    int patched = 0;
    for (int i = 16; i < 32; ++i) {
        const qsizetype d = qsizetype(i) * 2048;
        if (b.mid(d + 1, 5) != "CD001" || uchar(b[d]) == 255)
            break;
        const bool joliet = uchar(b[d]) == 2;
        if (uchar(b[d]) != 1 && !joliet)
            continue;
        const quint32 rootExtent = Le32(b, d + 156 + 2);
        const quint32 rootSize = Le32(b, d + 156 + 10);
        const QByteArray a = joliet ? QByteArray("\0a", 2) : QByteArray("A");
        const QByteArray bName = joliet ? QByteArray("\0b", 2) : QByteArray("B");
        const qsizetype ra = FindRecord(b, rootExtent, rootSize, a);
        if (ra < 0)
            return false;
        const qsizetype rb = FindRecord(b, Le32(b, ra + 2), Le32(b, ra + 10), bName);
        if (rb < 0)
            return false;
        PutBoth(b, rb + 2, rootExtent);
        PutBoth(b, rb + 10, rootSize);
        ++patched;
    }
    return patched == 2 && file.seek(0) && file.write(b) == b.size();
}

// Processes whose command line names path.
int ProcessesNaming(const QString& path)
{
    int count = 0;
    const QByteArray wanted = QFile::encodeName(path);
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(wanted))
            ++count;
    }
    return count;
}

// Every path of the tree xorriso loads from image ("/a/b"), sorted.
QStringList XorrisoTree(const QString& image)
{
    QString out;
    if (!Run("xorriso", {"-indev", "stdio:" + image, "-find", "/", "-exec", "lsdl"}, &out))
        return {"xorriso failed: " + out};
    QStringList paths;
    for (const QString& line : out.split('\n')) {
        const qsizetype at = line.indexOf(QStringLiteral(" '/"));
        if (at < 0 || !line.endsWith('\'') || line.startsWith(QStringLiteral("Drive")))
            continue;
        const QString path = line.mid(at + 2, line.size() - at - 3);
        if (path != "/")
            paths << path;
    }
    paths.sort();
    return paths;
}

void ItemPaths(const Item& item, QStringList* paths)
{
    for (const Item& child : item.children) {
        *paths << QLatin1Char('/') + QString(child.path).replace('\\', '/');
        ItemPaths(child, paths);
    }
}

QStringList PageTree(CPage4& page)
{
    QStringList paths;
    ItemPaths(page.Tree().root, &paths);
    paths.sort();
    return paths;
}

QTableWidget* Table(CPage4& page)
{
    return page.findChild<QTableWidget*>("list");
}

QStringList RowNames(CPage4& page)
{
    QStringList names;
    for (int row = 0; row < Table(page)->rowCount(); ++row)
        names << Table(page)->item(row, 0)->text();
    return names;
}

bool Load(CPage4& page, ScriptedPrompter& user, const QString& image)
{
    page.InitializeUI();
    page.show();
    user.AnswerOpenFile(image);
    if (!TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("loadiso"))))
        return false;
    return QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs);
}

bool Stage(CPage4& page)
{
    page.StageImage();
    return QTest::qWaitFor([&page]() { return !page.IsUnpacking(); }, kWaitMs);
}

void TickOnly(CPage4& page, const QStringList& names)
{
    ItemViews::SetAllChecked(Table(page), false);
    const QStringList rows = RowNames(page);
    for (const QString& name : names) {
        QVERIFY2(rows.contains(name), qPrintable(name + " in " + rows.join('|')));
        Table(page)->item(int(rows.indexOf(name)), 0)->setCheckState(Qt::Checked);
    }
}

bool SaveAs(CPage4& page, ScriptedPrompter& user, const QString& out)
{
    user.AnswerSaveFile(out);
    page.OnSave();
    return QTest::qWaitFor([&page]() { return !page.IsSaving(); }, kWaitMs);
}

// Mode and owner of every entry below root, links not followed: "path mode uid".
QStringList Modes(const QString& root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode))
            lines << path.mid(root.size()) +
                         QStringLiteral(" %1 %2").arg(st.st_mode & 07000, 0, 8).arg(st.st_uid);
    }
    lines.sort();
    return lines;
}

// An image with set-user-id, set-group-id and sticky entries owned by
// another user (where this user may give them one), and a pipe.
// False with the step that failed in *error.
bool MakeSpecialImage(const QString& scratch, QString* image, QString* error)
{
    const QString source = scratch + QStringLiteral("/special");
    *image = scratch + QStringLiteral("/special.iso");
    if (!IsoFixture::WriteFile(source + "/suid", "s") ||
        !IsoFixture::WriteFile(source + "/sgid", "g") || !QDir().mkpath(source + "/sticky") ||
        ::mkfifo(QFile::encodeName(source + "/pipe").constData(), 0644) != 0) {
        *error = QStringLiteral("source: ") + QString::fromLocal8Bit(::strerror(errno));
        return false;
    }
    for (const auto& [name, mode] :
         {std::pair<const char*, mode_t>{"suid", 04755}, {"sgid", 02755}, {"sticky", 01777}}) {
        const QByteArray path = QFile::encodeName(source + '/' + name);
        if ((::geteuid() == 0 && ::chown(path.constData(), 1234, 1234) != 0) ||
            ::chmod(path.constData(), mode) != 0) {
            *error = QStringLiteral("mode of %1: %2")
                         .arg(QLatin1String(name), QString::fromLocal8Bit(::strerror(errno)));
            return false;
        }
    }
    return Run("xorriso", {"-as", "mkisofs", "-R", "-o", *image, source}, error);
}

// Unpacks image through a page as an export does; prints what it staged.
int UnpackPart(const QString& image)
{
    ScriptedPrompter user;
    user.SetStrict(false);
    CPage4 page;
    if (!Load(page, user, image) || !Stage(page))
        return 3;
    QTextStream out(stdout);
    out << "modes=" << Modes(page.StagingPath()).join('|') << "\n"
        << "messages=" << user.Texts().join('|') << "\n"
        << "euid=" << ::geteuid() << "\n";
    return 0;
}

} // namespace

// The edit page shows the tree xorriso loads, and its save edits exactly that.
class TestEditTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;

    QString Scratch() const { return m_env->Scratch(); }

private slots:
    void initTestCase()
    {
        for (const char* tool : {"xorriso", "genisoimage"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    // An image whose folders loop is refused at the load, and no tool is
    // left reading it.
    void loopingImageIsRefused()
    {
        QString image;
        QVERIFY(MakeLoop(Scratch(), &image));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(user.Texts(),
                 QStringList{"The image cannot be edited: in loop.iso the folder \"a/b\" leads "
                             "back to a folder read before, so its folders loop. It is damaged "
                             "or made to trap the programs that read it."});
        QCOMPARE(Table(page)->rowCount(), 0);
        QVERIFY(page.Tree().root.children.isEmpty());
        QVERIFY(page.findChild<CImageButton*>("loadiso")->isEnabled());
        QVERIFY(!page.findChild<CImageButton*>("save")->isEnabled());
        QCOMPARE(ProcessesNaming(image), 0);
    }

    // xorriso on a looping image reads nodes for ever: the report and the
    // save end once it has read more than the image holds, and say why; a
    // report whose page goes is ended with it.
    void toolRunsOnALoopEnd()
    {
        QString image;
        QVERIFY(MakeLoop(Scratch(), &image));
        const NodeBound bound(4);
        const QString stopped = QStringLiteral("xorriso went on without getting anywhere and was "
                                               "stopped.");
        {
            EditBootReport report;
            QSignalSpy finished(&report, &EditBootReport::sigfinished);
            report.Start(image, bound);
            QVERIFY(finished.wait(kWaitMs));
            QCOMPARE(report.ErrorText(), stopped);
        }
        {
            EditSaveJob::Image parts;
            parts.readPath = image;
            parts.nodes = bound;
            EditSaveJob save(parts, Scratch() + "/out.iso");
            QSignalSpy ended(&save, &Job::finished);
            save.Start();
            QVERIFY(ended.wait(kWaitMs));
            QCOMPARE(save.Outcome().kind, JobOutcome::Failed);
            QCOMPARE(save.Outcome().text, "Saving the ISO file failed: " + stopped);
            QVERIFY(!QFileInfo::exists(Scratch() + "/out.iso"));
        }
        {
            auto report = std::make_unique<EditBootReport>();
            report->Start(image, NodeBound(1000000000));
            QTRY_COMPARE_WITH_TIMEOUT(ProcessesNaming(image), 1, kWaitMs);
            report.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ProcessesNaming(image), 0, 10000);
    }

    // The rows are the tree xorriso loads: Rock Ridge names as they are,
    // entries only in Rock Ridge shown, entries only in Joliet not, Joliet
    // or ISO 9660 names where Rock Ridge is missing, two entries of one name
    // as xorriso names them, relocated deep folders where they belong. A
    // delete of a row leaves nothing of it in the saved image, and an export
    // gives the rows' names.
    void rowsAreTheTreeXorrisoLoads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("deleted"); // a top-level row deleted before the save
        QTest::newRow("rock ridge and joliet, each hiding one") << "hidden"
                                                                << "rronly";
        QTest::newRow("joliet only") << "joliet"
                                     << "File.Txt";
        QTest::newRow("iso 9660 only") << "plain"
                                       << "FILE.TXT";
        QTest::newRow("two entries of one name") << "shared"
                                                 << "k______";
        QTest::newRow("relocated deep folders") << "deep"
                                                << "top.txt";
    }

    void rowsAreTheTreeXorrisoLoads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, deleted);
        const QString source = Scratch() + "/src";
        const QString image = Scratch() + "/tree.iso";
        QStringList options{"-quiet"};
        if (kind == "hidden") {
            for (const QString& name :
                 {QStringLiteral("-o.."), QStringLiteral("semi;1"), QStringLiteral("trail."),
                  QStringLiteral("c\rr"), QStringLiteral("rronly"), QStringLiteral("jonly"),
                  QStringLiteral("d/in")})
                QVERIFY(IsoFixture::WriteFile(source + '/' + name, name.toUtf8()));
            options << "-R"
                    << "-J"
                    << "-hide-joliet"
                    << "rronly"
                    << "-hide"
                    << "jonly";
        } else if (kind == "joliet" || kind == "plain") {
            QVERIFY(IsoFixture::WriteFile(source + "/File.Txt", "a"));
            QVERIFY(IsoFixture::WriteFile(source + "/noext", "b"));
            QVERIFY(IsoFixture::WriteFile(source + "/Dir.x/Long_Name_Here.data", "c"));
            if (kind == "joliet")
                options << "-J";
        } else if (kind == "shared") {
            for (const char* name : {"k/ink", "q/inq", "x", "y", "z"})
                QVERIFY(IsoFixture::WriteFile(source + '/' + name, name));
            options << "-R";
        } else {
            QString deep = source;
            for (int i = 1; i <= 10; ++i)
                deep += QStringLiteral("/l%1").arg(i);
            QVERIFY(IsoFixture::WriteFile(deep + "/f", "deep"));
            QVERIFY(IsoFixture::WriteFile(source + "/top.txt", "top"));
            options << "-R"
                    << "-J";
        }
        QVERIFY(Run("genisoimage", options + QStringList{"-o", image, source}));
        if (kind == "shared") {
            QVERIFY(RenameInImage(image, 'q', 'k'));
            QVERIFY(RenameInImage(image, 'y', 'x'));
            QVERIFY(RenameInImage(image, 'z', 'x'));
        }
        const QStringList loaded = XorrisoTree(image);
        ScriptedPrompter user;
        user.SetStrict(false);
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QCOMPARE(PageTree(page), loaded);
        if (kind == "shared")
            QCOMPARE(user.Texts(),
                     QStringList{"Some entries share their name with another entry of their "
                                 "folder. xorriso, which saves the image, keeps one under that "
                                 "name and gives the others new names; they are shown and saved "
                                 "so: \"x\" as \"x______\", \"x\" as \"x_____a\", \"k\" as "
                                 "\"k______\"."});
        else
            QCOMPARE(user.Texts(), QStringList());

        // The export unpacks the same tree.
        const QString dest = Scratch() + "/dest";
        QVERIFY(QDir().mkpath(dest));
        TickOnly(page, RowNames(page));
        user.AnswerOpenDirectory(dest);
        page.OnExport();
        QTRY_VERIFY_WITH_TIMEOUT(!page.IsExporting(), kWaitMs);
        QCOMPARE(user.Texts().constLast(), QStringLiteral("Export Successfully !"));
        QStringList exported;
        for (const QString& entry : IsoFixture::TreeEntries(dest))
            exported << '/' + (entry.endsWith('/') ? entry.chopped(1) : entry);
        exported.sort();
        QCOMPARE(exported, loaded);

        TickOnly(page, {deleted});
        page.OnDelete();
        const QStringList kept = PageTree(page);
        QVERIFY(!kept.contains('/' + deleted));
        const QString out = Scratch() + "/out.iso";
        user.ClearLog();
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        QStringList saved = XorrisoTree(out);
        // The boot catalog and the relocation folder are the save's own.
        saved.removeAll("/rr_moved");
        QStringList expected = kept;
        expected.removeAll("/rr_moved");
        QCOMPARE(saved, expected);
    }

    // What the save writes besides the user's changes is nothing of the
    // image's: its own catalog takes a name no entry has, an odd volume id
    // is kept as it is.
    void saveKeepsTheImagesOwn()
    {
        const QString source = Scratch() + "/src";
        QVERIFY(IsoFixture::WriteFile(source + "/boot.img", QByteArray(2048, 'b')));
        QVERIFY(IsoFixture::WriteFile(source + "/orvane-boot.catalog", "mine"));
        QVERIFY(IsoFixture::WriteFile(source + "/cat/readme", "r"));
        const QString image = Scratch() + "/own.iso";
        const QString made = Scratch() + "/made.iso";
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", made, "-b", "boot.img", "-c",
                                "cat/boot.cat", "-no-emul-boot", source}));
        // A volume id no "-as mkisofs" list can take.
        QVERIFY(Run("xorriso", {"-indev", "stdio:" + made, "-outdev", "stdio:" + image, "-volid",
                                "--", "-boot_image", "any", "keep", "-commit"}));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        // The catalog's folder goes: the save names a catalog of its own.
        TickOnly(page, {"cat"});
        page.OnDelete();
        const QString out = Scratch() + "/out.iso";
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        const QString unpacked = Scratch() + "/unpacked";
        QVERIFY(Run("xorriso", {"-osirrox", "on", "-indev", "stdio:" + out, "-extract",
                                "/orvane-boot.catalog", unpacked + "/catalog"}));
        QFile catalog(unpacked + "/catalog");
        QVERIFY(catalog.open(QIODevice::ReadOnly));
        QCOMPARE(catalog.readAll(), QByteArray("mine"));
        QString report;
        QVERIFY(
            Run("xorriso", {"-indev", "stdio:" + out, "-report_el_torito", "as_mkisofs"}, &report));
        QVERIFY2(report.contains("-b '/boot.img'"), qPrintable(report));
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(saved);
        QVERIFY(volume);
        QCOMPARE(volume->volumeId, QStringLiteral("--"));
    }

    // An image changed after the load, its size and time kept, or another
    // file put in its place: the save tells and writes nothing.
    void changedImageIsNotSaved_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place") << false << "it was changed";
        QTest::newRow("another file in its place") << true << "another file took its place";
    }

    void changedImageIsNotSaved()
    {
        QFETCH(bool, replaced);
        QFETCH(QString, change);
        const QString source = Scratch() + "/src";
        QVERIFY(IsoFixture::WriteFile(source + "/data.txt", QByteArray(4000, 'a')));
        const QString image = Scratch() + "/changed.iso";
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        struct stat before
        {
        };
        QCOMPARE(::stat(QFile::encodeName(image).constData(), &before), 0);
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const qsizetype at = bytes.indexOf(QByteArray(4000, 'a'));
        QVERIFY(at > 0);
        bytes[at] = 'b';
        const QString written = replaced ? Scratch() + "/other.iso" : image;
        QFile rewrite(written);
        QVERIFY(rewrite.open(QIODevice::ReadWrite));
        QCOMPARE(rewrite.write(bytes), bytes.size());
        rewrite.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
        if (replaced)
            QCOMPARE(::rename(QFile::encodeName(written).constData(),
                              QFile::encodeName(image).constData()),
                     0);
        QCOMPARE(QFileInfo(image).size(), qint64(before.st_size));
        const QString out = Scratch() + "/out.iso";
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(),
                 QStringList{QStringLiteral("Saving the ISO file failed: the loaded image %1 was "
                                            "changed, removed or replaced since it was loaded "
                                            "(%2), and the save takes its files from it. Nothing "
                                            "was saved. Load it again.")
                                 .arg(image, change)});
        QVERIFY(!QFileInfo::exists(out));
    }

    // A boot image whose name holds a line break breaks xorriso's report
    // line: the save stops instead of dropping the boot entry.
    void unreadableBootReportStopsTheSave()
    {
        const QString source = Scratch() + "/src";
        QVERIFY(IsoFixture::WriteFile(source + "/a\nb/boot.img", QByteArray(2048, 'b')));
        QVERIFY(IsoFixture::WriteFile(source + "/x", "x"));
        const QString image = Scratch() + "/break.iso";
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, "-b", "a\nb/boot.img",
                                "-no-emul-boot", source}));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        const QString out = Scratch() + "/out.iso";
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(),
                 QStringList{"Saving the ISO file failed: how the loaded image boots could not be "
                             "read (xorriso's report of it holds a line the page cannot read for "
                             "certain: \"-b '/a\"). Nothing was saved, so that no boot entry is "
                             "lost."});
        QVERIFY(!QFileInfo::exists(out));
    }

    // Names the image cannot hold as given are refused, naming them; nothing
    // of them reaches the tree.
    void givenNamesTheImageCannotHold_data()
    {
        QTest::addColumn<QString>("action"); // add, rename or new
        QTest::addColumn<QString>("given");  // on disk below the scratch folder, or typed
        QTest::addColumn<QString>("message");
        const QString longName(256, 'n');
        QTest::newRow("file with a backslash")
            << "add"
            << "pick/a\\b"
            << "\"SCRATCH/pick/a\\b\" cannot be added: its name contains \"\\\".";
        QTest::newRow("folder holding a backslash")
            << "add"
            << "pick/folder"
            << "\"SCRATCH/pick/folder\" cannot be added: the name of "
               "\"SCRATCH/pick/folder/in\\side\" "
               "contains \"\\\".";
        QTest::newRow("folder deeper than xorriso's paths")
            << "add"
            << "pick/deep"
            << "\"SCRATCH/pick/deep\" cannot be added here: its path in the image would be longer "
               "than the 4094 bytes the image tool (xorriso) takes.";
        QTest::newRow("rename over 255 bytes")
            << "rename" << longName
            << "\"" + longName + "\" cannot be used as a name: it is longer than 255 bytes.";
        QTest::newRow("new folder over 255 bytes")
            << "new" << longName
            << "\"" + longName + "\" cannot be used as a name: it is longer than 255 bytes.";
    }

    void givenNamesTheImageCannotHold()
    {
        QFETCH(QString, action);
        QFETCH(QString, given);
        QFETCH(QString, message);
        const QString source = Scratch() + "/src";
        const QString inner = QString(200, 'p') + '/' + QString(100, 'q');
        QVERIFY(IsoFixture::WriteFile(source + '/' + inner + "/f", "f"));
        const QString image = Scratch() + "/names.iso";
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        QVERIFY(IsoFixture::WriteFile(Scratch() + "/pick/a\\b", "ab"));
        QVERIFY(IsoFixture::WriteFile(Scratch() + "/pick/folder/in\\side", "in"));
        // 21 folders of 191 bytes: 4,039 bytes below the folder picked, more
        // than the 3,792 that the image's folder leaves of 4,094.
        QString deep = Scratch() + "/pick/deep";
        for (int i = 0; i < 21; ++i)
            deep += '/' + QString(190, QChar('a' + i)) + 'x';
        QVERIFY(IsoFixture::WriteFile(deep + "/f", "deep"));
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        const QStringList before = PageTree(page);
        if (action == "add") {
            // Into the image's deepest folder.
            for (const QString& folder : inner.split('/')) {
                const QStringList rows = RowNames(page);
                Table(page)->setCurrentCell(int(rows.indexOf(folder)), 0);
                page.OnListViewDoubleClicked();
            }
            user.AnswerPickFilesAndFolders({Scratch() + '/' + given});
            page.OnAdd();
        } else if (action == "rename") {
            TickOnly(page, {QString(200, 'p')});
            user.AnswerName(given);
            page.OnRename();
        } else {
            user.AnswerName(given);
            page.OnNew();
        }
        QCOMPARE(user.Texts(), QStringList{QString(message).replace("SCRATCH", Scratch())});
        QCOMPARE(PageTree(page), before);
        QVERIFY(page.LeaveQuestion().isEmpty());
    }

    // A picked link to a file adds the file; links inside an added folder
    // stay links.
    void pickedLinksAddWhatTheyLeadTo()
    {
        const QString source = Scratch() + "/src";
        QVERIFY(IsoFixture::WriteFile(source + "/x", "x"));
        const QString image = Scratch() + "/links.iso";
        QVERIFY(Run("xorriso", {"-as", "mkisofs", "-R", "-o", image, source}));
        QVERIFY(IsoFixture::WriteFile(Scratch() + "/target.txt", "target"));
        QVERIFY(QFile::link(Scratch() + "/target.txt", Scratch() + "/picked"));
        QVERIFY(QDir().mkpath(Scratch() + "/folder"));
        QVERIFY(::symlink("../target.txt", QFile::encodeName(Scratch() + "/folder/inner")) == 0);
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        user.AnswerPickFilesAndFolders({Scratch() + "/picked", Scratch() + "/folder"});
        page.OnAdd();
        QCOMPARE(user.Texts(), QStringList());
        const QString out = Scratch() + "/out.iso";
        QVERIFY(SaveAs(page, user, out));
        QCOMPARE(user.Texts(), QStringList{"Save ISO file successfully!"});
        QString listing;
        QVERIFY(
            Run("xorriso", {"-indev", "stdio:" + out, "-find", "/", "-exec", "lsdl"}, &listing));
        QStringList lines;
        for (const QString& line : listing.split('\n'))
            if (line.contains(" '/"))
                lines << line.left(1) + ' ' + line.mid(line.indexOf(" '/") + 1);
        QCOMPARE(lines, (QStringList{"d '/'", "d '/folder'", "l '/folder/inner' -> '../target.txt'",
                                     "- '/picked'", "- '/x'"}));
    }

    // The unpacking for an export keeps no set-user-id, set-group-id or
    // sticky bit, gives the entries this user as owner and leaves pipes out:
    // as root (xorriso then gives the image's owners) and as a desktop user.
    void unpackedEntriesAreTidy()
    {
        QString image;
        QString error;
        QVERIFY2(MakeSpecialImage(Scratch(), &image, &error), qPrintable(error));
        const QString pipeNote = QStringLiteral(
            "These entries are pipes, sockets or devices and cannot be exported: \"pipe\"");
        ScriptedPrompter user;
        CPage4 page;
        QVERIFY(Load(page, user, image));
        QVERIFY(Stage(page));
        QCOMPARE(user.Texts(), QStringList{pipeNote});
        const QString uid = QString::number(::geteuid());
        QCOMPARE(Modes(page.StagingPath()),
                 (QStringList{"/sgid 0 " + uid, "/sticky 0 " + uid, "/suid 0 " + uid}));

        const QString unsupported = AsUser::Unsupported();
        if (!unsupported.isEmpty())
            QSKIP(qPrintable(unsupported));
        QVERIFY(QFile::setPermissions(Scratch(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::ExeOther));
        QVERIFY(QFile::setPermissions(image, QFile::ReadOwner | QFile::ReadOther));
        const AsUser::Result result =
            AsUser::RunPart(AsUser::Nobody(), {QStringLiteral("unpack"), image}, kWaitMs);
        QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.output));
        const QString userId = AsUser::Value(result.output, "euid");
        QCOMPARE(AsUser::Value(result.output, "modes"),
                 QStringList({"/sgid 0 " + userId, "/sticky 0 " + userId, "/suid 0 " + userId})
                     .join('|'));
        QCOMPARE(AsUser::Value(result.output, "messages"), pipeNote);
    }
};

int main(int argc, char** argv)
{
    if (AsUser::IsPart(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        TestEnv env;
        return argc > 3 && QByteArray(argv[2]) == "unpack" ? UnpackPart(QFile::decodeName(argv[3]))
                                                           : 2;
    }
    QApplication app(argc, argv);
    TestEditTree test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_edittree.moc"
