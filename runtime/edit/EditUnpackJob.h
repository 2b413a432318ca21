#pragma once

#include "runtime/edit/NodeBound.h"
#include "runtime/jobs/Job.h"

#include <QString>
#include <QStringList>
#include <QTimer>

class CFileCopy;
class StagingArea;

// Unpacking the loaded image for an export: xorriso extracts the image's tree
// (the tree the session shows and the save edits) into the staging folder,
// reading the image through the held descriptor. The staged tree of the image
// before is removed by the copier first, after the task it is executing; the
// job polls for that, never blocking. The unpacked tree is then made safe
// (UnpackedTree) off this thread. Done with what was not unpacked as the image
// holds it (empty text when all was), or failed with why; Stop ends it with
// nothing to tell.
class EditUnpackJob final : public Job
{
    Q_OBJECT
public:
    // The name 7-Zip gives its pseudo entries for the boot images.
    static const QString kBootEntry;

    struct Image
    {
        QString readPath;    // the held image as the tool opens it
        int descriptor = -1; // the tool inherits it
        NodeBound nodes;     // bounds what xorriso may read
        qint64 entries = 0;  // what it unpacks, for the progress
        // The image holds entries no file can be named as: xorriso then cannot
        // unpack every entry, and what it could is kept.
        bool unsafeNames = false;
    };

    EditUnpackJob(CFileCopy& copier, StagingArea& staging, const Image& image,
                  QObject* parent = nullptr);

    // How far the extraction is, 0 .. 100.
    int Percent() const { return m_percent; }

    // The arguments for xorriso: the whole tree of the image at readPath into
    // the staging folder; any event from SORRY up makes the exit code 32.
    static QStringList Arguments(const QString& readPath, const QString& stagingRoot);
    // xorriso's "N files restored" as a percentage of entries; -1 for other lines.
    static int PercentOf(const QString& line, qint64 entries);

protected:
    void Run() override;
    void Halt() override;
    QString StoppedText() const override { return {}; }

private:
    void ClearStep();
    void StartTool();
    void ToolEnded(const RunOutcome& end);
    void Failed(const QString& failure);
    QString FailureText(const RunOutcome& end) const;

    CFileCopy& m_copier;
    StagingArea& m_staging;
    Image m_image;
    QTimer m_clearTimer;
    QString m_barrier;
    int m_percent = 0;
    QStringList m_problems; // xorriso's SORRY and FAILURE texts of this run
};
