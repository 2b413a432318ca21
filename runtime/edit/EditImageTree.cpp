/*
 * Turns the image reader's flat entry list into the edit page's item tree, and turns what it could
 * not place into quoted names for the load's messages. Build adds the entries in one pass and
 * parks those whose folder is not known yet. It then places the parked ones in path order, sorts
 * each folder's children, and lists the unsafe and renamed names the volume reports. Notes turns
 * the three name lists into messages. Shown is the one quoting step, so control characters in a
 * path never reach a message raw.
 */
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

// Control characters are written out, and each one below 0x20, and 0x7f, becomes \x and two
// zero-padded hex digits. For example, a tab becomes \t and the character 0x01 becomes \x01, and
// the whole path is then put in double quotes.
QString EditImageTree::Shown(const QString& path)
{
    // The top folder is named in words and not quoted.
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
    // Folders by their image path.
    QHash<QString, Item*> folders;
    // The top folder has the empty path, so an entry whose path holds no "/" finds the root as its
    // parent.
    folders.insert(QString(), &result.root);
    // The reader gives folders before what they hold; one that comes before
    // its folder all the same is taken once every folder is there.
    QList<const Iso9660Reader::Entry*> late;
    // last is false on the first pass and true for the parked entries. Folders are looked up by
    // the reader's "/" paths, while items take "\" paths.
    const auto add = [&](const Iso9660Reader::Entry& entry, bool last) {
        // Example: for "a/b/c", cut is 3, so the parent key is "a/b" and the name is "c". For "x",
        // cut is -1, so the parent is the root.
        const qsizetype cut = entry.path.lastIndexOf(QLatin1Char('/'));
        Item* parent = folders.value(cut < 0 ? QString() : entry.path.left(cut));
        // On the second pass an entry that still has no parent is dropped without a note, because
        // its folder was never added.
        if (!parent) {
            // Inside an entry left out: it goes with it.
            if (!last)
                late << &entry;
            return;
        }
        const QString name = entry.path.mid(cut + 1);
        // Such an entry is named, and it is never registered as a folder, so everything below it
        // is dropped by the parent check.
        if (name.contains(kBackslash)) {
            result.backslashNames << Shown(entry.path);
            return;
        }
        // The hidden entry is neither shown nor named, and what lies inside it finds no parent.
        if (!hiddenPath.isEmpty() && entry.path == hiddenPath)
            return;
        Item item;
        // Example: under the item "a\b", the name "c" gives "a\b\c".
        item.path = parent == &result.root ? name : parent->path + kBackslash + name;
        if (parent->children.Find(item.path))
            return; // names the reader could not tell apart; the load refuses them
        item.isDir = entry.isDir;
        // A file's size is kept as decimal text, and a folder's size is empty.
        item.size = entry.isDir ? QString() : QString::number(entry.size);
        if (entry.isLink)
            item.tag = ItemTag::Link;
        if (entry.time.isValid())
            item.time = Util::FormatLocalTime(entry.time);
        // A folder is registered only when Append gives back an item, so entries inside a refused
        // folder never find a parent.
        Item* added = parent->children.Append(std::move(item));
        if (added && entry.isDir)
            folders.insert(entry.path, added);
    };
    for (const Iso9660Reader::Entry& entry : volume.entries)
        add(entry, false);
    // A folder's path is a prefix of the paths inside it and so sorts before them. Each parked
    // folder is therefore placed before the parked entries it holds.
    std::sort(late.begin(), late.end(),
              [](const Iso9660Reader::Entry* a, const Iso9660Reader::Entry* b) {
                  return a->path < b->path;
              });
    for (const Iso9660Reader::Entry* entry : std::as_const(late))
        add(*entry, true);
    // Each folder's entries by name, as xorriso lists them.
    for (Item* folder : std::as_const(folders))
        folder->children.SortByPath();
    // The reader gives the folder and name apart. The folder is shown as a path, or as the top
    // folder.
    for (const auto& [folder, name] : volume.unsafeNames) {
        const QString where = folder.isEmpty() ? QStringLiteral("the top folder") : Shown(folder);
        // NUL characters are written as \0 before quoting, so they do not show as \x00. An empty
        // name is told in words.
        const QString shownName =
            name.isEmpty() ? QStringLiteral("an entry without a name")
                           : Shown(QString(name).replace(QChar(0), QStringLiteral("\\0")));
        result.unsafeNames << shownName + QStringLiteral(" in ") + where;
    }
    // Each renamed entry is told as its shared name "as" its new name.
    for (const auto& [shared, now] : volume.renamed)
        result.renamedNames << Shown(shared) + QStringLiteral(" as ") + Shown(now);
    return result;
}

// Each non-empty list gives one message. A result with nothing left out or renamed gives an empty
// list.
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
