#include "runtime/items/ImageListing.h"

#include "runtime/items/ItemTree.h"
#include "runtime/items/ListingParser.h"
#include "runtime/tools/CRunCommandThread.h"
#include "runtime/tools/ToolPaths.h"

#include <QFileInfo>

ImageListing::ImageListing(ItemTree& tree, QObject* parent) : QObject(parent), m_tree(tree) {}

ImageListing::~ImageListing() = default;

void ImageListing::Start(const QString& imagePath)
{
    m_imagePath = imagePath;
    m_retired.Add(std::move(m_runner));
    m_runner = std::make_unique<CRunCommandThread>();
    // Lines of an earlier run still queued must not reach this listing.
    const int run = ++m_run;
    connect(m_runner.get(), &CRunCommandThread::standoutputline, this,
            [this, run](const QString& line) {
                if (run == m_run)
                    emit standoutputline(line);
            });
    connect(m_runner.get(), &CRunCommandThread::sigfinished, this, [this, run]() {
        if (run == m_run)
            OnRunFinished();
    });
    const QFileInfo image(imagePath);
    m_runner->SetCommand(ToolPaths::Resolve(ToolPaths::SevenZip),
                         {QStringLiteral("l"), image.absoluteFilePath()});
    m_entries = false;
    m_complete = false;
    m_pending.reset();
    m_outcome = RunOutcome();
    m_tree.Clear();
    m_tree.rootName = image.fileName();
    m_runner->Start(QThread::InheritPriority);
}

bool ImageListing::TakeLine(const QString& line)
{
    if (m_complete)
        return false;
    ListingParser::Line parsed = ListingParser::Parse(line);
    if (parsed.kind == ListingParser::Separator) {
        TakePending();
        m_complete = m_entries;
        m_entries = !m_entries;
        return m_complete;
    }
    if (!m_entries)
        return false;
    // A carriage return in a name cut its line: the piece after it is the rest
    // of that name, not the end of the folder.
    if (m_pending && !ListingParser::StartsEntry(line)) {
        m_pending->path += QLatin1Char('\r') + QString(line).remove(QLatin1Char('\n'));
        return false;
    }
    TakePending();
    if (parsed.kind == ListingParser::Entry)
        m_pending = parsed.item;
    return false;
}

void ImageListing::TakePending()
{
    if (m_pending && (!m_take || m_take(*m_pending)))
        m_tree.Insert(*m_pending);
    m_pending.reset();
}

QString ImageListing::FailureText() const
{
    if (m_outcome.kind == RunOutcome::FailedToStart)
        return QStringLiteral("The image could not be read: 7-Zip could not be started.");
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
