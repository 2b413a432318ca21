/*
 * Runs 7-Zip's "l" on an image in a CRunCommandThread and feeds the output into the page's
 * ItemTree. Batches from the runner join m_waiting, and a zero-interval timer drives PassOn, which
 * emits them one at a time in time-bounded slices and reports the end only once every waiting line
 * has gone out. Each run gets a number in m_run, so signals from an earlier or abandoned run are
 * dropped. TakeLine, called back by the page, reads the entries between the two separators and
 * holds each one until the next line shows its name is whole.
 */
#include "runtime/items/ImageListing.h"

#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

// Time one slice of lines may take on the window's thread.
constexpr qint64 kSliceNs = 8 * 1000 * 1000;

} // namespace

ImageListing::ImageListing(ItemTree& tree, QObject* parent)
    : QObject(parent), m_tree(tree), m_passOn(new QTimer(this))
{
    // Interval 0 fires once control is back in the event loop, so window events run between
    // slices.
    m_passOn->setInterval(0);
    connect(m_passOn, &QTimer::timeout, this, &ImageListing::PassOn);
}

ImageListing::~ImageListing() = default;

void ImageListing::Start(const QString& imagePath, bool held)
{
    m_imagePath = imagePath;
    m_retired.Add(std::move(m_runner));
    m_runner = std::make_unique<CRunCommandThread>();
    // Lines of an earlier run still queued must not reach this listing.
    const int run = ++m_run;
    m_waiting.clear();
    m_next = 0;
    m_ended = false;
    m_held = held;
    m_passOn->stop();
    // One queued event per batch of lines, which only joins the waiting
    // lines; the page still gets them one by one, from PassOn.
    connect(m_runner.get(), &CRunCommandThread::standoutputlines, this,
            [this, run](const QStringList& lines) {
                if (run != m_run)
                    return;
                m_waiting += lines;
                if (!m_held)
                    m_passOn->start();
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run != m_run)
            return;
        m_ended = true;
        if (!m_held)
            m_passOn->start();
    });
    const QFileInfo image(imagePath);
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                         {QStringLiteral("l"), image.absoluteFilePath()});
    m_runner->SetBounds(RunBounds::Image());
    m_runner->SetEnvironment(Environment());
    m_entries = false;
    m_complete = false;
    m_hasPending = false;
    m_duplicates.clear();
    m_outcome = RunOutcome();
    m_tree.Clear();
    m_tree.rootName = image.fileName();
    m_runner->Start(QThread::InheritPriority);
}

void ImageListing::Release()
{
    if (!m_held)
        return;
    m_held = false;
    m_passOn->start();
}

void ImageListing::Abandon()
{
    ++m_run;
    m_passOn->stop();
    m_waiting.clear();
    m_next = 0;
    m_held = false;
    m_ended = false;
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
}

void ImageListing::PassOn()
{
    const int run = m_run;
    QElapsedTimer clock;
    clock.start();
    int passed = 0;
    while (m_next < m_waiting.size()) {
        // The page may start another listing from a line's handler.
        const QString line = m_waiting.at(m_next++);
        emit standoutputline(line);
        // A handler started or abandoned a listing; the new run's state must stay untouched.
        if (run != m_run)
            return;
        // The clock is read every 32nd line only; the timer is still running, so the rest waits
        // for the next turn.
        if (++passed % 32 == 0 && clock.nsecsElapsed() > kSliceNs)
            return; // the timer turns again after the window's events
    }
    m_waiting.clear();
    m_next = 0;
    m_passOn->stop();
    // The end comes after the last waiting line, so the page has every line before sigfinished().
    if (m_ended) {
        m_ended = false;
        OnRunFinished();
    }
}

bool ImageListing::TakeLine(const QString& line)
{
    if (m_complete)
        return false;
    // A line that is neither separator nor entry while an entry is pending is the rest of its
    // name, cut at "\r" by the runner, so the "\r" is put back.
    if (m_entries && m_hasPending && !ListingParser::IsSeparator(line) &&
        !ListingParser::IsEntryLine(line)) {
        QString rest = line;
        if (rest.endsWith(QLatin1Char('\n')))
            rest.chop(1);
        m_pending.path += QLatin1Char('\r') + rest;
        return false;
    }
    InsertPending();
    ListingParser::Line parsed = ListingParser::Parse(line);
    if (parsed.kind == ListingParser::Separator) {
        // The first separator starts the entries and returns false; the second sets m_complete and
        // returns true, after which every line is ignored.
        m_complete = m_entries;
        m_entries = !m_entries;
        return m_complete;
    }
    if (m_entries && parsed.kind == ListingParser::Entry) {
        m_pending = parsed.item;
        m_hasPending = true;
    }
    return false;
}

void ImageListing::InsertPending()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    Item& item = m_pending;
    if (m_take && !m_take(item))
        return;
    if (m_tree.Insert(item))
        return;
    // A second entry of the same path; a folder listed after its contents is none.
    const Item* present = m_tree.Find(item.path);
    // Recorded only when at least one of the two is a file; two folder entries of one path are
    // not.
    if (present && (!present->isDir || !item.isDir))
        m_duplicates.insert(item.path);
}

QProcessEnvironment ImageListing::Environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString zone = QStringLiteral("/etc/localtime");
    // Gives TZ the value ":/etc/localtime".
    if (!environment.contains(QStringLiteral("TZ")) && QFileInfo::exists(zone))
        environment.insert(QStringLiteral("TZ"), QLatin1Char(':') + zone);
    return environment;
}

QString ImageListing::FailureText() const
{
    if (m_outcome.kind == RunOutcome::FailedToStart)
        return QStringLiteral("The image could not be read: 7-Zip could not be started.");
    if (m_outcome.kind == RunOutcome::Bounded)
        return QStringLiteral("The image could not be read: ") +
               m_outcome.BoundText(QStringLiteral("7-Zip"));
    // The run started and stayed within its bounds but never produced a complete listing.
    return QStringLiteral("The image could not be read: %1 is not an ISO image, or it is damaged.")
        .arg(QFileInfo(m_imagePath).fileName());
}

void ImageListing::OnRunFinished()
{
    if (!m_runner)
        return;
    m_outcome = m_runner->Outcome();
    m_retired.Add(std::move(m_runner));
    m_entries = false;
    emit sigfinished();
}
