#pragma once

#include "runtime/extract/ExtractOutcome.h"
#include "runtime/extract/ExtractPlan.h"
#include "runtime/image/ImageContents.h"
#include "runtime/jobs/Job.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

class ExtractDestination;
class ItemTree;
class Item;

// Extracting chosen entries of an image into a folder: the folder is held
// open, 7-Zip writes into a private folder inside it, the user is asked about
// names that exist or cannot be told apart there, and the entries are put in
// place without ever following a link. The tree and the Items stay untouched
// and alive while the job runs.
class ExtractJob final : public Job
{
    Q_OBJECT
public:
    // ticked: the chosen entries in the order they were chosen; duplicates:
    // paths the image holds more than once.
    // contents: what the image holds as read at its load (its own names,
    // links and modes, and 7-Zip's names for them).
    ExtractJob(const QString& image, ItemTree& tree, const QList<const Item*>& ticked,
               const QString& dest, const QSet<QString>& duplicates = {},
               std::shared_ptr<const ImageContents::Result> contents = nullptr,
               QObject* parent = nullptr);
    ~ExtractJob() override;

    QString Destination() const { return m_destPath; }
    // The contents given, with 7-Zip's names once the job has read them: kept
    // by the page for its next extraction.
    std::shared_ptr<const ImageContents::Result> Contents() const { return m_contents; }
    // Of the last extraction, for the log and the benches.
    qint64 FixUpMs() const { return m_fixUpMs; }

    // Texts of the questions, for the command line's own answers.
    static QStringList ExistingChoices();

protected:
    void Run() override;
    void CleanUpStopped() override;
    QString StoppedText() const override;

private:
    void Planned();
    void Extracted(const RunOutcome& end);
    void Checked(const QStringList& missing);
    // What 7-Zip cannot reach, and names the folder cannot hold: said or
    // asked about, and left out. False when the user cancelled.
    bool LeaveOutTheUnwritable();
    QStringList ToolNames() const;

    QString m_image;
    ItemTree& m_tree;
    QList<const Item*> m_ticked;
    QString m_destPath;
    QSet<QString> m_duplicates;
    std::unique_ptr<ExtractDestination> m_dest;
    ExtractPlan m_plan;
    bool m_replaceExisting = false;
    ExtractOutcome m_outcome;
    std::shared_ptr<const ImageContents::Result> m_contents;
    qint64 m_fixUpMs = 0;
    QStringList m_excluded; // 7-Zip's paths of entries left out below a chosen folder
};
