/*
 * Builds with xorriso a level 3 image holding a 4.5 GiB file that is sparse except for a mark at
 * each end, loads it into the edit page and saves it unchanged, then checks the saved file's
 * listed size and reads both marks back through xorriso. Xorriso runs the tool and reports
 * success; Cut pulls a byte range of /big.bin out of an image.
 */
#include "pages/edit/CPage4.h"
#include "tests/extract/IsoFixture.h"
#include "tests/support/Clicks.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestEnv.h"
#include "widgets/CImageButton.h"

#include <QFile>
#include <QProcess>
#include <QTest>

// An image holding a file of 4.5 GiB (ISO 9660 level 3, several extents)
// loads, edits and saves; the saved image holds the file whole. Writes about
// 14 GiB (the image, its staged copy and the saved image) in the temporary folder.
class TestEditLarge : public QObject
{
    Q_OBJECT

private slots:
    void largeFileSavedWhole();
};

namespace {

constexpr qint64 kBigSize = Q_INT64_C(4831838208); // 4.5 GiB
// Thirty minutes, used for each xorriso run and for the page's load and save.
constexpr int kWaitMs = 1800000;
// Marks at the first and last bytes of the big file; reading them back proves both ends survived
// without comparing gigabytes.
const QByteArray kStartMark = "ORVANE-START-OF-BIG-FILE";
const QByteArray kEndMark = "ORVANE-END-OF-BIG-FILE";

// True only when xorriso finishes within kWaitMs, exits normally and returns 0; output is filled
// only when it finished in time.
bool Xorriso(const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess xorriso;
    xorriso.setProcessChannelMode(QProcess::MergedChannels);
    xorriso.start("xorriso", arguments);
    if (!xorriso.waitForFinished(kWaitMs))
        return false;
    if (output)
        *output = xorriso.readAll();
    return xorriso.exitStatus() == QProcess::NormalExit && xorriso.exitCode() == 0;
}

// Extracts count bytes from offset of /big.bin into the file into and returns them, or an empty
// array on any failure; into is removed first so an old copy cannot pass.
QByteArray Cut(const QString& image, qint64 offset, qint64 count, const QString& into)
{
    QFile::remove(into);
    if (!Xorriso({"-no_rc", "-osirrox", "on", "-indev", "stdio:" + image, "-extract_cut",
                  "/big.bin", QString::number(offset), QString::number(count), into}))
        return {};
    QFile file(into);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestEditLarge::largeFileSavedWhole()
{
    TestEnv env;
    const QString root = env.Scratch() + "/root";
    QVERIFY(IsoFixture::WriteFile(root + "/small.txt", "small"));
    {
        QFile big(root + "/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write(kStartMark) == kStartMark.size());
        QVERIFY(big.resize(kBigSize)); // sparse: only the marks take room
        // kBigSize minus the mark length, so the end mark fills the file's last bytes.
        QVERIFY(big.seek(kBigSize - kEndMark.size()));
        QVERIFY(big.write(kEndMark) == kEndMark.size());
    }
    const QString image = env.Scratch() + "/large.iso";
    QByteArray made;
    QVERIFY2(
        Xorriso({"-as", "mkisofs", "-R", "-J", "-iso-level", "3", "-V", "LARGE", "-o", image, root},
                &made),
        made.constData());
    // From here on the data exists only inside the image.
    QFile::remove(root + "/big.bin");

    ScriptedPrompter user;
    CPage4 page;
    page.InitializeUI();
    page.show();
    user.AnswerOpenFile(image);
    QVERIFY(TestClicks::Click(page.findChild<CImageButton*>("loadiso")));
    QVERIFY(QTest::qWaitFor([&page]() { return !page.IsListing(); }, kWaitMs));
    const QString out = env.Scratch() + "/saved.iso";
    user.AnswerSaveFile(out);
    page.OnSave();
    QTRY_VERIFY_WITH_TIMEOUT(!page.IsSaving(), kWaitMs);
    QCOMPARE(user.Texts().size(), 1);
    QVERIFY2(user.Texts().constFirst().contains("successfully"),
             qPrintable(user.Texts().constFirst()));
    // The input image is deleted before the checks, so they can read only the saved image.
    QFile::remove(image);

    QByteArray listing;
    QVERIFY(Xorriso({"-no_rc", "-indev", "stdio:" + out, "-find", "/big.bin", "-exec", "lsdl"},
                    &listing));
    // lsdl prints the size between spaces; finding 4831838208 there shows the full length was
    // kept.
    QVERIFY2(listing.contains(" " + QByteArray::number(kBigSize) + " "), listing.constData());
    QCOMPARE(Cut(out, 0, kStartMark.size(), env.Scratch() + "/start.bin"), kStartMark);
    QCOMPARE(Cut(out, kBigSize - kEndMark.size(), kEndMark.size(), env.Scratch() + "/end.bin"),
             kEndMark);
}

QTEST_MAIN(TestEditLarge)
#include "tst_editlarge.moc"
