/*
 * Looks up a file's icon and type text by its extension. FileExtension gives the key, and the MIME
 * database, matched on that extension alone, gives the type. Each answer is kept in a
 * function-local static hash, so every extension is looked up only once.
 */
#include "widgets/FileIcons.h"

#include "runtime/files/TextFormat.h"

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>

namespace {

// The name is made up: ".pdf" becomes "x.pdf", so only the extension can match.
QMimeType mimeOf(const QString& extension)
{
    // By name only: no file is created or read.
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + extension,
                                           QMimeDatabase::MatchExtension);
}

} // namespace

namespace Util {

QIcon FileIcon(const QString& name)
{
    static QHash<QString, QIcon> cache;
    const QString extension = FileExtension(name);
    const auto it = cache.constFind(extension);
    if (it != cache.constEnd())
        return it.value();

    QIcon icon;
    if (!extension.isEmpty()) {
        const QMimeType mime = mimeOf(extension);
        if (!mime.isDefault()) {
            icon = QIcon::fromTheme(mime.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(mime.genericIconName());
        }
    }
    // This fallback is also taken for names without an extension and for unknown types, and it is
    // cached like any other answer.
    if (icon.isNull())
        icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    cache.insert(extension, icon);
    return icon;
}

QString FileType(const QString& name)
{
    static QHash<QString, QString> cache;
    const QString extension = FileExtension(name);
    if (extension.isEmpty())
        return QString();
    const auto it = cache.constFind(extension);
    if (it != cache.constEnd())
        return it.value();

    const QMimeType mime = mimeOf(extension);
    // An unknown ".xyz" gives "XYZ File": the dot is dropped and the rest is upper-cased.
    const QString type =
        mime.isDefault() ? extension.mid(1).toUpper() + QStringLiteral(" File") : mime.comment();
    cache.insert(extension, type);
    return type;
}

} // namespace Util
