/*
 * Runs the built orvane program as a separate process, as an unprivileged user when AsUser allows
 * it, and checks its exit status, its standard output and error, and the files it leaves.
 * initTestCase builds a source tree and an ISO from it inside a world-writable temporary folder
 * under /tmp that every later test reads. Start prepares the environment and launches the program,
 * and Run waits for it and collects the result. interruptStops uses Start directly so it can
 * signal the program while it runs.
 */
#include "tests/extract/IsoFixture.h"
#include "tests/support/AsUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// The single limit, 120 seconds, used for every wait on the program and on xorriso.
constexpr int kWaitMs = 120000;

QString Program()
{
    return QStringLiteral(ORVANE_BUILD_DIR "/orvane");
}

// status stays -1 when the program timed out or did not exit normally; otherwise it is the exit
// code.
struct Ran
{
    int status = -1;
    QString out;
    QString err;
};

// The program as a desktop user: not root when the tests are, no display.
std::unique_ptr<QProcess> Start(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Display and runtime variables are removed so the program starts with no display, which
    // helpAndUsage relies on.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The test's own folders belong to root; the other user finds its own under HOME.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    // HOME points at /tmp, a folder the other user can use for its own data.
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    process->setProcessEnvironment(env);
    // When switching users is possible, setpriv sets the real and effective user and group to the
    // nobody account and drops extra groups before running the program. Otherwise the program runs
    // as the test's own user.
    if (AsUser::Unsupported().isEmpty()) {
        const AsUser::Account user = AsUser::Nobody();
        process->start(QStringLiteral("setpriv"),
                       QStringList{QStringLiteral("--reuid=%1").arg(user.uid),
                                   QStringLiteral("--regid=%1").arg(user.gid),
                                   QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                   Program()} +
                           arguments);
    } else {
        process->start(Program(), arguments);
    }
    // Closing stdin gives the program end-of-file at once if it ever reads input.
    process->closeWriteChannel();
    return process;
}

// On timeout the result keeps status -1 and empty output. The QProcess is destroyed on return,
// which kills a program that is still running.
Ran Run(const QStringList& arguments)
{
    auto process = Start(arguments);
    Ran ran;
    if (!process->waitForFinished(kWaitMs))
        return ran;
    ran.status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    ran.out = QString::fromUtf8(process->readAllStandardOutput());
    ran.err = QString::fromUtf8(process->readAllStandardError());
    return ran;
}

// An unreadable file reads as "(missing)", so a comparison with expected content fails visibly.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class TestCli final : public QObject
{
    Q_OBJECT

private:
    // A unique folder under /tmp, removed with its contents when the test object is destroyed.
    QTemporaryDir m_dir{QStringLiteral("/tmp/tst_cli-XXXXXX")};
    QString m_source;
    QString m_image;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Opened to all users, so the nobody account can create files inside.
        QVERIFY(m_dir.isValid());
        // The other user works in it.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::WriteOther |
                                                QFile::ExeOther);
        m_source = Path(QStringLiteral("source"));
        QVERIFY(IsoFixture::MakeStandardSource(m_source));
        m_image = Path(QStringLiteral("standard.iso"));
        QString error;
        QVERIFY2(IsoFixture::MakeImage(m_source, m_image,
                                       {QStringLiteral("-R"), QStringLiteral("-J")}, &error),
                 qPrintable(error));
    }

    // Help, version and wrong usage answer without a display.
    void helpAndUsage_data()
    {
        // Status 0 answers go to standard output and usage errors exit with 2 on standard error.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // on standard output for 0, else standard error
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: orvane [IMAGE]";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "orvane 1.0.0";
        // Adds rows such as "list --help" that expect "Usage: orvane list".
        for (const char* verb : {"list", "extract", "create", "edit"})
            QTest::addRow("%s --help", verb)
                << QStringList{QLatin1String(verb), "--help"} << 0
                << QStringLiteral("Usage: orvane %1").arg(QLatin1String(verb));
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "Usage:";
        QTest::newRow("list without image") << QStringList{"list"} << 2 << "one image is needed";
        QTest::newRow("extract, unknown option")
            << QStringList{"extract", "--frobnicate", "a", "b"} << 2 << "unknown option";
        QTest::newRow("create, unknown type")
            << QStringList{"create", "--type", "floppy", "a.iso", "src"} << 2 << "unknown type";
    }
    void helpAndUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const Ran ran = Run(arguments);
        QCOMPARE(ran.status, status);
        // On failure the message shows both streams.
        QVERIFY2((status == 0 ? ran.out : ran.err).contains(says), qPrintable(ran.out + ran.err));
    }

    // One line per entry, every entry.
    void list()
    {
        const Ran ran = Run({QStringLiteral("list"), m_image});
        QCOMPARE(ran.status, 0);
        const QStringList lines = ran.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), IsoFixture::TreeEntries(m_source).size());
        bool readme = false;
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            QCOMPARE(fields.size(), 4);
            if (fields.at(3) == QLatin1String("boot/grub"))
                QCOMPARE(fields.at(0), QStringLiteral("d"));
            if (fields.at(3) == QLatin1String("readme.txt")) {
                readme = true;
                QCOMPARE(fields.at(0), QStringLiteral("f"));
                QCOMPARE(fields.at(1), QString::number(Read(m_source + "/readme.txt").size()));
                QCOMPARE(fields.at(2).size(), 19);
            }
        }
        // Without this flag, a missing readme line would skip the checks above and still pass.
        QVERIFY(readme);
    }

    // The whole image, named entries, and what is already there: an error
    // without an option, replaced or kept with one.
    void extract()
    {
        // A full extraction must reproduce the source tree, and the success message goes to
        // standard error.
        const QString dest = Path(QStringLiteral("all"));
        Ran ran = Run({QStringLiteral("extract"), m_image, dest});
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.contains(QStringLiteral("Extract files successfully")),
                 qPrintable(ran.err));
        QCOMPARE(IsoFixture::CompareTrees(m_source, dest), QString());

        const QString some = Path(QStringLiteral("some"));
        // A file of the user's own is in the way, so a plain extract must stop with status 1 and
        // touch nothing.
        QVERIFY(IsoFixture::WriteFile(some + QStringLiteral("/readme.txt"), "mine\n"));
        // The user's own folder: the test made it, the user may write in it.
        QFile::setPermissions(some, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
        ran = Run({QStringLiteral("extract"), m_image, some, QStringLiteral("readme.txt"),
                   QStringLiteral("boot/grub")});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(QStringLiteral("--overwrite or --skip-existing")),
                 qPrintable(ran.err));
        QCOMPARE(IsoFixture::TreeEntries(some), QStringList{"readme.txt"});
        QCOMPARE(Read(some + QStringLiteral("/readme.txt")), QByteArray("mine\n"));

        // With --skip-existing the user's file stays. "/boot/grub/", written with slashes, lands
        // as some/grub under its last name, not its full path.
        ran = Run({QStringLiteral("extract"), QStringLiteral("--skip-existing"), m_image, some,
                   QStringLiteral("readme.txt"), QStringLiteral("/boot/grub/")});
        QCOMPARE(ran.status, 0);
        QCOMPARE(Read(some + QStringLiteral("/readme.txt")), QByteArray("mine\n"));
        QCOMPARE(IsoFixture::CompareEntries(m_source + QStringLiteral("/boot/grub"),
                                            some + QStringLiteral("/grub")),
                 QString());

        // With --overwrite the user's file is replaced by the image's copy.
        ran = Run({QStringLiteral("extract"), QStringLiteral("--overwrite"), m_image, some,
                   QStringLiteral("readme.txt")});
        QCOMPARE(ran.status, 0);
        QCOMPARE(Read(some + QStringLiteral("/readme.txt")), Read(m_source + "/readme.txt"));

        // Naming an entry the image lacks fails with status 1.
        ran = Run({QStringLiteral("extract"), m_image, some, QStringLiteral("no/such")});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(QStringLiteral("holds no entry no/such")), qPrintable(ran.err));
    }

    // create then list and extract again gives the sources back; an existing
    // output is kept unless asked.
    void createRoundTrip()
    {
        // A folder and a file given as sources end up at the image root under their own names, as
        // back/boot below shows.
        const QString out = Path(QStringLiteral("made.iso"));
        Ran ran =
            Run({QStringLiteral("create"), QStringLiteral("--label"), QStringLiteral("MYDISC"), out,
                 m_source + QStringLiteral("/boot"), m_source + QStringLiteral("/readme.txt")});
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.contains(QStringLiteral("Create ISO successfully!")), qPrintable(ran.err));
        QProcess info;
        // xorriso reads the new image's volume descriptor, and its output must contain the label.
        info.start(QStringLiteral("xorriso"),
                   {QStringLiteral("-indev"), out, QStringLiteral("-pvd_info")});
        QVERIFY(info.waitForFinished(kWaitMs));
        QVERIFY(QString::fromUtf8(info.readAll()).contains(QStringLiteral("MYDISC")));

        const QString back = Path(QStringLiteral("back"));
        ran = Run({QStringLiteral("extract"), out, back});
        QCOMPARE(ran.status, 0);
        QCOMPARE(IsoFixture::CompareEntries(m_source + QStringLiteral("/boot"),
                                            back + QStringLiteral("/boot")),
                 QString());

        // A second create onto the same path without --overwrite fails and leaves the image byte
        // for byte as it was.
        const QByteArray before = Read(out);
        ran = Run({QStringLiteral("create"), out, m_source + QStringLiteral("/readme.txt")});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(QStringLiteral("--overwrite")), qPrintable(ran.err));
        QCOMPARE(Read(out), before);
    }

    // The changes in the order given, saved as a new image; a refused change
    // saves nothing.
    void edit()
    {
        // Readable by owner and others only, so the nobody account can read it when it adds the
        // file.
        const QString out = Path(QStringLiteral("edited.iso"));
        const QString added = Path(QStringLiteral("note.txt"));
        QVERIFY(IsoFixture::WriteFile(added, "note\n"));
        QFile::setPermissions(added, QFile::ReadOwner | QFile::ReadOther);
        // --mkdir /notes comes before --add into /notes, because the changes run in the order
        // given.
        Ran ran = Run({QStringLiteral("edit"), m_image, out, QStringLiteral("--mkdir"),
                       QStringLiteral("/notes"), QStringLiteral("--add"),
                       added + QStringLiteral("=/notes/note.txt"), QStringLiteral("--delete"),
                       QStringLiteral("/data"), QStringLiteral("--rename"),
                       QStringLiteral("/readme.txt=/README.txt")});
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.contains(QStringLiteral("Save ISO file successfully!")),
                 qPrintable(ran.err));
        ran = Run({QStringLiteral("list"), out});
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.out.contains(QStringLiteral("\tnotes/note.txt\n")), qPrintable(ran.out));
        QVERIFY(ran.out.contains(QStringLiteral("\tREADME.txt\n")));
        QVERIFY(!ran.out.contains(QStringLiteral("\treadme.txt\n")));
        // Nothing under data/ remains after deleting /data.
        QVERIFY(!ran.out.contains(QStringLiteral("\tdata/")));

        // A change that cannot apply, such as deleting an absent entry, fails with status 1 and
        // creates no output file.
        const QString refused = Path(QStringLiteral("refused.iso"));
        ran = Run({QStringLiteral("edit"), m_image, refused, QStringLiteral("--delete"),
                   QStringLiteral("/no/such")});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(QStringLiteral("Nothing was saved.")), qPrintable(ran.err));
        QVERIFY(!QFileInfo::exists(refused));
    }

    // Ctrl+C stops the work like Stop: status 130, nothing left behind.
    void interruptStops()
    {
        const QString big = Path(QStringLiteral("big"));
        QVERIFY(QDir().mkpath(big));
        QFile sparse(big + QStringLiteral("/zeros.bin"));
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        // resize sets a length of 2 GiB without writing any data.
        QVERIFY(sparse.resize(qint64(2) << 30));
        sparse.close();
        QFile::setPermissions(big + QStringLiteral("/zeros.bin"),
                              QFile::ReadOwner | QFile::ReadOther);
        const QString out = Path(QStringLiteral("stopped.iso"));
        auto process = Start({QStringLiteral("create"), out, big});
        // Stopped once genisoimage is under way.
        QByteArray said;
        // readAllStandardError returns only bytes not yet read, so the text is collected until the
        // message appears.
        QTRY_VERIFY_WITH_TIMEOUT(
            (said += process->readAllStandardError()).contains("Creating ISO file"), kWaitMs);
        // A short pause so the signal arrives during the work, not at its start.
        QTest::qWait(300);
        // setpriv became the program by exec: the signal reaches it.
        ::kill(pid_t(process->processId()), SIGINT);
        QVERIFY(process->waitForFinished(kWaitMs));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        // 130 is 128 plus SIGINT's number 2, the usual status for a program stopped by Ctrl+C.
        QCOMPARE(process->exitCode(), 130);
        QVERIFY(!QFileInfo::exists(out));
        // Lists hidden entries too, so any leftover whose name contains stopped.iso is caught and
        // shown in the failure message.
        QStringList left =
            QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.filter(QStringLiteral("stopped.iso")).isEmpty(), qPrintable(left.join(' ')));
    }
};

// A core application only: the program under test runs without any GUI in this process.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
