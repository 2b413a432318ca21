#include "runtime/image/RockRidgeStaging.h"

#include "runtime/items/ItemPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when no folder between root and the entry is a link: a link made
// earlier must never lead a later step out of root. Folders found plain are
// added to known, when given, and not looked at again: only while nothing
// makes links may a caller keep them.
bool PlainParents(const QString& root, const QString& path, QSet<QString>* known = nullptr)
{
    qsizetype end = -1;
    while ((end = path.indexOf(QLatin1Char('/'), end + 1)) >= 0) {
        const QString at = root + QLatin1Char('/') + path.left(end);
        if (known && known->contains(at))
            continue;
        const QFileInfo folder(at);
        if (folder.isSymLink() || !folder.isDir())
            return false;
        if (known)
            known->insert(at);
    }
    return true;
}

} // namespace

namespace RockRidgeStaging {

QStringList Apply(const Iso9660Reader::Volume& volume, const QString& root)
{
    QStringList problems;
    if (!volume.rockRidge)
        return problems;
    QList<const Iso9660Reader::Entry*> links;
    // No link is made in this loop: a folder found plain stays plain.
    QSet<QString> plainFolders;
    for (const Iso9660Reader::Entry& entry : volume.entries) {
        if (!IsUsableItemPath(QString(entry.path).replace(QLatin1Char('/'), QLatin1Char('\\'))) ||
            !PlainParents(root, entry.path, &plainFolders))
            continue;
        if (entry.isLink) {
            links << &entry;
            continue;
        }
        const QString staged = root + QLatin1Char('/') + entry.path;
        const QFileInfo info(staged);
        if (entry.mode == 0 || info.isSymLink() || !info.exists())
            continue;
        const mode_t kept = (entry.mode & 0777) | (entry.isDir ? S_IRWXU : S_IRUSR);
        if (::chmod(QFile::encodeName(staged).constData(), kept) != 0)
            problems << QStringLiteral("permissions not set: ") + entry.path;
    }
    // Links last, so that no permission step goes through one.
    for (const Iso9660Reader::Entry* entry : std::as_const(links)) {
        const QString staged = root + QLatin1Char('/') + entry->path;
        const QFileInfo info(staged);
        if (!PlainParents(root, entry->path) || info.isSymLink() || !info.isFile() ||
            info.size() != 0 || entry->linkTarget.isEmpty()) {
            problems << QStringLiteral("link not restored: ") + entry->path;
            continue;
        }
        const QByteArray name = QFile::encodeName(staged);
        if (::unlink(name.constData()) != 0 ||
            ::symlink(QFile::encodeName(entry->linkTarget).constData(), name.constData()) != 0)
            problems << QStringLiteral("link not made: ") + entry->path;
    }
    return problems;
}

} // namespace RockRidgeStaging
