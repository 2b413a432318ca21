#pragma once

#include <atomic>

#include "platform/FormatOutcome.h"
#include "platform/StickBootFiles.h"
#include "runtime/extract/ExtractOutcome.h"
#include "runtime/image/ImageContents.h"
#include "runtime/jobs/Job.h"
#include "runtime/stick/UsbImageScan.h"

#include "runtime/verify/StickVerify.h"

#include <QString>
#include <QStringList>

#include <memory>

class IPlatform;

// Writing an image onto a USB stick so that it starts a computer, step by
// step. Before anything is formatted the image is looked into (names the
// stick cannot keep apart, 4 GiB files on FAT, 7-Zip's listing against the
// image's own tree, a BIOS start the stick cannot carry: asked) and the
// platform says whether this user may write the stick. Then: format, unpack
// with 7-Zip, the stick's files checked against the listing, boot files,
// unmount and, on MBR, the boot sector last. Every blocking step runs aside
// and Stop ends it; a write that failed or was stopped after formatting
// leaves the stick unmounted where it can be and says in what state. Success
// is said only after the check.
class QTimer;

class StickWriteJob final : public Job
{
    Q_OBJECT
public:
    struct Choice
    {
        QString node;       // the volume's device node
        QString image;      // the ISO file
        QString fileSystem; // the one the stick really gets
        QString label;
        bool mbr = true;
        // Every file read back from the stick and compared with the image.
        bool verify = true;
    };

    StickWriteJob(IPlatform& platform, const Choice& choice, QObject* parent = nullptr);
    // A write still running ends its step at once (the stick is left as it is).
    ~StickWriteJob() override;

    static QString SuccessText();
    static QString StoppedBeforeFormatting();
    static QString StoppedAfterFormatting();

signals:
    // 7-Zip's lines while it unpacks.
    void line(const QString& text);

protected:
    void Run() override;
    void Halt() override;
    void CleanUpStopped() override;
    QString StoppedText() const override;

private:
    // Before formatting.
    void ImageListed();
    void ListingChecked();
    void BiosPlanned();
    void AskPlatform();
    // After it.
    void Format();
    void Unpack();
    void Unpacked(const RunOutcome& end);
    void GiveOwnNames();
    void CheckStick();
    void Verify();
    // The image's files in 7-Zip's order, under the names the stick got;
    // read aside (one pass over every entry).
    QList<StickVerify::File> FilesToVerify() const;
    void AddBootFiles();
    void Unmount();
    void WriteBootSector();
    // Ends a write after formatting began: the stick unmounted where it can
    // be, then the failure.
    void FailMounted(const QString& message);

    IPlatform& m_platform;
    Choice m_choice;
    // Filled by the steps aside, read once they ended.
    UsbImageScan::Result m_scan;
    // The image's own tree, and it in the listing's shape: the names the
    // stick gets.
    std::shared_ptr<const ImageContents::Result> m_contents;
    QList<UsbWritePlan::ListedEntry> m_shown;
    QString m_problem;
    bool m_stepDone = false;
    QString m_stepError;
    QStringList m_problems;
    FormatOutcome m_format;
    StickBootFiles::BiosStart m_start;
    ExtractOutcome m_unpack;
    // Formatting began and the stick was not unmounted since.
    bool m_mayBeMounted = false;
    bool m_formatBegan = false;
    // A stopped write could not unmount the stick.
    bool m_stillMounted = false;
    // The verify's progress, written aside and shown by a timer.
    std::atomic<qint64> m_verified{0};
    std::atomic<qint64> m_verifyTotal{0};
    QTimer* m_verifyPoll = nullptr;
    StickVerify::Result m_verify;
};
