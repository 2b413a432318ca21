/*
 * Splits and checks "\"-joined item paths by plain text search, and gives their "/" form for disk.
 */
#include "runtime/items/ItemPaths.h"

#include <QStringList>

namespace {
const QChar kSeparator = QLatin1Char('\\');
}

QString LastComponent(const QString& path)
{
    const qsizetype at = path.lastIndexOf(kSeparator);
    // Example: "a\b\c" gives "c", "a\" gives an empty text, and "a" gives "a".
    return at < 0 ? path : path.mid(at + 1);
}

QString ParentPath(const QString& path)
{
    const qsizetype lastLength = LastComponent(path).size();
    // Example: "a\b" has a last part of length 1, less than 3, so it gives left(3 - 1 - 1) = "a";
    // "a" has no separator and gives an empty text.
    if (lastLength < path.size())
        return path.left(path.size() - lastLength - 1);
    return {};
}

void ReplaceLastComponent(QString& path, const QString& name)
{
    path = path.left(path.size() - LastComponent(path).size()) + name;
}

bool IsUsableItemPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QStringList parts = path.split(kSeparator, Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        // A "/" inside a part would become an extra folder level once ItemPathToDisk turns "\"
        // into "/".
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')) || part.contains(QChar(0)))
            return false;
    }
    return true;
}

QString ItemPathToDisk(const QString& path)
{
    QString disk = path;
    disk.replace(kSeparator, QLatin1Char('/'));
    return disk;
}
