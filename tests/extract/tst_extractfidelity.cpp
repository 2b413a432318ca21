/*
 * Runs the program's extract command end to end and checks the result against independent tools.
 * initTestCase builds one Linux source tree with MakeSource that every case shares; each case
 * turns it into an image with genisoimage, extracts it once with xorriso as the reference and once
 * with the program, started by Orvane as root or as another account through setpriv, and compares
 * the two Snapshot listings. Two more cases cover an exFAT destination on a loop device and a tree
 * held only in UDF. cleanupTestCase reopens read-only folders so the temporary folder can be
 * removed.
 */
#include "tests/extract/IsoFixture.h"
#include "tests/support/AsUser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// What "orvane extract" writes, judged against what a Linux reader makes of
// the image (xorriso extracting the Rock Ridge tree, else the Joliet one,
// else ISO 9660): the same names, links as links, the same permission bits
// and times. Run as root and as a desktop user.
namespace {

constexpr int kWaitMs = 120000;

// A name with non-ASCII letters, far longer than ISO 9660's short names; the tests look for it
// only in rows with Rock Ridge and on the exFAT destination.
const QString kLong =
    QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_"
                   "\u00fcn\u00efc\u00f8d\u00e9_"
                   "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
                   "bbbbbbbbb.txt");

bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // Any failed start, timeout, crash or nonzero exit gives false; the merged output is still
    // handed back for the failure message.
    const bool ok = tool.waitForFinished(kWaitMs) && tool.exitStatus() == QProcess::NormalExit &&
                    tool.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(tool.readAll());
    return ok;
}

bool SetTime(const QString& path, const QDateTime& when)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // AT_SYMLINK_NOFOLLOW stamps a link itself rather than its target, so setting lnk's time
    // leaves run.sh's time untouched.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// A Linux user's tree: a long Unicode name, a script, a read-only file, a
// private one, a set-uid one, a link, and folders with their own bits and
// times (a read-only folder among them), and folders nested deeper than
// ISO 9660 allows.
bool MakeSource(const QString& root)
{
    // Two fixed instants in UTC: later goes on the listed files and the link, old on three
    // folders, so a lost time shows as a changed date in Snapshot.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    const QDateTime later(QDate(2019, 7, 8), QTime(9, 10, 11), Qt::UTC);
    struct File
    {
        const char* path;
        int mode;
    };
    // Each file's content is its own path plus a newline, so the hashes differ per file; suid
    // carries set-uid as 04755, which Snapshot masks to 755 and SpecialBits looks for.
    const File files[] = {{"run.sh", 0755},
                          {"ro.txt", 0444},
                          {"private.txt", 0600},
                          {"suid", 04755},
                          {"locked/inner.txt", 0644},
                          {"tools/deep/x.cfg", 0640},
                          {"a/b/c/d/e/f/g/h/i/j/too-deep.txt", 0644}};
    for (const File& file : files) {
        const QString path = root + QLatin1Char('/') + QLatin1String(file.path);
        // chmod comes after the write, so a mode such as 0444 cannot block it, and the time is set
        // last because writing changes it.
        if (!IsoFixture::WriteFile(path, QByteArray(file.path) + '\n') ||
            ::chmod(QFile::encodeName(path).constData(), file.mode) != 0 || !SetTime(path, later))
            return false;
    }
    if (!IsoFixture::WriteFile(root + QLatin1Char('/') + kLong, "long\n") ||
        !QFile::link(QStringLiteral("run.sh"), root + QStringLiteral("/lnk")) ||
        !SetTime(root + QStringLiteral("/lnk"), later))
        return false;
    // Folder times are set only after everything inside them is written, since adding an entry
    // changes a folder's time.
    for (const char* folder : {"tools/deep", "tools", "locked"})
        if (!SetTime(root + QLatin1Char('/') + QLatin1String(folder), old))
            return false;
    // locked becomes 0555 only after inner.txt is in it; for a non-root process a read-only folder
    // would refuse new entries.
    return ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555) == 0 &&
           ::chmod(QFile::encodeName(root + QStringLiteral("/tools")).constData(), 0750) == 0;
}

// One line per entry: path, type, bits (when asked), time, link text or
// content hash. Links are never followed.
QStringList Snapshot(const QString& root, bool modes)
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
        QString line = path.mid(root.size() + 1);
        const bool link = S_ISLNK(st.st_mode);
        line += S_ISDIR(st.st_mode) ? QStringLiteral(" d")
                : link              ? QStringLiteral(" l")
                                    : QStringLiteral(" f");
        if (modes && !link)
            line += QStringLiteral(" %1").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
        // Times are UTC in ISO form, as in locked d 555 2001-02-03T04:05:06Z; a link line carries
        // neither bits nor time.
        if (!link)
            line += QLatin1Char(' ') +
                    QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC).toString(Qt::ISODate);
        if (link) {
            char target[4096];
            // readlink adds no terminator, so only size bytes are used, and a failed read gives an
            // empty target.
            const ssize_t size =
                ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            line += QStringLiteral(" -> ") + QString::fromUtf8(target, size < 0 ? 0 : size);
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            // Contents are compared by the MD5 of the whole file; a file that cannot be opened
            // gets no hash, and folders never do.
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

// Set-uid, set-gid or sticky on anything below root.
QStringList SpecialBits(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        // 07000 covers set-uid, set-gid and sticky; lstat means a link is judged by its own mode.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 07000))
            found << path;
    }
    return found;
}

// Folders made read-only by an extraction, opened again so that the
// temporary folder can go.
void OpenUp(const QString& root)
{
    // NoSymLinks keeps chmod from reaching through a link to a folder outside root; root itself is
    // opened too, since the iterator lists only what lies below it.
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(root).constData(), 0777);
    while (it.hasNext())
        ::chmod(QFile::encodeName(it.next()).constData(), 0777);
}

struct Ran
{
    // Stays -1 unless the program finished normally in time, so a hang or a crash never matches an
    // expected status of 0.
    int status = -1;
    QString err;
};

// The program, as root or as a desktop user, without a display.
Ran Orvane(const QStringList& arguments, bool asRoot)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The run sees no display, and HOME is /tmp with the XDG folder variables removed, so by the
    // XDG defaults those folders resolve under /tmp.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    process.setProcessEnvironment(env);
    const QString program = QStringLiteral(ORVANE_BUILD_DIR "/orvane");
    if (!asRoot) {
        const AsUser::Account user = AsUser::Nobody();
        // setpriv sets the real and effective ids to the account's and drops its extra groups
        // before starting the program with the same arguments.
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(user.uid),
                                  QStringLiteral("--regid=%1").arg(user.gid),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                          arguments);
    } else {
        process.start(program, arguments);
    }
    Ran ran;
    if (process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit)
        ran.status = process.exitCode();
    // Standard error is read even after a timeout; the tests look for the program's success and
    // failure messages there.
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

} // namespace

class TestExtractFidelity final : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/tst_extractfidelity-XXXXXX")};
    QString m_source;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // 0x7777 sets every read, write and execute flag for owner, user, group and others, so a
        // run under another account can create its destination here.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
        m_source = Path(QStringLiteral("source"));
        QVERIFY(MakeSource(m_source));
    }

    // Runs before m_dir's destructor deletes the folder, so read-only folders such as the
    // extracted copies of locked no longer block the removal.
    void cleanupTestCase() { OpenUp(m_dir.path()); }

    void sameAsALinuxReader_data()
    {
        QTest::addColumn<QStringList>("options"); // genisoimage's
        QTest::addColumn<bool>("modes");          // the image records them
        QTest::addColumn<bool>("asRoot");
        struct Kind
        {
            const char* name;
            QStringList options;
            bool modes;
        };
        // modes is true exactly for the kinds built with -R; the Joliet-only and plain ISO 9660
        // rows compare names, times and contents without bits.
        const Kind kinds[] = {
            {"Rock Ridge and Joliet", {"-R", "-J"}, true},
            {"Rock Ridge and long Joliet", {"-R", "-J", "-joliet-long"}, true},
            {"Rock Ridge only", {"-R"}, true},
            {"Rock Ridge, Joliet and UDF", {"-R", "-J", "-udf"}, true},
            {"Joliet only", {"-J"}, false},
            {"long Joliet only", {"-J", "-joliet-long"}, false},
            {"ISO 9660 only", {"-l"}, false},
        };
        // Each kind gets a root row; a user row is added only when AsUser::Unsupported() returns
        // an empty string.
        for (const Kind& kind : kinds)
            for (const bool root : {true, false})
                if (root || AsUser::Unsupported().isEmpty())
                    QTest::addRow("%s, %s", kind.name, root ? "root" : "user")
                        << kind.options << kind.modes << root;
    }

    void sameAsALinuxReader()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, modes);
        QFETCH(bool, asRoot);
        // Runs of non-letters collapse to one dash, giving each row its own file names: "Rock
        // Ridge and Joliet, root" becomes Rock-Ridge-and-Joliet-root.
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag())
                .replace(QRegularExpression(QStringLiteral("[^a-zA-Z]+")), QStringLiteral("-"));
        const QString image = Path(tag + QStringLiteral(".iso"));
        QString error;
        QVERIFY2(IsoFixture::MakeImage(m_source, image, options, &error), qPrintable(error));

        const QString reference = Path(tag + QStringLiteral("-xorriso"));
        // xorriso stands for the Linux reader: -joliet on lets it load the Joliet tree when Rock
        // Ridge is absent, and -osirrox on lets it extract to disk.
        QVERIFY2(
            Run(QStringLiteral("xorriso"),
                {"-joliet", "on", "-osirrox", "on", "-indev", image, "-extract", "/", reference},
                &error),
            qPrintable(error));

        const QString dest = Path(tag + QStringLiteral("-orvane"));
        const Ran ran = Orvane({QStringLiteral("extract"), image, dest}, asRoot);
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.contains(QStringLiteral("Extract files successfully.")),
                 qPrintable(ran.err));
        const QStringList got = Snapshot(dest, modes);
        QCOMPARE(got, Snapshot(reference, modes));
        // Guards against both sides being empty or nearly so, which would let the comparison above
        // pass trivially.
        QVERIFY2(got.size() >= 10, qPrintable(got.join(QLatin1Char('\n'))));
        // Spot checks that bits, a folder's old time and the link's text really survived, not
        // merely matched the reference.
        if (modes)
            for (const char* line :
                 {"run.sh f 755", "ro.txt f 444", "locked d 555 2001-02-03", "lnk l -> run.sh"})
                QVERIFY2(!got.filter(QLatin1String(line)).isEmpty(), line);
        // The image's set-uid bit is never given; the rest of its bits are.
        QCOMPARE(SpecialBits(dest), QStringList());
        if (modes)
            QVERIFY(QFileInfo::exists(dest + QLatin1Char('/') + kLong));
    }

    // An exFAT stick as the destination: every name fits, but no bits and
    // no links; the outcome names what was not kept.
    void destinationWithoutModesOrLinks()
    {
        const QString disk = Path(QStringLiteral("exfat.img"));
        QFile file(disk);
        // resize sizes the file to 64 MiB for mkfs.exfat to format in place.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
        file.close();
        QString output;
        QVERIFY2(Run(QStringLiteral("mkfs.exfat"), {disk}, &output), qPrintable(output));
        QString loop;
        if (!Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), disk},
                 &loop))
            QSKIP(qPrintable(QStringLiteral("no loop device here: ") + loop));
        loop = loop.trimmed();
        const QString mount = Path(QStringLiteral("exfat"));
        QVERIFY(QDir().mkpath(mount));
        // Mounted through FUSE; when that fails the loop device is released before skipping.
        if (!Run(QStringLiteral("mount.exfat-fuse"), {loop, mount}, &output)) {
            Run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
            QSKIP(qPrintable(QStringLiteral("exFAT cannot be mounted here: ") + output));
        }
        const QString image = Path(QStringLiteral("exfat-source.iso"));
        QString error;
        // This result, like every check below, is verified only after the unmount, so a failing
        // check cannot leave the mount and the loop device behind.
        const bool made = IsoFixture::MakeImage(
            m_source, image, {QStringLiteral("-R"), QStringLiteral("-J")}, &error);
        const QString dest = mount + QStringLiteral("/out");
        const Ran ran = Orvane({QStringLiteral("extract"), image, dest}, true);
        const QStringList got = Snapshot(dest, false);
        Run(QStringLiteral("umount"), {mount});
        Run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
        QVERIFY2(made, qPrintable(error));
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QVERIFY2(ran.err.contains(QStringLiteral("Extract files successfully.")),
                 qPrintable(ran.err));
        QVERIFY2(ran.err.contains(QStringLiteral("Permissions not kept")) &&
                     ran.err.contains(QStringLiteral("run.sh")),
                 qPrintable(ran.err));
        QVERIFY2(ran.err.contains(QStringLiteral("lnk")), qPrintable(ran.err));
        // Snapshot lines begin with the path, so filtering on a name finds its line wherever it
        // sits in the tree.
        QVERIFY(!got.filter(kLong).isEmpty());
        QVERIFY(got.filter(QStringLiteral("lnk")).isEmpty());
    }

    // A Windows installer image: a UDF tree beside an ISO 9660 one that
    // only holds a README. The UDF tree is what is extracted, with its times.
    void udfTree()
    {
        const QString source = Path(QStringLiteral("windows"));
        const QDateTime when(QDate(2021, 5, 6), QTime(7, 8, 9), Qt::UTC);
        for (const char* name : {"sources/install.wim", "setup.exe", "README.TXT"}) {
            const QString path = source + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(IsoFixture::WriteFile(path, QByteArray(name) + '\n'));
            QVERIFY(SetTime(path, when));
        }
        // The folder's time is set after its file is written; the source root is not in a snapshot
        // and needs none.
        QVERIFY(SetTime(source + QStringLiteral("/sources"), when));
        const QString image = Path(QStringLiteral("windows.iso"));
        QString error;
        // -hide keeps sources and setup.exe out of the ISO 9660 tree, leaving them only in the UDF
        // tree that -udf adds.
        QVERIFY2(IsoFixture::MakeImage(source, image,
                                       {QStringLiteral("-udf"), QStringLiteral("-hide"),
                                        QStringLiteral("sources"), QStringLiteral("-hide"),
                                        QStringLiteral("setup.exe")},
                                       &error),
                 qPrintable(error));
        const QString dest = Path(QStringLiteral("windows-orvane"));
        const Ran ran = Orvane({QStringLiteral("extract"), image, dest}, true);
        QCOMPARE(ran.status, 0);
        // Names, times and contents must match the whole source, which only the UDF tree holds.
        QCOMPARE(Snapshot(dest, false), Snapshot(source, false));
    }
};

QTEST_GUILESS_MAIN(TestExtractFidelity)
#include "tst_extractfidelity.moc"
