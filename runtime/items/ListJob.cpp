/*
 * Drives an ImageListing that fills the caller's tree from 7-Zip output, forwards each line, and
 * turns the listing's end into the job's outcome.
 */
#include "runtime/items/ListJob.h"

#include <QFileInfo>

ListJob::ListJob(ItemTree& tree, const QString& image, QObject* parent)
    : Job(parent), m_image(image), m_listing(tree)
{
    connect(&m_listing, &ImageListing::standoutputline, this, [this](const QString& text) {
        emit line(text);
        // listed() follows whichever line TakeLine reports as completing the tree.
        if (m_listing.TakeLine(text))
            emit listed();
    });
    connect(&m_listing, &ImageListing::sigfinished, this, &ListJob::Ended);
}

void ListJob::Run()
{
    SetStep(QStringLiteral("Listing %1...").arg(QFileInfo(m_image).fileName()));
    m_listing.Start(m_image);
}

void ListJob::Halt()
{
    // The listing does not go through RunTool, so Job::Stop reaches it only through this override.
    m_listing.Abandon();
}

void ListJob::Ended()
{
    // A listing without its closing separator fails; the listing supplies the text.
    if (!m_listing.IsComplete()) {
        // No closing separator: 7-Zip could not list the file.
        const QString text = m_listing.FailureText();
        AddLog(text);
        Fail(text);
        return;
    }
    // Errors from 7-Zip still end in success with the warning as text, so the tree that was read
    // is kept.
    if (!m_listing.Outcome().Succeeded()) {
        const QString text = QStringLiteral("7-Zip reports errors in %1: the image is damaged or "
                                            "incomplete, so some files may not extract.")
                                 .arg(QFileInfo(m_image).fileName());
        AddLog(text);
        Succeed(text);
        return;
    }
    Succeed(QString());
}
