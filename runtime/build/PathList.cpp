/*
 * Turns the collection tree into genisoimage's two list files: "image=source" graft points, and
 * the link sources to hide from the Joliet tree. Writer walks the tree depth first and sorts each
 * child into the Result: left out as unreadable or special, refused as missing or changed, or
 * written as a line. Each file or link it keeps is stamped in result.stamps, so that a later check
 * can tell whether it changed. Write first makes the shared empty folder, then runs the Writer,
 * and writes the files only when nothing is missing or changed.
 */
#include "runtime/build/PathList.h"

#include "runtime/build/CollectionEntries.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace PathList {

namespace {

// Item paths separate their levels with "\"; ImagePath turns "docs\a.txt" into "docs/a.txt".
const QChar kSeparator = QLatin1Char('\\');

QString ImagePath(const Item& item)
{
    return QString(item.path).replace(kSeparator, QLatin1Char('/'));
}

QString EscapeAll(const QString& path, const char* special)
{
    QString escaped;
    escaped.reserve(path.size() + 8);
    for (const QChar c : path) {
        // Only ASCII characters are looked up in special. A character of 0 would match the
        // terminator of special in strchr, and toLatin1 of a wider character could turn into one
        // of the special ones. Example: with "\\=", "a=b" becomes "a\=b".
        if (c.unicode() > 0 && c.unicode() < 128 && std::strchr(special, c.toLatin1()))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Collects both lists in memory. Write puts them on disk only after the whole tree has been looked
// at.
class Writer
{
public:
    Writer(const QString& emptyFolder, Result* result)
        : m_emptyFolder(emptyFolder), m_result(result)
    {
    }

    QByteArray list;
    QByteArray hidden;

    // An unreadable or special folder is left out together with everything below it, because its
    // children are never visited. A folder's own line comes before the lines of its entries.
    void Add(const Item& parent)
    {
        for (const Item& item : parent.children) {
            const QString imagePath = ImagePath(item);
            if (CollectionEntries::IsUnreadable(item)) {
                m_result->unreadable << imagePath;
                continue;
            }
            if (CollectionEntries::IsSpecial(item)) {
                m_result->special << imagePath;
                continue;
            }
            if (item.isDir) {
                // A folder is made from an empty folder: its entries follow one by one,
                // so that what the user removed from it stays out.
                Line(Escape(imagePath) + QLatin1Char('/'), m_emptyFolder);
                Add(item);
                continue;
            }
            // An empty source means the entry is already named in missing, changed or unreadable,
            // and it gets no line.
            const QString source = Source(item, imagePath);
            if (!source.isEmpty())
                Line(Escape(imagePath), source);
        }
    }

private:
    void Line(const QString& imageSide, const QString& source)
    {
        // The image side comes in already escaped. Example: image "a=b" from "/x/y" gives the line
        // "a\=b=/x/y". Folder lines are counted in entries too.
        list += QFile::encodeName(imageSide + QLatin1Char('=') + Escape(source));
        list += '\n';
        ++m_result->entries;
    }

    // The path genisoimage reads the entry from, or empty when it cannot be stored.
    QString Source(const Item& item, const QString& imagePath)
    {
        struct stat info;
        const QByteArray name = QFile::encodeName(item.sourcePath);
        // lstat does not follow a link, so a link is seen as itself.
        if (::lstat(name.constData(), &info) != 0) {
            m_result->missing << imagePath;
            return QString();
        }
        if (CollectionEntries::IsLink(item)) {
            // An entry taken as a link must still be a link on disk. It goes in as the link
            // itself, stamped with the link's own lstat. Its source is added to the hide list,
            // glob-escaped so that it matches only that path.
            if (!S_ISLNK(info.st_mode)) {
                m_result->changed << imagePath;
                return QString();
            }
            m_result->links << imagePath;
            m_result->stamps.Add(imagePath, item.sourcePath, info);
            hidden += QFile::encodeName(GlobEscape(item.sourcePath));
            hidden += '\n';
            return item.sourcePath;
        }
        if (S_ISREG(info.st_mode))
            return Readable(item.sourcePath, imagePath, info);
        // Neither a file nor a link, for example a folder now: the entry is no longer what was
        // added.
        if (!S_ISLNK(info.st_mode)) {
            m_result->changed << imagePath;
            return QString();
        }
        // A link the user chose: its file goes in, as it was shown.
        const QString target = QFileInfo(item.sourcePath).canonicalFilePath();
        // canonicalFilePath is empty when the link leads nowhere.
        if (target.isEmpty()) {
            m_result->missing << imagePath;
            return QString();
        }
        // The canonical path leads through no link: its lstat is the target's.
        if (::lstat(QFile::encodeName(target).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            m_result->changed << imagePath;
            return QString();
        }
        return Readable(target, imagePath, info);
    }

    // genisoimage would stop at a file it cannot read and blame the output:
    // such a file is named and left out.
    QString Readable(const QString& source, const QString& imagePath, const struct stat& info)
    {
        // The stamp records the file genisoimage will actually read; for a chosen link that is its
        // target, not the link.
        if (::access(QFile::encodeName(source).constData(), R_OK) != 0) {
            m_result->unreadable << imagePath;
            return QString();
        }
        m_result->stamps.Add(imagePath, source, info);
        return source;
    }

    QString m_emptyFolder;
    Result* m_result;
};

bool WriteAll(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    // Truncate replaces a list left by an earlier build. A failed open, a short write and a failed
    // flush all give the same message.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.write(bytes) == bytes.size() && file.flush())
        return true;
    *error = QStringLiteral("Creating the ISO file failed: the list of files could not be "
                            "written to %1 (%2).")
                 .arg(path, file.errorString());
    return false;
}

} // namespace

QString Escape(const QString& path)
{
    return EscapeAll(path, "\\=");
}

QString GlobEscape(const QString& path)
{
    return EscapeAll(path, "\\*?[]");
}

QString ListFile(const QString& folder)
{
    return folder + QStringLiteral("/paths.list");
}

QString JolietHiddenFile(const QString& folder)
{
    return folder + QStringLiteral("/joliet-hidden.list");
}

Result Write(const Item& root, const QString& folder)
{
    Result result;
    // This one empty folder is the source of every folder line.
    const QString emptyFolder = folder + QStringLiteral("/folder");
    const QByteArray emptyName = QFile::encodeName(emptyFolder);
    // EEXIST is accepted, so a later build in the same staging folder reuses the folder. chmod
    // then sets 0755 whatever the umask or an earlier run left.
    if ((::mkdir(emptyName.constData(), 0755) != 0 && errno != EEXIST) ||
        ::chmod(emptyName.constData(), 0755) != 0) {
        result.error = QStringLiteral("Creating the ISO file failed: the folder %1 could not be "
                                      "made (%2).")
                           .arg(emptyFolder, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    Writer writer(emptyFolder, &result);
    writer.Add(root);
    // Missing or changed sources stop the build before either list is written. Unreadable and
    // special ones do not stop it, because Ready ignores them.
    if (!result.Ready())
        return result;
    // The hide list is written only after the path list was; error holds the first failure.
    if (WriteAll(ListFile(folder), writer.list, &result.error))
        WriteAll(JolietHiddenFile(folder), writer.hidden, &result.error);
    return result;
}

} // namespace PathList
