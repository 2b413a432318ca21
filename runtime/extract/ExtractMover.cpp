#include "runtime/extract/ExtractMover.h"

#include "runtime/items/ItemPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool EntryExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

ExtractMover::ExtractMover(const QString& dest, const QString& prefix, const QStringList& names)
    : m_dest(QDir::cleanPath(dest)), m_names(names)
{
    const QString folder = prefix.endsWith(QLatin1Char('\\')) ? prefix.chopped(1) : prefix;
    if (!folder.isEmpty())
        m_prefixParts = folder.split(QLatin1Char('\\'));
}

QString ExtractMover::ExtractedPath(const QString& name) const
{
    QString path = m_dest;
    for (const QString& part : m_prefixParts)
        path += QLatin1Char('/') + part;
    return path + QLatin1Char('/') + name;
}

QString ExtractMover::TargetPath(const QString& name) const
{
    return m_dest + QLatin1Char('/') + name;
}

QStringList ExtractMover::MissingNames() const
{
    QStringList missing;
    for (const QString& name : m_names) {
        if (!EntryExists(ExtractedPath(name)))
            missing << name;
    }
    return missing;
}

// The chain was made by 7-Zip from names in the image; where one of its links
// is not a real folder (a symbolic link), moving "up" could take entries from
// elsewhere, so nothing is moved.
bool ExtractMover::ChainIsPlainFolders() const
{
    QString path = m_dest;
    for (const QString& part : m_prefixParts) {
        if (!IsUsableItemPath(part))
            return false;
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir())
            return false;
    }
    return true;
}

void ExtractMover::MoveUp()
{
    m_stayed.clear();
    if (m_prefixParts.isEmpty())
        return;
    if (!ChainIsPlainFolders()) {
        m_stayed = m_names;
        return;
    }
    for (const QString& name : m_names) {
        const QString source = ExtractedPath(name);
        const QString target = TargetPath(name);
        if (!IsUsableItemPath(name) || !EntryExists(source) || EntryExists(target) ||
            !QDir().rename(source, target))
            m_stayed << name;
    }
    RemoveEmptiedChain();
}

// Deepest first; rmdir only takes empty folders, so whatever still holds an
// entry (one that stayed, or the user's own files) stays with its parents.
void ExtractMover::RemoveEmptiedChain() const
{
    QStringList chain;
    QString path = m_dest;
    for (const QString& part : m_prefixParts) {
        path += QLatin1Char('/') + part;
        chain.prepend(path);
    }
    for (const QString& folder : chain) {
        if (!QDir().rmdir(folder))
            break;
    }
}
