/*
 * Reads an ISO 9660 image's tree on a worker thread and turns it into items, then reports back on
 * the job's own thread. Run hands Read to RunAside. Read fills m_contents, m_root, m_duplicates
 * and m_notes. The finishing step on the job's thread then reads them: an unreadable image fails
 * with the reader's error logged, and otherwise each note is logged and the notes are joined into
 * the success text. TakeRoot hands the built children over once the job is done.
 */
#include "runtime/items/ImageReadJob.h"

#include "runtime/edit/EditImageTree.h"
#include "runtime/files/TextFormat.h"

#include <QFileInfo>

ImageReadJob::ImageReadJob(const QString& image, QObject* parent) : Job(parent), m_image(image) {}

ImageReadJob::~ImageReadJob()
{
    // The aside thread running Read captures this, so it must be joined while the members it
    // writes still exist.
    EndNow();
}

Item ImageReadJob::TakeRoot()
{
    Item root;
    // Moving empties m_root's children, so a second call returns a root with no children.
    root.children = std::move(m_root.children);
    return root;
}

void ImageReadJob::Run()
{
    SetStep(QStringLiteral("Reading %1...").arg(QFileInfo(m_image).fileName()));
    RunAside([this] { Read(); },
             [this] {
                 const QString name = QFileInfo(m_image).fileName();
                 // Read sets m_contents before anything else, so it is never null once the aside
                 // work has ended.
                 if (!m_contents->Ok()) {
                     const QString text = QStringLiteral("The image could not be read: %1 is not "
                                                         "an ISO image, or it is damaged.")
                                              .arg(name);
                     // Only the log carries the reader's error detail; the failure text stays
                     // short.
                     AddLog(text + QStringLiteral(" (") + m_contents->error + QLatin1Char(')'));
                     Fail(text);
                     return;
                 }
                 for (const QString& note : std::as_const(m_notes))
                     AddLog(note);
                 // With no notes the success text is empty.
                 Succeed(m_notes.join(QLatin1Char('\n')));
             });
}

void ImageReadJob::Read()
{
    m_contents = std::make_shared<ImageContents::Result>(
        ImageContents::Read(m_image, ImageContents::Pairing::Later));
    if (!m_contents->Ok())
        return;
    const Iso9660Reader::Volume& volume = m_contents->volume;
    EditImageTree::Result tree = EditImageTree::Build(volume, QString());
    m_root.children = std::move(tree.root.children);
    for (const QString& shared : volume.sharedNames)
        m_duplicates.insert(QString(shared).replace(QLatin1Char('/'), QLatin1Char('\\')));
    const QString name = QFileInfo(m_image).fileName();
    QStringList damage;
    for (const QString& warning : volume.warnings)
        if (!warning.startsWith(QStringLiteral("Unsafe name skipped")))
            damage << warning;
    if (!volume.loopFolder.isEmpty())
        damage.prepend(QStringLiteral("a folder leads back to one read before"));
    // A file whose data lies past the image's end: the image was cut (an
    // unfinished download or copy).
    const qint64 imageSize = QFileInfo(m_image).size();
    QStringList cut;
    for (const Iso9660Reader::Entry& entry : volume.entries)
        if (!entry.isDir && !entry.isLink && entry.size > 0 &&
            qint64(entry.extent) * volume.blockSize + qint64(entry.size) > imageSize)
            cut << entry.path;
    if (!cut.isEmpty())
        m_notes << QStringLiteral("%1 is damaged or incomplete: it ends before the data of %2 "
                                  "of its files (%3), which cannot be extracted whole.")
                       .arg(name)
                       .arg(cut.size())
                       .arg(Util::NameList(cut));
    if (!damage.isEmpty())
        m_notes << QStringLiteral("%1 is damaged or unusual: parts of its tree could not be read "
                                  "(%2), so some entries may be missing.")
                       .arg(name, damage.first());
    // Names the tree builder left out, for either reason, share one note.
    QStringList hidden = tree.backslashNames + tree.unsafeNames;
    if (!hidden.isEmpty())
        m_notes << QStringLiteral("These entries have names no file here can have and are not "
                                  "shown; they cannot be extracted: %1.")
                       .arg(Util::NameList(hidden));
}
