#include "runtime/items/ImageListing.h"

#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {

// Work for the window's thread in one piece, well below a visible stall.
constexpr qint64 kSliceNs = 8 * 1000 * 1000;

} // namespace

ImageListing::ImageListing(ItemTree& tree, QObject* parent)
    : QObject(parent), m_tree(tree), m_drain(new QTimer(this))
{
    m_drain->setSingleShot(true);
    m_drain->setInterval(0);
    connect(m_drain, &QTimer::timeout, this, &ImageListing::Drain);
}

ImageListing::~ImageListing() = default;

void ImageListing::Start(const QString& imagePath, bool held)
{
    m_imagePath = imagePath;
    m_retired.Add(std::move(m_runner));
    m_runner = std::make_unique<CRunCommandThread>();
    // Lines of an earlier run still queued must not reach this listing.
    const int run = ++m_run;
    m_queue.clear();
    m_next = 0;
    m_finishQueued = false;
    m_held = held;
    m_drain->stop();
    // One queued event per batch of lines; the page still gets them one by one,
    // in slices (Drain).
    connect(m_runner.get(), &CRunCommandThread::standoutputlines, this,
            [this, run](const QStringList& lines) {
                if (run != m_run)
                    return;
                m_queue += lines;
                if (!m_held && !m_drain->isActive())
                    m_drain->start();
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run != m_run)
            return;
        if (m_held || m_next < m_queue.size())
            m_finishQueued = true;
        else
            OnRunFinished();
    });
    const QFileInfo image(imagePath);
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                         {QStringLiteral("l"), image.absoluteFilePath()});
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

bool ImageListing::TakeLine(const QString& line)
{
    if (m_complete)
        return false;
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
    if (present && (!present->isDir || !item.isDir))
        m_duplicates.insert(item.path);
}

QProcessEnvironment ImageListing::Environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString zone = QStringLiteral("/etc/localtime");
    if (!environment.contains(QStringLiteral("TZ")) && QFileInfo::exists(zone))
        environment.insert(QStringLiteral("TZ"), QLatin1Char(':') + zone);
    return environment;
}

QString ImageListing::FailureText() const
{
    if (m_outcome.kind == RunOutcome::FailedToStart)
        return QStringLiteral("The image could not be read: 7-Zip could not be started.");
    return QStringLiteral("The image could not be read: %1 is not an ISO image, or it is damaged.")
        .arg(QFileInfo(m_imagePath).fileName());
}

void ImageListing::Release()
{
    if (!m_held)
        return;
    m_held = false;
    m_drain->start();
}

void ImageListing::Abandon()
{
    ++m_run;
    m_drain->stop();
    m_queue.clear();
    m_next = 0;
    m_held = false;
    m_finishQueued = false;
    if (m_runner) {
        m_runner->terminate();
        m_retired.Add(std::move(m_runner));
    }
}

void ImageListing::Drain()
{
    if (m_held)
        return;
    const int run = m_run;
    QElapsedTimer slice;
    slice.start();
    while (m_next < m_queue.size()) {
        emit standoutputline(m_queue.at(m_next++));
        // The page may have started another listing meanwhile.
        if (run != m_run)
            return;
        if ((m_next & 63) == 0 && slice.nsecsElapsed() >= kSliceNs)
            break;
    }
    if (m_next < m_queue.size()) {
        m_drain->start();
        return;
    }
    m_queue.clear();
    m_next = 0;
    if (m_finishQueued) {
        m_finishQueued = false;
        OnRunFinished();
    }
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
