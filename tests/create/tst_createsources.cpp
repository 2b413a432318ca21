// The create page against sources an image cannot take or that change while
// it is made: folders and files the user may not read, pipes, sockets and
// devices are named and asked about before the build, and said again under
// the success; a source that grows, shrinks, is replaced or removed during
// the build fails it, and the image is not saved.
#include "IsoContents.h"
#include "pages/create/CPage3.h"
#include "runtime/tools/ToolPaths.h"
#include "tests/support/AsUser.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kBuildMs = 120000;
const QString kSuccess = QStringLiteral("Create ISO successfully!");
const QFile::Permissions kOpenFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool BindSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= int(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Adds the folder to a new page and presses "create" with output as the save
// dialog's answer; true when the sequence ended with an image.
bool AddAndCreate(CPage3& page, ScriptedPrompter& user, const QString& folder,
                  const QString& output)
{
    user.AnswerPickFolders({folder});
    if (!TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("adddir"))))
        return false;
    user.AnswerSaveFile(output);
    QSignalSpy ended(&page, &CPage3::sigcreateended);
    if (!TestClicks::Click(page.findChild<CImageButton*>(QStringLiteral("create"))))
        return false;
    if (ended.isEmpty() && page.CurrentState() == CPage3::Idle)
        return false;
    if (!QTest::qWaitFor([&ended]() { return ended.count() > 0; }, kBuildMs))
        return false;
    return ended.first().first().toBool();
}

// A folder of what a desktop holds beside files: a pipe, a socket, a
// folder and a file only their owner (root) may read, and, where this
// process may make one, a device node. True when the device was made.
bool WriteMixedFolder(const QString& top, bool* device)
{
    if (!WriteFile(top + "/a.txt", "a") || !WriteFile(top + "/locked/inside.txt", "inside") ||
        !WriteFile(top + "/secret.txt", "secret") ||
        ::mkfifo(QFile::encodeName(top + "/fifo").constData(), 0644) != 0 ||
        !BindSocket(top + "/sock") ||
        !QFile::setPermissions(top + "/locked", QFile::Permissions()) ||
        !QFile::setPermissions(top + "/secret.txt", QFile::Permissions()) ||
        !QFile::setPermissions(top, kOpenFolder))
        return false;
    *device =
        ::mknod(QFile::encodeName(top + "/null").constData(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    return true;
}

// "leftout FOLDER OUTPUT yes|no": as this user, FOLDER added and built into
// OUTPUT, the question about what is left out answered as given.
int LeftOutPart(const QStringList& arguments)
{
    if (arguments.size() < 6)
        return 2;
    TestEnv env;
    ScriptedPrompter user;
    user.SetStrict(false);
    user.AnswerAsk(arguments.at(5) == QLatin1String("yes"));
    CPage3 page;
    page.show();
    const bool built = AddAndCreate(page, user, arguments.at(3), arguments.at(4));
    QStringList asked;
    for (const ScriptedPrompter::Question& question : user.Asked(ScriptedPrompter::Kind::Ask))
        asked << question.text;
    // Each text on one line; "\n" stands for its line breaks.
    const auto line = [](QStringList texts) {
        return texts.join(QLatin1Char('|')).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    };
    QTextStream out(stdout);
    out << "built=" << (built ? "yes" : "no") << "\n"
        << "asked=" << line(asked) << "\n"
        << "texts=" << line(user.Texts()) << "\n";
    return 0;
}

} // namespace

class TestCreateSources : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    QString m_src;
    QString m_out;

private slots:
    void initTestCase()
    {
        for (const char* tool : {"7zz", "genisoimage"})
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    }

    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_src = m_env->Scratch() + "/src";
        m_out = m_env->Scratch() + "/out";
        QVERIFY(QDir().mkpath(m_src));
        QVERIFY(QDir().mkpath(m_out));
    }

    void cleanup()
    {
        // The locked entries go with their folder.
        QFile::setPermissions(m_src + "/Top/locked", kOpenFolder);
        m_env.reset();
    }

    void leftOutAsRoot_data();
    void leftOutAsRoot();
    void leftOutAsUser_data();
    void leftOutAsUser();
    void nothingLeftToBuild();
    void sourceChangedDuringTheBuild_data();
    void sourceChangedDuringTheBuild();
};

void TestCreateSources::leftOutAsRoot_data()
{
    QTest::addColumn<bool>("buildTheRest");
    QTest::newRow("left out, the rest built") << true;
    QTest::newRow("cancelled") << false;
}

// Root reads every file and folder; pipes, sockets and devices are still no
// files: named, asked about, said again under the success.
void TestCreateSources::leftOutAsRoot()
{
    QFETCH(bool, buildTheRest);
    if (::geteuid() != 0)
        QSKIP("root's view of the same folder needs root");
    const QString top = m_src + "/Top";
    bool device = false;
    QVERIFY(WriteMixedFolder(top, &device));
    const QString special = device ? QStringLiteral("Top/fifo, Top/null, Top/sock")
                                   : QStringLiteral("Top/fifo, Top/sock");
    ScriptedPrompter user;
    user.AnswerAsk(buildTheRest);
    CPage3 page;
    page.show();
    const QString image = m_out + "/x.iso";
    QCOMPARE(AddAndCreate(page, user, top, image), buildTheRest);

    const QString lines = "Not files or folders (pipes, sockets, devices): " + special + ".";
    QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).size(), 1);
    QCOMPARE(user.Asked(ScriptedPrompter::Kind::Ask).first().text,
             "These entries cannot be put into the image:\n" + lines +
                 "\nLeave them out and create the image with the rest?");
    if (!buildTheRest) {
        QCOMPARE(user.Texts(), QStringList());
        QCOMPARE(Entries(m_out), QStringList());
        return;
    }
    QCOMPARE(user.Texts(),
             QStringList{kSuccess + "\n\nLeft out of the image, as you chose:\n" + lines});
    QString error;
    QCOMPARE(IsoContents::ImageTree(image, nullptr, &error),
             (QStringList{"D Top", "D Top/locked", "F Top/a.txt 1", "F Top/locked/inside.txt 6",
                          "F Top/secret.txt 6"}));
}

void TestCreateSources::leftOutAsUser_data()
{
    QTest::addColumn<bool>("buildTheRest");
    QTest::newRow("left out, the rest built") << true;
    QTest::newRow("cancelled") << false;
}

// A desktop user may not read root's folder and file: they are named with the
// pipe and the socket, and nothing is built without the user's word.
void TestCreateSources::leftOutAsUser()
{
    QFETCH(bool, buildTheRest);
    const QString unsupported = AsUser::Unsupported();
    if (!unsupported.isEmpty())
        QSKIP(qPrintable(unsupported));
    const QString top = m_src + "/Top";
    bool device = false;
    QVERIFY(WriteMixedFolder(top, &device));
    for (const QString& folder : {m_env->Scratch(), m_src})
        QVERIFY(QFile::setPermissions(folder, kOpenFolder));
    QVERIFY(QFile::setPermissions(m_out, kOpenFolder | QFile::WriteGroup | QFile::WriteOther));
    const QString image = m_out + "/x.iso";
    const AsUser::Result result = AsUser::RunPart(
        AsUser::Nobody(), {"leftout", top, image, buildTheRest ? "yes" : "no"}, kBuildMs);
    QVERIFY2(result.ended && result.exitCode == 0, qPrintable(result.output));

    const QString special = device ? QStringLiteral("Top/fifo, Top/null, Top/sock")
                                   : QStringLiteral("Top/fifo, Top/sock");
    const QString lines = "No permission to read: Top/locked, Top/secret.txt.\\nNot files or "
                          "folders (pipes, sockets, devices): " +
                          special + ".";
    QCOMPARE(AsUser::Value(result.output, "asked"),
             "These entries cannot be put into the image:\\n" + lines +
                 "\\nLeave them out and create the image with the rest?");
    if (!buildTheRest) {
        QCOMPARE(AsUser::Value(result.output, "built"), QString("no"));
        QCOMPARE(AsUser::Value(result.output, "texts"), QString());
        QCOMPARE(Entries(m_out), QStringList());
        return;
    }
    QCOMPARE(AsUser::Value(result.output, "built"), QString("yes"));
    QCOMPARE(AsUser::Value(result.output, "texts"),
             kSuccess + "\\n\\nLeft out of the image, as you chose:\\n" + lines);
    QString error;
    QCOMPARE(IsoContents::ImageTree(image, nullptr, &error),
             (QStringList{"D Top", "F Top/a.txt 1"}));
}

// Nothing but a pipe: there is no image to build, and no question.
void TestCreateSources::nothingLeftToBuild()
{
    const QString fifo = m_src + "/fifo";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ScriptedPrompter user;
    CPage3 page;
    page.show();
    user.AnswerOpenFiles({fifo});
    QVERIFY(TestClicks::Click(page.findChild<CImageButton*>("addfile")));
    user.AnswerSaveFile(m_out + "/x.iso");
    QSignalSpy ended(&page, &CPage3::sigcreateended);
    QVERIFY(TestClicks::Click(page.findChild<CImageButton*>("create")));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kBuildMs);
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(user.Log(),
             (QStringList{"OpenFiles", "SaveFile: ISO Files(*.ISO)",
                          "Message: Creating the ISO file failed: nothing that was added can be "
                          "put into the image.\nNot files or folders (pipes, sockets, devices): "
                          "fifo."}));
    QCOMPARE(Entries(m_out), QStringList());
}

void TestCreateSources::sourceChangedDuringTheBuild_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("grown before the tool read it") << "grow-before";
    QTest::newRow("replaced by a file of the same size") << "replace";
    QTest::newRow("removed") << "remove";
    QTest::newRow("grown while the tool ran") << "grow-during";
    QTest::newRow("shrunk while the tool ran") << "shrink-during";
}

// The real genisoimage reads a large sparse file first while the wrapper
// changes a later one; the build fails naming it, and the file that was at
// the chosen path before is kept.
void TestCreateSources::sourceChangedDuringTheBuild()
{
    QFETCH(QString, mode);
    const QString top = m_src + "/Top";
    {
        QDir().mkpath(top);
        QFile big(top + "/a_big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(300 * 1024 * 1024)); // sparse
    }
    QVERIFY(WriteFile(top + "/z.bin", QByteArray(100000, 'z')));
    qputenv("ORVANE_REAL_MKISOFS", QFile::encodeName(ToolPaths::Resolve(ToolPaths::Mkisofs)));
    qputenv("CHANGE_MODE", mode.toUtf8());
    qputenv("CHANGE_FILE", QFile::encodeName(top + "/z.bin"));
    ToolPaths::SetOverride(ToolPaths::Mkisofs,
                           QStringLiteral(ORVANE_TEST_DIR "/create/changing_mkisofs.sh"));
    const QString image = m_out + "/x.iso";
    QVERIFY(WriteFile(image, "the image that was there"));

    ScriptedPrompter user;
    CPage3 page;
    page.show();
    QVERIFY(!AddAndCreate(page, user, top, image));
    qunsetenv("CHANGE_MODE");
    QCOMPARE(user.Texts(),
             QStringList{"Creating the ISO file failed: a file changed or disappeared while the "
                         "image was being made: Top/z.bin. The image was not saved; press "
                         "\"create\" again to build it from the files as they are now."});
    QCOMPARE(ReadFile(image), QByteArray("the image that was there"));
    QTRY_COMPARE(Entries(m_out), QStringList{"x.iso"});
}

int main(int argc, char** argv)
{
    if (AsUser::IsPart(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QStringList arguments = app.arguments();
        return arguments.at(2) == QLatin1String("leftout") ? LeftOutPart(arguments) : 2;
    }
    QApplication app(argc, argv);
    TestCreateSources test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_createsources.moc"
