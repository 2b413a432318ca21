#pragma once

#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/RetiredRunners.h"
#include "runtime/tools/RunOutcome.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CFileCopy;
class CRunCommandThread;
class QTimer;
class StagedTree;
class StagingArea;

// The edit page's unpacking: 7-Zip extracts the loaded image into the staging
// folder. The staged tree of the image before is removed by the copier, after
// the task it is executing: the unpacking waits for that with the event loop
// running, so the window never freezes behind a long copy. The page connects
// standoutputline() to its OnExtractOutput and sigfinished() to its
// OnExtractFinished. What 7-Zip leaves out of an image with Rock Ridge (names
// longer than Joliet's, permissions, symbolic links) is put back before
// sigfinished().
class EditUnpack final : public QObject
{
    Q_OBJECT
public:
    // The name 7-Zip gives its pseudo entries for the boot images.
    static const QString kBootEntry;

    EditUnpack(CFileCopy& copier, StagingArea& staging, QObject* parent = nullptr);
    // A running 7-Zip is ended.
    ~EditUnpack() override;

    // Drops the copier's queue and begins the unpacking of imagePath. Unpacked
    // entries then take their Rock Ridge names (rockRidgeNames: Joliet path ->
    // Rock Ridge path) and what Rock Ridge records in volume (permissions, links).
    void Start(const QString& imagePath, const Iso9660Reader::Volume& volume = {},
               const QHash<QString, QString>& rockRidgeNames = {});
    // Ends a running unpacking without sigfinished(): the page has closed.
    void Abandon();
    // From Start() until sigfinished(): clearing the staging folder, extracting or
    // putting back what Rock Ridge records.
    bool IsRunning() const { return m_clearing || m_runner || m_finishing; }
    // Still waiting for the copier to finish its task and clear the staging folder.
    bool IsClearing() const { return m_clearing; }
    // How the last unpacking ended, once sigfinished() came.
    bool Succeeded() const { return m_succeeded; }
    // What to tell the user when it failed.
    QString FailureText() const { return m_failure; }
    // After a success: entries of the image that are not staged as the image
    // holds them (a link sharing its name with a file or folder, a link that
    // could not be put back), one line each, for the user.
    QStringList Notes() const { return m_notes; }

    // True when 7-Zip's complaints are only about links it refused to make
    // ("Dangerous link path was ignored"), which are put back from the image
    // itself; their paths go to refusedLinks.
    static bool OnlyRefusedLinks(const QStringList& errorLines, QStringList* refusedLinks);

    // The arguments for 7-Zip: the whole image into the staging folder, without
    // the boot pseudo entries.
    static QStringList Arguments(const QString& imagePath, const QString& stagingRoot,
                                 bool realBootFolder = false);

signals:
    void standoutputline(QString line);
    void sigfinished();

private:
    void OnClearStep();
    void StartTool();
    void RunTool(const QStringList& arguments);
    // Folders of an image without Joliet that share their paths with links.
    static QStringList CollidedFolders(const Iso9660Reader::Volume& volume);
    void OnToolFinished();
    void Finish(bool succeeded, const QString& failure);
    // True when the image holds a top-level folder named like 7-Zip's pseudo entries.
    bool HasBootFolder() const;
    void RemoveBootPseudoEntries(const StagedTree& tree) const;

    CFileCopy& m_copier;
    StagingArea& m_staging;
    QString m_imagePath;
    Iso9660Reader::Volume m_volume;
    QHash<QString, QString> m_rockRidgeNames;
    QString m_barrier;
    QTimer* m_clearTimer;
    std::unique_ptr<CRunCommandThread> m_runner;
    RetiredRunners m_retired;
    int m_run = 0; // which run may deliver lines
    bool m_clearing = false;
    bool m_finishing = false; // Rock Ridge names and links being put back aside
    bool m_succeeded = false;
    QString m_failure;
    QStringList m_notes;
    QStringList m_collidedFolders;
    bool m_secondPass = false;
    QStringList m_errorLines; // 7-Zip's "ERROR:" lines of this run
};
