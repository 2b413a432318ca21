/*
 * Tests the checksum code against fixed inputs: Hasher on known answers fed in pieces,
 * ChecksumFile reading checksum lists, files beside an image and pasted hashes, and ChecksumJob's
 * outcomes. The expected digests of real files come from QCryptographicHash, independently of
 * Hasher. Job tests run ChecksumJob on temporary files and wait on its finished signal with
 * QSignalSpy. Outcome, Result and Checksum are read only after that signal.
 */
#include "runtime/verify/ChecksumFile.h"
#include "runtime/verify/ChecksumJob.h"
#include "runtime/verify/Hasher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns false if the file cannot be opened or fewer bytes than given were written, so a QVERIFY
// around it stops the test before anything reads a half-written file.
bool Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Lower-case hex, the form the tests compare ChecksumFile and ChecksumJob results against.
QString Sha256Of(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestChecksum final : public QObject
{
    Q_OBJECT
private slots:
    // Each algorithm against a known answer.
    void knownChecksums_data()
    {
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QString>("hex");
        QTest::newRow("SHA-256")
            << int(Hasher::Sha256)
            << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("SHA-512")
            << int(Hasher::Sha512)
            << "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836"
               "ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
        QTest::newRow("SHA-1") << int(Hasher::Sha1) << "a9993e364706816aba3e25717850c26c9cd0d89d";
        QTest::newRow("MD5") << int(Hasher::Md5) << "900150983cd24fb0d6963f7d28e17f72";
    }
    void knownChecksums()
    {
        QFETCH(int, algorithm);
        // The row's int is cast back to the enum, since the data column is stored as int.
        Hasher hasher{static_cast<Hasher::Algorithm>(algorithm)};
        // The three bytes go in two Add calls, so the result also checks that feeding data in
        // pieces gives the same digest as one piece.
        hasher.Add("a", 1);
        hasher.Add("bc", 2);
        QTEST(hasher.Result(), "hex");
    }

    // The image's line in the forms publishers write, and none where the
    // file does not name the image.
    void findTheImagesLine_data()
    {
        // Placeholder hashes of the two lengths the rows expect to be recognised, 64 hex
        // characters for SHA-256 and 32 for MD5.
        const QString sha = QString(64, QLatin1Char('a'));
        const QString md5 = QString(32, QLatin1Char('b'));
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");      // empty: not found
        QTest::addColumn<QString>("algorithm"); // Hasher::Name
        // The first line names another image with a different hash, so the row only passes if Find
        // matches on the name rather than taking the first line.
        QTest::newRow("two blanks") << "SHA256SUMS"
                                    << QStringLiteral("%1  other.iso\n%2  debian.iso\n")
                                           .arg(QString(64, QLatin1Char('c')), sha)
                                    << sha << "SHA-256";
        QTest::newRow("binary mark")
            << "SHA256SUMS" << QStringLiteral("%1 *debian.iso\n").arg(sha) << sha << "SHA-256";
        QTest::newRow("folder before the name")
            << "SHA256SUMS" << QStringLiteral("%1  ./cd/debian.iso\n").arg(sha) << sha << "SHA-256";
        QTest::newRow("BSD form") << "CHECKSUM"
                                  << QStringLiteral("SHA256 (debian.iso) = %1\n").arg(sha) << sha
                                  << "SHA-256";
        // The hash is written upper-case with a CRLF ending, and the expected column is
        // lower-case, so Find must lower the hex and drop the carriage return.
        QTest::newRow("upper-case hex, CRLF")
            << "debian.iso.sha256" << QStringLiteral("%1  debian.iso\r\n").arg(sha.toUpper()) << sha
            << "SHA-256";
        QTest::newRow("MD5SUMS") << "MD5SUMS" << QStringLiteral("%1  debian.iso\n").arg(md5) << md5
                                 << "MD5";
        // A file name that names no algorithm, so only the 32-character hash can make MD5 the
        // answer.
        QTest::newRow("length decides without a telling name")
            << "sums.txt" << QStringLiteral("%1  debian.iso\n").arg(md5) << md5 << "MD5";
        // A leading backslash marks an escaped name in the coreutils form; deb\\ian.iso unescapes
        // to deb\ian.iso, which is not debian.iso, so nothing is found.
        QTest::newRow("escaped name")
            << "SHA256SUMS" << QStringLiteral("\\%1  deb\\\\ian.iso\n").arg(sha) << QString()
            << QString();
        QTest::newRow("another image only")
            << "SHA256SUMS" << QStringLiteral("%1  debian-live.iso\n").arg(sha) << QString()
            << QString();
        QTest::newRow("a name that only ends like it")
            << "SHA256SUMS" << QStringLiteral("%1  mydebian.iso\n").arg(sha) << QString()
            << QString();
        // Four hex characters match no algorithm's length, so the line is rejected even though it
        // names the image.
        QTest::newRow("a hash of no known length")
            << "SHA256SUMS" << QStringLiteral("abcd  debian.iso\n") << QString() << QString();
    }
    void findTheImagesLine()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, text);
        QFETCH(QString, hash);
        const std::optional<ChecksumFile::Expected> found =
            ChecksumFile::Find(text, fileName, QStringLiteral("debian.iso"));
        // An empty expected hash means Find must return nothing, and then hash and algorithm are
        // not checked.
        QCOMPARE(found.has_value(), !hash.isEmpty());
        if (!found)
            return;
        QCOMPARE(found->hash, hash);
        QTEST(Hasher::Name(found->algorithm), "algorithm");
    }

    // A checksum file beside the image is found; one that does not name it
    // is said.
    void besideTheImage()
    {
        QTemporaryDir dir;
        const QByteArray data("the image's bytes");
        const QString image = dir.filePath(QStringLiteral("debian.iso"));
        QVERIFY(Write(image, data));
        // The first checksum file lists only other.iso, so FindBeside must report it in problems
        // instead of returning an expectation.
        QVERIFY(Write(dir.filePath(QStringLiteral("SHA512SUMS")),
                      QString(128, QLatin1Char('0')).toLatin1() + "  other.iso\n"));
        ChecksumFile::Found found = ChecksumFile::FindBeside(image);
        QVERIFY(!found.expected);
        QCOMPARE(found.problems, QStringList{"SHA512SUMS holds no checksum for debian.iso."});

        // The second file is added beside the first; the found source must be this file, which
        // shows the SHA512SUMS that lacks the image is passed over.
        QVERIFY(Write(dir.filePath(QStringLiteral("debian.iso.sha256")),
                      Sha256Of(data).toLatin1() + "  debian.iso\n"));
        found = ChecksumFile::FindBeside(image);
        QVERIFY(found.expected);
        QCOMPARE(found.expected->hash, Sha256Of(data));
        QCOMPARE(found.expected->source, dir.filePath(QStringLiteral("debian.iso.sha256")));
    }

    void pastedHashes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        // Leading blanks, a trailing newline and upper-case hex are all accepted.
        QTest::newRow("SHA-256 with blanks") << "  " + QString(64, QLatin1Char('A')) + "\n" << true;
        // A sha256: prefix before the hex is accepted.
        QTest::newRow("with a prefix") << "sha256:" + QString(64, QLatin1Char('f')) << true;
        QTest::newRow("not hex") << QString(64, QLatin1Char('g')) << false;
        // 63 characters is no known digest length.
        QTest::newRow("odd length") << QString(63, QLatin1Char('a')) << false;
        QTest::newRow("empty") << QString() << false;
    }
    void pastedHashes()
    {
        QFETCH(QString, text);
        QTEST(ChecksumFile::FromText(text).has_value(), "taken");
    }

    // The job's outcomes: computed, matching, not matching (a failure naming
    // both), a file it cannot read, and Stop.
    void jobOutcomes_data()
    {
        QTest::addColumn<QString>("expected"); // "" none, "right", "wrong"
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("says");
        // With no listed checksum the job still finishes Done, but its verdict is NotCompared and
        // its text only reports the computed sum.
        QTest::newRow("computed") << "" << true << int(JobOutcome::Done)
                                  << int(ChecksumJob::NotCompared) << "SHA-256 of image.iso:\n";
        QTest::newRow("match") << "right" << true << int(JobOutcome::Done)
                               << int(ChecksumJob::Match)
                               << "The SHA-256 checksum of image.iso matches SHA256SUMS:";
        // A wrong listed hash makes the job Failed as well as Mismatch.
        QTest::newRow("mismatch") << "wrong" << true << int(JobOutcome::Failed)
                                  << int(ChecksumJob::Mismatch)
                                  << "The SHA-256 checksum of image.iso does not match SHA256SUMS";
        // No image is written in this row, so the job fails before comparing anything.
        QTest::newRow("unreadable")
            << "" << false << int(JobOutcome::Failed) << int(ChecksumJob::NotCompared)
            << "The checksum could not be computed:";
    }
    void jobOutcomes()
    {
        QFETCH(QString, expected);
        QFETCH(bool, readable);
        QTemporaryDir dir;
        // 3 MiB plus 17 bytes, an odd size, so the file is no whole multiple of any power-of-two
        // read size.
        const QByteArray data = QByteArray(3 * 1024 * 1024 + 17, 'x');
        const QString image = dir.filePath(QStringLiteral("image.iso"));
        if (readable)
            QVERIFY(Write(image, data));
        std::optional<ChecksumFile::Expected> listed;
        if (!expected.isEmpty()) {
            // For "wrong" the listed hash is 64 zeros, a valid-looking SHA-256 that differs from
            // the file's.
            listed = ChecksumFile::Expected{
                Hasher::Sha256,
                expected == QLatin1String("right") ? Sha256Of(data) : QString(64, QLatin1Char('0')),
                dir.filePath(QStringLiteral("SHA256SUMS"))};
        }
        ChecksumJob job(image, Hasher::Sha256, listed);
        QSignalSpy finished(&job, &Job::finished);
        job.Start();
        // Start returns before the work is done; the spy waits up to 20 s for finished, and the
        // test fails if it never comes.
        QVERIFY(finished.wait(20000));
        QTEST(int(job.Outcome().kind), "kind");
        QTEST(int(job.Result()), "verdict");
        QFETCH(QString, says);
        QVERIFY2(job.Outcome().text.startsWith(says), qPrintable(job.Outcome().text));
        // The computed checksum and its appearance in the text are checked only when the file
        // existed to be read.
        if (readable) {
            QCOMPARE(job.Checksum(), Sha256Of(data));
            QVERIFY(job.Outcome().text.contains(Sha256Of(data)));
        }
    }

    void stopped()
    {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("big.iso"));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing an empty file to 4 GiB creates it at once, yet reading it all takes long enough
        // for Stop to arrive mid-way.
        QVERIFY(file.resize(qint64(4) << 30)); // sparse: quick to make, slow to read
        file.close();
        ChecksumJob job(image, Hasher::Sha256);
        QSignalSpy finished(&job, &Job::finished);
        job.Start();
        // Lets the job start reading before Stop is called.
        QTest::qWait(200);
        job.Stop();
        QVERIFY(finished.wait(20000));
        QCOMPARE(job.Outcome().kind, JobOutcome::Stopped);
        QCOMPARE(job.Outcome().text, QStringLiteral("The checksum was stopped."));
        // A stopped job must leave no partial checksum behind.
        QVERIFY(job.Checksum().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChecksum)
#include "tst_checksum.moc"
