#pragma once

#include "runtime/edit/NodeBound.h"
#include "runtime/tools/RetiredRunners.h"
#include "runtime/tools/RunOutcome.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CFileCopy;
class CRunCommandThread;
class QTimer;
class StagingArea;

// The edit page's unpacking: xorriso extracts the loaded image's tree (the
// tree the page shows and the save edits) into the staging folder, reading
// the image through the page's held descriptor. The staged tree of the image
// before is removed by the copier, after the task it is executing: the
// unpacking waits for that with the event loop running, so the window never
// freezes behind a long copy. The page connects sigfinished() to its
// OnExtractFinished.
class EditUnpack final : public QObject
{
    Q_OBJECT
public:
    // The name 7-Zip gives its pseudo entries for the boot images.
    static const QString kBootEntry;

    EditUnpack(CFileCopy& copier, StagingArea& staging, QObject* parent = nullptr);
    // A running xorriso is ended.
    ~EditUnpack() override;

    // Drops the copier's queue and begins the unpacking of the image held
    // open as descriptor (readPath names it for the tool). nodes bounds what
    // xorriso may read; entries is what it unpacks, for the progress. With
    // unsafeNames the image holds entries no file can be named as: xorriso
    // then cannot unpack every entry, and what it could is kept.
    void Start(const QString& readPath, int descriptor, const NodeBound& nodes, qint64 entries,
               bool unsafeNames);
    // Ends a running unpacking without sigfinished(): the page has closed.
    void Abandon();
    // From Start() until sigfinished(): clearing the staging folder, extracting
    // or tidying what was extracted.
    bool IsRunning() const { return m_clearing || m_runner || m_finishing; }
    // Still waiting for the copier to finish its task and clear the staging folder.
    bool IsClearing() const { return m_clearing; }
    // How far the extraction is, 0 .. 100.
    int Percent() const { return m_percent; }
    // How the last unpacking ended, once sigfinished() came.
    bool Succeeded() const { return m_succeeded; }
    // What to tell the user when it failed.
    QString FailureText() const { return m_failure; }
    // After a success: what was not unpacked as the image holds it, for the user.
    QStringList Notes() const { return m_notes; }

    // The arguments for xorriso: the whole tree of the image at readPath into
    // the staging folder; any event from SORRY up makes the exit code 32.
    static QStringList Arguments(const QString& readPath, const QString& stagingRoot);
    // xorriso's "N files restored" as a percentage of entries.
    static int PercentOf(const QString& line, qint64 entries);

signals:
    void sigfinished();

private:
    void OnClearStep();
    void StartTool();
    void OnToolFinished();
    void Finish(bool succeeded, const QString& failure);

    CFileCopy& m_copier;
    StagingArea& m_staging;
    QString m_readPath;
    int m_descriptor = -1;
    NodeBound m_nodes;
    qint64 m_entries = 0;
    bool m_unsafeNames = false;
    QString m_barrier;
    QTimer* m_clearTimer;
    std::unique_ptr<CRunCommandThread> m_runner;
    RetiredRunners m_retired;
    int m_run = 0; // which run may deliver lines
    int m_percent = 0;
    bool m_clearing = false;
    bool m_finishing = false; // the unpacked tree being tidied aside
    bool m_succeeded = false;
    bool m_overBound = false; // xorriso read more nodes than the image holds
    QString m_failure;
    QStringList m_notes;
    QStringList m_problems; // xorriso's SORRY and FAILURE texts of this run
};
