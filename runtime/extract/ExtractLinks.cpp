#include "runtime/extract/ExtractLinks.h"

#include "runtime/image/Iso9660Reader.h"
#include "runtime/image/RockRidgeNames.h"
#include "runtime/items/ItemPaths.h"

#include <QFile>
#include <QHash>
#include <QSet>

namespace {

// The path or one of its folders was asked of 7-Zip: a look per level.
bool Covers(const QSet<QString>& extracted, const QString& path)
{
    if (extracted.contains(path))
        return true;
    for (qsizetype at = path.indexOf(QLatin1Char('\\')); at > 0;
         at = path.indexOf(QLatin1Char('\\'), at + 1)) {
        if (extracted.contains(path.left(at)))
            return true;
    }
    return false;
}

// No link on the way from the staging folder to the entry, and the entry is
// the empty regular file 7-Zip made.
bool IsEmptyFileInPlainFolders(const StagedTree& staging, const QString& relative)
{
    return staging.KindOf(relative) == StagedTree::File && staging.SizeOf(relative) == 0;
}

} // namespace

namespace ExtractLinks {

Result Restore(const QString& image, const StagedTree& staging, const QStringList& extracted)
{
    Result result;
    const QSet<QString> asked(extracted.cbegin(), extracted.cend());
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const std::optional<Iso9660Reader::Volume> rockRidge = Iso9660Reader::Read(file);
    if (!rockRidge || !rockRidge->rockRidge)
        return result;
    // Rock Ridge path -> the path 7-Zip listed (its Joliet name, where it has one).
    QHash<QString, QString> listedOf;
    if (rockRidge->joliet) {
        file.seek(0);
        if (const std::optional<Iso9660Reader::Volume> joliet = Iso9660Reader::ReadJoliet(file)) {
            const QHash<QString, QString> map = RockRidgeNames::Map(*rockRidge, *joliet);
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                listedOf.insert(it.value(), it.key());
        }
    }
    for (const Iso9660Reader::Entry& entry : rockRidge->entries) {
        if (!entry.isLink || entry.linkTarget.isEmpty())
            continue;
        const QString listed = listedOf.value(entry.path, entry.path);
        QString inImage = listed;
        inImage.replace(QLatin1Char('/'), QLatin1Char('\\'));
        if (!IsUsableItemPath(inImage) || !Covers(asked, inImage) ||
            !IsEmptyFileInPlainFolders(staging, listed))
            continue;
        // The empty stand-in goes either way: it is not what the image holds.
        if (staging.MakeLink(listed, QFile::encodeName(entry.linkTarget))) {
            result.made << inImage;
        } else {
            staging.Remove(listed);
            result.skipped << inImage;
        }
    }
    return result;
}

} // namespace ExtractLinks
