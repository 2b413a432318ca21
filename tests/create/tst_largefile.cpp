/*
 * Builds a sparse source of 4 GiB - 1 byte with an end mark at its last bytes, plus a five-byte
 * file, and adds both to one CPage3 through a ScriptedPrompter. Pressing create with "jolet" and
 * then "iso9600" must stop at one refusal message and leave the page Idle. With "udf" selected the
 * page builds a real image. IsoContents then reads that image back: both files must be listed at
 * their sizes, and big.bin's tail must equal the mark.
 */
#include "IsoContents.h"
#include "pages/create/CPage3.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QFile>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

// A file of 4 GiB - 1 byte, the smallest genisoimage refuses for ISO 9660 and
// Joliet: the page refuses those types before it asks anything; UDF holds it
// whole. Writes the 4 GiB image in the temporary folder.
class TestLargeFile : public QObject
{
    Q_OBJECT

private slots:
    void largeFileRefusedOrBuiltWhole();
};

namespace {

// 2^32 - 1. The refusal text names this as the size from which the two non-UDF types refuse a
// file.
constexpr qint64 kBigSize = Q_INT64_C(4294967295);
// Ends big.bin, so comparing the image's tail of that file with it proves the last bytes were
// copied, not only the length.
const QByteArray kEndMark = "ORVANE-END-OF-BIG-FILE";

CImageButton* Button(CPage3& page, const char* name)
{
    return page.findChild<CImageButton*>(QLatin1String(name));
}

bool PressCreate(CPage3& page)
{
    return TestClicks::Click(Button(page, "create"));
}

} // namespace

void TestLargeFile::largeFileRefusedOrBuiltWhole()
{
    TestEnv env;
    const QString big = env.Scratch() + "/big.bin";
    {
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kBigSize)); // sparse: only the mark takes room
        // Seeks to kBigSize minus the mark's length, so the write ends exactly at kBigSize and the
        // file does not grow.
        QVERIFY(file.seek(kBigSize - kEndMark.size()));
        QVERIFY(file.write(kEndMark) == kEndMark.size());
    }
    QFile small(env.Scratch() + "/small.txt");
    QVERIFY(small.open(QIODevice::WriteOnly) && small.write("small") == 5);
    small.close();

    ScriptedPrompter user;
    CPage3 page;
    page.show();
    // One addfile press adds both files.
    user.AnswerOpenFiles({big, small.fileName()});
    QVERIFY(TestClicks::Click(Button(page, "addfile")));

    // Both types are tried on the same collection. ClearLog before each press keeps only that
    // press's messages.
    for (const char* radio : {"jolet", "iso9600"}) {
        page.findChild<QRadioButton*>(QLatin1String(radio))->click();
        user.ClearLog();
        QVERIFY(PressCreate(page));
        // Idle right after the click shows the refusal comes before any build starts.
        QCOMPARE(page.CurrentState(), CPage3::Idle);
        // No save dialog: the strict answerer would fail on it.
        QCOMPARE(user.Texts().size(), 1);
        const QString refusal = user.Texts().first();
        QVERIFY2(refusal.contains("cannot hold files of 4 GiB - 1 byte or more") &&
                     refusal.contains("big.bin") && refusal.contains("UDF ISO"),
                 qPrintable(refusal));
    }

    page.findChild<QRadioButton*>("udf")->click();
    const QString image = env.Scratch() + "/big.iso";
    user.ClearLog();
    user.AnswerSaveFile(image);
    QSignalSpy ended(&page, &CPage3::sigcreateended);
    QVERIFY(PressCreate(page));
    // Allows up to 1800000 ms, 30 minutes, for the whole 4 GiB image to be written.
    QVERIFY(QTest::qWaitFor([&ended]() { return !ended.isEmpty(); }, 1800000));
    QVERIFY(ended.first().first().toBool());
    // Two messages: a notice naming big.bin and UDF, then the success text as the last one.
    QCOMPARE(user.Texts().size(), 2);
    QVERIFY2(user.Texts().first().contains("4 GiB - 1 byte or larger: big.bin") &&
                 user.Texts().first().contains("UDF"),
             qPrintable(user.Texts().first()));
    QCOMPARE(user.Texts().last(), QString("Create ISO successfully!"));

    QString type;
    QString error;
    const QStringList listed = IsoContents::ImageTree(image, &type, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(type, QString("Udf"));
    QCOMPARE(listed, (QStringList{QStringLiteral("F big.bin %1").arg(kBigSize), "F small.txt 5"}));
    // Reads the last kEndMark.size() bytes of big.bin as stored inside the image.
    QCOMPARE(IsoContents::TailOf(image, "big.bin", kEndMark.size(), &error), kEndMark);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile::remove(image);
}

QTEST_MAIN(TestLargeFile)
#include "tst_largefile.moc"
