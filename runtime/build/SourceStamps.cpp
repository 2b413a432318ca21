/*
 * Records what each source was when the path list was written, and checks it again once
 * genisoimage is done. Add keeps the stamps in order and indexes them by source path. Changed runs
 * lstat on each source again and compares it with its stamp. ToolSawChange and NamedIn read
 * genisoimage's lines for its change and shrink warnings, mapping the named sources back to image
 * paths. FailureText turns those paths into the message.
 */
#include "runtime/build/SourceStamps.h"

#include "runtime/files/TextFormat.h"

#include <QFile>

namespace {

// genisoimage's words for a file that shrank while it was read, and its
// warning that follows them.
const QLatin1String kShrankStart("File '");
// NamedIn takes the source from between kShrankStart and this.
const QLatin1String kShrankEnd("' did shrink.");
const QLatin1String kChangedWarning("Files must not be changed while");

} // namespace

void SourceStamps::Add(const QString& imagePath, const QString& source, const struct stat& info)
{
    Stamp stamp;
    stamp.imagePath = imagePath;
    stamp.source = source;
    stamp.size = info.st_size;
    stamp.seconds = info.st_mtim.tv_sec;
    stamp.nanoseconds = info.st_mtim.tv_nsec;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    // The index is taken before the append, so it is the new stamp's position. A source added
    // twice maps to its later stamp, though both stamps stay in the list.
    m_bySource.insert(source, m_stamps.size());
    m_stamps.append(stamp);
}

QStringList SourceStamps::Changed() const
{
    QStringList changed;
    for (const Stamp& stamp : m_stamps) {
        struct stat now;
        // Not followed: a file replaced by a link would go in as that link.
        if (::lstat(QFile::encodeName(stamp.source).constData(), &now) != 0 ||
            now.st_size != stamp.size || now.st_mtim.tv_sec != stamp.seconds ||
            now.st_mtim.tv_nsec != stamp.nanoseconds || now.st_dev != stamp.device ||
            now.st_ino != stamp.inode)
            changed << stamp.imagePath;
    }
    return changed;
}

bool SourceStamps::ToolSawChange(const QStringList& toolLines)
{
    for (const QString& line : toolLines) {
        // The general warning or a shrink line alone is enough.
        if (line.contains(kChangedWarning) || line.contains(kShrankEnd))
            return true;
    }
    return false;
}

QStringList SourceStamps::NamedIn(const QStringList& toolLines) const
{
    QStringList named;
    for (const QString& line : toolLines) {
        const qsizetype start = line.indexOf(kShrankStart);
        const qsizetype end = line.lastIndexOf(kShrankEnd);
        // Example: "File '/d/a.txt' did shrink." gives start 0 and a name that runs from index 6
        // to end. That name is "/d/a.txt". A line whose closing words come before the name's start
        // is skipped.
        if (start < 0 || end < start + kShrankStart.size())
            continue;
        const QString source =
            line.mid(start + kShrankStart.size(), end - start - kShrankStart.size());
        const auto found = m_bySource.constFind(source);
        // A name that matches no stamp is given as the tool printed it; repeated names are listed
        // once.
        const QString name =
            found == m_bySource.cend() ? source : m_stamps.at(found.value()).imagePath;
        if (!named.contains(name))
            named << name;
    }
    return named;
}

QString SourceStamps::FailureText(const QStringList& imagePaths)
{
    // When the tool named no file, the message stays general.
    if (imagePaths.isEmpty())
        return QStringLiteral("Creating the ISO file failed: a file changed while the image was "
                              "being made. The image was not saved; press \"create\" again to "
                              "build it from the files as they are now.");
    const QString which =
        imagePaths.size() == 1
            ? QStringLiteral("a file changed or disappeared")
            : QStringLiteral("%1 files changed or disappeared").arg(imagePaths.size());
    return QStringLiteral("Creating the ISO file failed: %1 while the image was being made: "
                          "%2. The image was not saved; press \"create\" again to build it from "
                          "the files as they are now.")
        .arg(which, Util::NameList(imagePaths, 8));
}
