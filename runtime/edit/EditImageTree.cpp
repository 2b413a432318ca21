#include "runtime/edit/EditImageTree.h"

#include "runtime/files/TextFormat.h"

#include <QHash>

#include <algorithm>

namespace {

const QChar kBackslash = QLatin1Char('\\');

QString Joined(const QStringList& names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

QString EditImageTree::Shown(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("the top folder");
    QString shown;
    for (const QChar c : path) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

EditImageTree::Result EditImageTree::Build(const Iso9660Reader::Volume& volume,
                                           const QString& hiddenPath)
{
    Result result;
    // Each folder's entries by name, as xorriso lists them; a folder still
    // comes before what it holds.
    QList<const Iso9660Reader::Entry*> sorted;
    sorted.reserve(volume.entries.size());
    for (const Iso9660Reader::Entry& entry : volume.entries)
        sorted << &entry;
    std::sort(sorted.begin(), sorted.end(),
              [](const Iso9660Reader::Entry* a, const Iso9660Reader::Entry* b) {
                  return a->path < b->path;
              });
    // Folders by their image path.
    QHash<QString, Item*> folders;
    folders.insert(QString(), &result.root);
    for (const Iso9660Reader::Entry* sortedEntry : std::as_const(sorted)) {
        const Iso9660Reader::Entry& entry = *sortedEntry;
        const qsizetype cut = entry.path.lastIndexOf(QLatin1Char('/'));
        const QString parentPath = cut < 0 ? QString() : entry.path.left(cut);
        const QString name = entry.path.mid(cut + 1);
        // Inside an entry left out: it goes with it.
        Item* parent = folders.value(parentPath);
        if (!parent)
            continue;
        if (name.contains(kBackslash)) {
            result.backslashNames << Shown(entry.path);
            continue;
        }
        if (!hiddenPath.isEmpty() && entry.path == hiddenPath)
            continue;
        Item item;
        item.path = parent == &result.root ? name : parent->path + kBackslash + name;
        if (parent->children.Find(item.path))
            continue; // names the reader could not tell apart; the load refuses them
        item.isDir = entry.isDir;
        item.size = entry.isDir ? QString() : QString::number(entry.size);
        if (entry.isLink)
            item.tag = ItemTag::Link;
        if (entry.time.isValid())
            item.time = Util::FormatLocalTime(entry.time);
        Item* added = parent->children.Append(std::move(item));
        if (added && entry.isDir)
            folders.insert(entry.path, added);
    }
    for (const auto& [folder, name] : volume.unsafeNames) {
        const QString where = folder.isEmpty() ? QStringLiteral("the top folder") : Shown(folder);
        const QString shownName =
            name.isEmpty() ? QStringLiteral("an entry without a name")
                           : Shown(QString(name).replace(QChar(0), QStringLiteral("\\0")));
        result.unsafeNames << shownName + QStringLiteral(" in ") + where;
    }
    for (const auto& [shared, now] : volume.renamed)
        result.renamedNames << Shown(shared) + QStringLiteral(" as ") + Shown(now);
    return result;
}

QStringList EditImageTree::Notes(const Result& result)
{
    const QString kept = QStringLiteral("They cannot be changed here; the save keeps them as they "
                                        "are, and deleting the folder that holds them removes "
                                        "them with it.");
    QStringList notes;
    if (!result.backslashNames.isEmpty())
        notes << QStringLiteral("These entries hold a backslash in their names and are not "
                                "shown: %1. ")
                         .arg(Joined(result.backslashNames)) +
                     kept;
    if (!result.unsafeNames.isEmpty())
        notes << QStringLiteral("These entries have names that no file can have and are not "
                                "shown: %1. ")
                         .arg(Joined(result.unsafeNames)) +
                     kept;
    if (!result.renamedNames.isEmpty())
        notes << QStringLiteral("Some entries share their name with another entry of their "
                                "folder. xorriso, which saves the image, keeps one under that "
                                "name and gives the others new names; they are shown and saved "
                                "so: %1.")
                     .arg(Joined(result.renamedNames));
    return notes;
}
