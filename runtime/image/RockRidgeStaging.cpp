#include "runtime/image/RockRidgeStaging.h"

#include "runtime/items/ItemPaths.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when no folder between root and the entry is a link: a link made
// earlier must never lead a later step out of root.
bool PlainParents(const QString& root, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString at = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts.at(i);
        const QFileInfo folder(at);
        if (folder.isSymLink() || !folder.isDir())
            return false;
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
    for (const Iso9660Reader::Entry& entry : volume.entries) {
        if (!IsUsableItemPath(QString(entry.path).replace(QLatin1Char('/'), QLatin1Char('\\'))) ||
            !PlainParents(root, entry.path))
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
