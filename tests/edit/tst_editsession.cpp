#include "runtime/edit/EditSession.h"
#include "runtime/image/BootPlan.h"
#include "runtime/image/Iso9660Reader.h"
#include "tests/edit/HeadlessEdit.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/BootFixtures.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// Every path of an image's tree ("a/b"), sorted; empty when it cannot be read.
QStringList Paths(const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(file);
    if (!volume)
        return {};
    QStringList paths;
    for (const Iso9660Reader::Entry& entry : volume->entries)
        paths << entry.path;
    paths.sort();
    return paths;
}

} // namespace

// The edit session and its jobs without a window, by image paths, as the
// command line uses them: `orvane edit IMAGE OUT --add SOURCE=/PATH ...`.
class TestEditSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    BootFixtures::Fixture m_fixture;

    QString Scratch() const { return m_env->Scratch(); }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_fixture = BootFixtures::Isolinux(Scratch());
        QVERIFY2(!m_fixture.iso.isEmpty(), qPrintable(m_fixture.error));
    }

    void cleanup() { m_env.reset(); }

    // Files and folders added (one under a name of its own, one into a folder
    // made first), an entry deleted, a folder renamed: the saved image holds
    // the image's tree with exactly these changes, their bytes, the volume id
    // and the boot entry.
    void editsByImagePathsAreSaved()
    {
        const QString extra = Scratch() + "/extra";
        QVERIFY(IsoFixture::WriteFile(extra + "/added.txt", "added"));
        QVERIFY(IsoFixture::WriteFile(extra + "/notes.txt", "notes"));
        QVERIFY(IsoFixture::WriteFile(extra + "/pack/inner/deep.txt", "deep"));
        EditSession session;
        const JobOutcome loaded = HeadlessEdit::Load(session, m_fixture.iso);
        QCOMPARE(loaded.kind, JobOutcome::Done);
        QCOMPARE(loaded.text, QString());
        QCOMPARE(session.Notes(), QStringList());
        QVERIFY(!session.HasUnsavedChanges());

        QCOMPARE(session.AddAt(extra + "/added.txt", "/added.txt"), QString());
        QCOMPARE(session.AddAt(extra + "/pack", "/docs/pack/"), QString());
        QCOMPARE(session.AddAt(extra + "/notes.txt", "/docs/guide/Notes For Later.txt"), QString());
        QCOMPARE(session.MakeFolderAt("/empty"), QString());
        QCOMPARE(session.AddAt(extra + "/added.txt", "/empty/again.txt"), QString());
        QCOMPARE(session.DeleteAt("/data.bin"), QString());
        QCOMPARE(session.RenameAt("/docs/guide", "/docs/chapters"), QString());
        QVERIFY(session.HasUnsavedChanges());

        const QString out = Scratch() + "/saved.iso";
        const JobOutcome saved = HeadlessEdit::Save(session, out);
        QCOMPARE(saved.text, QStringLiteral("Save ISO file successfully!"));
        QCOMPARE(saved.kind, JobOutcome::Done);
        QCOMPARE(saved.folder, Scratch());

        QStringList expected = Paths(m_fixture.iso);
        QVERIFY(expected.contains("isolinux/isolinux.bin"));
        expected.removeAll("data.bin");
        expected.replaceInStrings(QRegularExpression("^docs/guide"), "docs/chapters");
        expected << "added.txt"
                 << "docs/pack"
                 << "docs/pack/inner"
                 << "docs/pack/inner/deep.txt"
                 << "docs/chapters/Notes For Later.txt"
                 << "empty"
                 << "empty/again.txt";
        expected.sort();
        QCOMPARE(Paths(out), expected);

        const QString unpacked = Scratch() + "/unpacked";
        QString error;
        QVERIFY2(BootFixtures::Run(
                     "xorriso",
                     {"-osirrox", "on", "-indev", "stdio:" + out, "-extract", "/", unpacked},
                     &error),
                 qPrintable(error));
        const QString root = Scratch() + "/isolinux-root";
        QCOMPARE(IsoFixture::CompareEntries(extra + "/pack", unpacked + "/docs/pack"), QString());
        QCOMPARE(IsoFixture::CompareEntries(extra + "/notes.txt",
                                            unpacked + "/docs/chapters/Notes For Later.txt"),
                 QString());
        QCOMPARE(IsoFixture::CompareEntries(root + "/docs/guide/chapter one.txt",
                                            unpacked + "/docs/chapters/chapter one.txt"),
                 QString());
        QCOMPARE(IsoFixture::CompareEntries(extra + "/added.txt", unpacked + "/empty/again.txt"),
                 QString());

        QFile image(out);
        QVERIFY(image.open(QIODevice::ReadOnly));
        const std::optional<BootPlan> plan = BootPlan::ForImage(image, nullptr);
        QVERIFY(plan.has_value());
        QVERIFY2(plan->arguments.contains(m_fixture.volumeId),
                 qPrintable(plan->arguments.join(' ')));
        QCOMPARE(plan->arguments.count("-b"), 1);
        QVERIFY2(plan->arguments.contains("isolinux/isolinux.bin"),
                 qPrintable(plan->arguments.join(' ')));
        // Saved: nothing left to save, the loaded image untouched.
        QVERIFY(!session.HasUnsavedChanges());
        QCOMPARE(session.ImageChanged(), QString());
    }

    // Edits that cannot be made are refused with the reason, and change
    // nothing: not the tree, not the commands of the save.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        const QString longName(256, 'n');
        QTest::newRow("delete a missing entry") << "delete"
                                                << "/nothing"
                                                << ""
                                                << "There is no entry \"/nothing\" in the image.";
        QTest::newRow("delete in a missing folder") << "delete"
                                                    << "/no/where"
                                                    << ""
                                                    << "There is no folder \"/no\" in the image.";
        QTest::newRow("relative path") << "delete"
                                       << "docs/readme.txt"
                                       << ""
                                       << "\"docs/readme.txt\" is not a path in the image: it is "
                                          "written as /folder/name, without \".\" or \"..\" parts.";
        QTest::newRow("dot dot") << "delete"
                                 << "/docs/../data.bin"
                                 << ""
                                 << "\"/docs/../data.bin\" is not a path in the image: it is "
                                    "written as /folder/name, without \".\" or \"..\" parts.";
        QTest::newRow("the top folder") << "delete"
                                        << "/"
                                        << ""
                                        << "\"/\" is the image's top folder: name an entry in it, "
                                           "as /name.";
        QTest::newRow("backslash names no folder")
            << "mkdir"
            << "/docs\\guide/new"
            << ""
            << "There is no folder \"/docs\\guide\" in the image.";
        QTest::newRow("rename into another folder")
            << "rename"
            << "/data.bin"
            << "/docs/data.bin"
            << "\"/data.bin\" cannot become \"/docs/data.bin\": an entry is renamed inside its "
               "own folder.";
        QTest::newRow("rename onto an entry")
            << "rename"
            << "/data.bin"
            << "/docs"
            << "The folder already holds an entry named \"docs\".";
        QTest::newRow("rename a missing entry") << "rename"
                                                << "/gone"
                                                << "/here"
                                                << "There is no entry \"/gone\" in the image.";
        QTest::newRow("new folder over an entry")
            << "mkdir"
            << "/docs/readme.txt"
            << ""
            << "\"readme.txt\" cannot be used as a new folder's name here.";
        QTest::newRow("new folder inside a file")
            << "mkdir"
            << "/data.bin/x"
            << ""
            << "There is no folder \"/data.bin\" in the image.";
        QTest::newRow("new folder name too long")
            << "mkdir"
            << "/" + longName << ""
            << "\"" + longName + "\" cannot be used as a name: it is longer than 255 bytes.";
        QTest::newRow("add a missing file")
            << "add"
            << "SCRATCH/missing.txt"
            << "/missing.txt"
            << "These were not added: the folder already holds an entry of that name, or they "
               "cannot be read: SCRATCH/missing.txt";
        QTest::newRow("add onto an entry")
            << "add"
            << "SCRATCH/file.txt"
            << "/data.bin"
            << "These were not added: the folder already holds an entry of that name, or they "
               "cannot be read: SCRATCH/file.txt";
        QTest::newRow("add under a name with a backslash")
            << "add"
            << "SCRATCH/file.txt"
            << "/a\\b"
            << "\"SCRATCH/file.txt\" cannot be added: its name contains \"\\\".";
    }

    void refusalsChangeNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        first.replace("SCRATCH", Scratch());
        message.replace("SCRATCH", Scratch());
        QVERIFY(IsoFixture::WriteFile(Scratch() + "/file.txt", "file"));
        EditSession session;
        QCOMPARE(HeadlessEdit::Load(session, m_fixture.iso).kind, JobOutcome::Done);
        const ItemTree before = session.Tree();
        QString refusal;
        if (action == "delete")
            refusal = session.DeleteAt(first);
        else if (action == "rename")
            refusal = session.RenameAt(first, second);
        else if (action == "mkdir")
            refusal = session.MakeFolderAt(first);
        else
            refusal = session.AddAt(first, second);
        QCOMPARE(refusal, message);
        QCOMPARE(session.Commands(), QStringList());
        QVERIFY(!session.HasUnsavedChanges());
        QCOMPARE(session.Tree().root.children.size(), before.root.children.size());
        QVERIFY(session.Tree().Find("data.bin"));
        QVERIFY(session.Tree().Find("docs\\readme.txt"));
    }

    // The boot image deleted: the save asks before it drops the boot entry;
    // "no" ends it with nothing written and nothing to tell, "yes" saves.
    void lostBootEntryIsAsked()
    {
        EditSession session;
        QCOMPARE(HeadlessEdit::Load(session, m_fixture.iso).kind, JobOutcome::Done);
        QCOMPARE(session.DeleteAt("/isolinux/isolinux.bin"), QString());
        const QString out = Scratch() + "/without-boot.iso";
        HeadlessEdit::Answers answers;
        const JobOutcome declined = HeadlessEdit::Save(session, out, &answers);
        QCOMPARE(declined.kind, JobOutcome::Stopped);
        QCOMPARE(declined.text, QString());
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY2(answers.asked.constFirst().contains("isolinux/isolinux.bin"),
                 qPrintable(answers.asked.constFirst()));
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(session.HasUnsavedChanges());

        answers.yes = true;
        const JobOutcome saved = HeadlessEdit::Save(session, out, &answers);
        QCOMPARE(saved.kind, JobOutcome::Done);
        QFile image(out);
        QVERIFY(image.open(QIODevice::ReadOnly));
        const std::optional<BootPlan> plan = BootPlan::ForImage(image, nullptr);
        QVERIFY(plan.has_value());
        QVERIFY(!plan->arguments.contains("-b"));
        QVERIFY(!Paths(out).contains("isolinux/isolinux.bin"));
    }

    // An image with a UDF tree beside its ISO 9660 one (as Windows installer
    // images have): the save says first that the UDF tree is not kept, and
    // how many files only it holds; it saves only when agreed.
    void udfTreeNotKeptIsAsked()
    {
        const QString source = Scratch() + "/windows";
        for (const char* name : {"README.TXT", "setup.exe", "sources/install.wim"}) {
            QFile file(source + "/" + name);
            QVERIFY(QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) &&
                    file.write(name) > 0);
        }
        const QString image = Scratch() + "/windows.iso";
        QString error;
        QVERIFY2(BootFixtures::Run("genisoimage",
                                   {"-quiet", "-udf", "-hide", "sources", "-hide", "setup.exe",
                                    "-o", image, source},
                                   &error),
                 qPrintable(error));
        EditSession session;
        QCOMPARE(HeadlessEdit::Load(session, image).kind, JobOutcome::Done);
        QVERIFY(session.HasUdf());
        const QString out = Scratch() + "/saved.iso";
        HeadlessEdit::Answers answers;
        const JobOutcome declined = HeadlessEdit::Save(session, out, &answers);
        QCOMPARE(declined.kind, JobOutcome::Stopped);
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY2(answers.asked.constFirst().contains("not the UDF tree, nor the 2 files only "
                                                     "that tree holds"),
                 qPrintable(answers.asked.constFirst()));
        QVERIFY(!QFileInfo::exists(out));

        answers.yes = true;
        QCOMPARE(HeadlessEdit::Save(session, out, &answers).kind, JobOutcome::Done);
        QCOMPARE(Paths(out), QStringList{"README.TXT"});

        // Without UDF nothing is asked.
        EditSession plain;
        QCOMPARE(HeadlessEdit::Load(plain, m_fixture.iso).kind, JobOutcome::Done);
        QVERIFY(!plain.HasUdf());
    }

    // What cannot be loaded fails with the reason and leaves the session
    // empty; what the load cannot show is told with its success; a save
    // refuses to write over the loaded image.
    void loadAndSaveOutcomes()
    {
        const QString odd = Scratch() + "/odd";
        QVERIFY(IsoFixture::WriteFile(odd + "/e\\f", "ef"));
        QVERIFY(IsoFixture::WriteFile(odd + "/plain.txt", "plain"));
        const QString oddImage = Scratch() + "/odd.iso";
        QString error;
        QVERIFY2(IsoFixture::MakeImage(odd, oddImage, {"-R"}, &error), qPrintable(error));
        EditSession shown;
        const JobOutcome told = HeadlessEdit::Load(shown, oddImage);
        QCOMPARE(told.kind, JobOutcome::Done);
        QCOMPARE(told.text, QStringLiteral("These entries hold a backslash in their names and are "
                                           "not shown: \"e\\f\". They cannot be changed here; "
                                           "the save keeps them as they are, and deleting the "
                                           "folder that holds them removes them with it."));
        QCOMPARE(shown.Notes(), QStringList{told.text});

        const QString bogus = Scratch() + "/bogus.iso";
        QVERIFY(IsoFixture::WriteFile(bogus, QByteArray(70000, 'x')));
        EditSession session;
        JobOutcome outcome = HeadlessEdit::Load(session, bogus);
        QCOMPARE(outcome.kind, JobOutcome::Failed);
        QCOMPARE(outcome.text, QStringLiteral("The image cannot be edited: bogus.iso is not an ISO "
                                              "image, or it is damaged."));
        QVERIFY(!session.IsLoaded());
        outcome = HeadlessEdit::Load(session, Scratch() + "/missing.iso");
        QCOMPARE(outcome.text, QStringLiteral("The image cannot be edited: %1 could not be "
                                              "opened (No such file or directory).")
                                   .arg(Scratch() + "/missing.iso"));
        QCOMPARE(HeadlessEdit::Load(session, m_fixture.iso).kind, JobOutcome::Done);
        outcome = HeadlessEdit::Save(session, m_fixture.iso);
        QCOMPARE(outcome.text, QStringLiteral("The ISO file cannot be saved over the loaded image "
                                              "or inside the staging folder. Choose another "
                                              "file."));
        QCOMPARE(session.ImageChanged(), QString());
    }
};

QTEST_GUILESS_MAIN(TestEditSession)
#include "tst_editsession.moc"
