#pragma once

#include "runtime/items/Item.h"
#include "runtime/tools/RetiredRunners.h"
#include "runtime/tools/RunOutcome.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CRunCommandThread;
class ItemTree;
class QTimer;

// 7-Zip's listing of an image read into a page's item tree: the load of the
// extract and edit pages. The page connects standoutputline() to its
// OnLineOutput, which hands each line to TakeLine(), and sigfinished() to
// what it does when the run has ended. Lines are passed on in slices of a few
// milliseconds between the window's other events: 7-Zip prints faster than
// the tree grows, and the batches it leaves queued would otherwise be worked
// through in one go.
class ImageListing final : public QObject
{
    Q_OBJECT
public:
    // Whether an entry goes into the tree (false leaves it out); it may change
    // the entry's path on the way. None: every entry goes in as listed.
    using Take = std::function<bool(Item&)>;

    explicit ImageListing(ItemTree& tree, QObject* parent = nullptr);
    ~ImageListing() override;

    void SetTake(Take take) { m_take = std::move(take); }

    // Empties the tree, names its root after the image's file and starts "7z l"
    // on it. Lines and the end of an earlier listing are not passed on any more.
    // held: lines and the end wait for Release(), so 7-Zip can list while
    // the page still reads what it needs to take them.
    void Start(const QString& imagePath, bool held = false);
    void Release();
    // Ends a listing without passing on anything more: the page has closed.
    void Abandon();
    // One line of the listing: the entries between the two separators go into
    // the tree. True for the closing separator: the tree is complete.
    bool TakeLine(const QString& line);

    bool IsRunning() const { return m_runner != nullptr; }
    // The closing separator came.
    bool IsComplete() const { return m_complete; }
    // How the last run ended, once sigfinished() came.
    RunOutcome Outcome() const { return m_outcome; }
    // Paths the listing named more than once (not folders listed twice).
    const QSet<QString>& Duplicates() const { return m_duplicates; }
    // What to tell the user when the listing never completed.
    QString FailureText() const;

    // 7-Zip's environment for the listing. Without TZ, the C library looks at
    // /etc/localtime again for every time it converts, once per entry; naming
    // that same file in TZ gives the same listing for far less work. A TZ the
    // user has set is kept.
    static QProcessEnvironment Environment();

signals:
    void standoutputline(QString line);
    void sigfinished();

private:
    void OnRunFinished();
    void InsertPending();
    // Passes waiting lines on until the slice's time is used up; once none
    // waits and the run has ended, reports the end.
    void PassOn();

    ItemTree& m_tree;
    Take m_take;
    QString m_imagePath;
    std::unique_ptr<CRunCommandThread> m_runner;
    QStringList m_waiting;      // lines of the current run not passed on yet
    qsizetype m_next = 0;       // the first of them
    bool m_ended = false;       // the runner has reported the end
    bool m_held = false;        // Release() has not come yet
    QTimer* m_passOn = nullptr; // turns PassOn between events
    RetiredRunners m_retired;
    RunOutcome m_outcome;
    int m_run = 0;           // which run may deliver lines
    bool m_entries = false;  // between the two separator lines
    bool m_complete = false; // the closing separator came
    // The last entry line, held until the next line shows that its name did
    // not go on after a "\r" (the runner cuts lines there).
    Item m_pending;
    bool m_hasPending = false;
    QSet<QString> m_duplicates;
};
