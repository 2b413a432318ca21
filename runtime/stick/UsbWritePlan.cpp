/*
 * Plain checks and texts around writing an image onto a stick, with no state kept between calls.
 * They validate the image path and the headroom it needs, and decide the file system the stick
 * really gets. They build 7-Zip's listing and unpacking arguments and parse the technical listing
 * into ListedEntry values. They also find what the stick cannot take: files at or over a size
 * limit, clashing names, and names Windows cannot hold. The refusal functions turn those findings
 * into messages; paths go through Quoted, and at most kClashesShown clashes or names are spelled
 * out before the rest are counted.
 */
#include "runtime/stick/UsbWritePlan.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Each value is the rest of the line after its key.
const QLatin1String kPathKey("Path = ");
const QLatin1String kSizeKey("Size = ");
const QLatin1String kFolderKey("Folder = ");
const QLatin1String kLinkKey("Symbolic Link = ");
const QLatin1String kBootPrefix("[BOOT]");
// Clashes named in one message; the rest are counted.
constexpr int kClashesShown = 5;

// A file counts at exactly the limit: with kFatFileLimit, a file of 4294967296 bytes is found and
// one of 4294967295 is not. Folders never count.
bool Counts(const UsbWritePlan::ListedEntry& entry, quint64 limit)
{
    return !entry.folder && entry.size >= limit;
}

constexpr int kLongestShown = 40;

} // namespace

namespace UsbWritePlan {

QString Quoted(const QString& path)
{
    // A path of 41 characters keeps its first 18 (40/2-2) and last 21 (40/2+1) around an ellipsis,
    // 40 in all. A path of 40 or fewer is shown whole.
    const QString shown =
        path.size() <= kLongestShown
            ? path
            : path.left(kLongestShown / 2 - 2) + QChar(0x2026) + path.right(kLongestShown / 2 + 1);
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool ImageIsValid(const QString& path)
{
    // The trimmed path is checked, so surrounding blanks do not make a valid path fail; the ".iso"
    // test ignores case.
    const QString trimmed = path.trimmed();
    return !trimmed.isEmpty() && trimmed.toLower().endsWith(QLatin1String(".iso")) &&
           QFileInfo(trimmed).isFile();
}

bool HasHeadroom(quint64 capacity, quint64 imageSize)
{
    // The overflow test keeps imageSize + kHeadroomLess from wrapping. Because the comparison is
    // strict, an image of 1000 bytes needs a capacity of at least 1000 + 52428800.
    if (capacity == 0 || imageSize > ~quint64(0) - kHeadroomLess)
        return false;
    return capacity > imageSize + kHeadroomLess;
}

bool IsMbr(const QString& scheme)
{
    // Any text other than the exact kGptScheme after trimming counts as MBR, an empty one
    // included.
    return scheme.trimmed() != kGptScheme;
}

bool IsFatFamily(const QString& fileSystem)
{
    // Exact, case-sensitive matches; exFAT is outside this family but inside IgnoresCase.
    return fileSystem == QLatin1String("FAT") || fileSystem == QLatin1String("FAT32");
}

bool IgnoresCase(const QString& fileSystem)
{
    return IsFatFamily(fileSystem) || fileSystem == QLatin1String("exFAT");
}

QString EffectiveFileSystem(const QString& scheme, const QString& fileSystem, quint64 capacity)
{
    // GPT gives FAT32 whatever was chosen. On MBR only "FAT" changes, at a capacity of 4294967296
    // or more: FAT on a 4294967295-byte stick stays FAT. The text returned is the trimmed choice.
    const QString chosen = fileSystem.trimmed();
    if (!IsMbr(scheme))
        return QStringLiteral("FAT32");
    if (chosen == QLatin1String("FAT") && capacity >= kFatLimit)
        return QStringLiteral("FAT32");
    return chosen;
}

QStringList UnpackArguments(const QString& mountPoint, const QString& image)
{
    // "/media/stick" and "/media/stick/" both give "-o/media/stick/".
    QString out = mountPoint;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return {QStringLiteral("x"), QStringLiteral("-bsp2"), QStringLiteral("-o") + out,
            QStringLiteral("-x![BOOT]"), image};
}

QStringList ListArguments(const QString& image)
{
    // "--" ends 7-Zip's switches, so an image path that begins with "-" is read as the archive.
    return {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("--"), image};
}

QList<ListedEntry> ParseListing(const QStringList& listing)
{
    QList<ListedEntry> entries;
    // Entries follow the "----------" line that ends the archive's own block.
    bool inEntries = false;
    // open is true while an entry started by a "Path = " line is still unappended. Nothing before
    // the first dashed line can open one, so the archive's own block never becomes an entry.
    bool open = false;
    ListedEntry entry;
    const auto close = [&] {
        // Drops blocks with an empty path and the "[BOOT]" entries.
        if (open && !entry.path.isEmpty() && !entry.path.startsWith(kBootPrefix))
            entries.append(entry);
        open = false;
    };
    for (const QString& raw : listing) {
        // Names keep their blanks; only the line end goes.
        QString line = raw;
        // Trailing blanks stay, since a name may end in a space, which UnholdableNames must see.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries)
            continue;
        // A new "Path = " closes the previous entry. Fields start as size 0, not a folder and not
        // a link, so a block without "Size = " yields size 0. Lines with other keys are ignored.
        if (line.startsWith(kPathKey)) {
            close();
            entry = ListedEntry{line.mid(kPathKey.size()), 0, false, false};
            open = true;
        } else if (line.startsWith(kSizeKey)) {
            entry.size = line.mid(kSizeKey.size()).toULongLong();
        } else if (line.startsWith(kFolderKey)) {
            // A folder only when the value is exactly "+".
            entry.folder = line.mid(kFolderKey.size()) == QLatin1String("+");
        } else if (line.startsWith(kLinkKey)) {
            // Any non-empty target text marks a link.
            entry.link = !line.mid(kLinkKey.size()).isEmpty();
        }
    }
    // The last block has no following "Path = " to close it.
    close();
    return entries;
}

QString ArchiveType(const QStringList& listing)
{
    const QLatin1String typeKey("Type = ");
    for (const QString& raw : listing) {
        const QString line = raw.trimmed();
        // Stops at the first dashed line, so a "Type = " inside an entry's block is never taken;
        // the first match wins.
        if (line.startsWith(QLatin1String("----------")))
            break;
        if (line.startsWith(typeKey))
            return line.mid(typeKey.size());
    }
    return {};
}

QString FirstFileAtLeast(const QList<ListedEntry>& entries, quint64 limit)
{
    for (const ListedEntry& entry : entries) {
        if (Counts(entry, limit))
            return entry.path;
    }
    return {};
}

QString FirstFileAtLeast(const QStringList& listing, quint64 limit)
{
    return FirstFileAtLeast(ParseListing(listing), limit);
}

QStringList NameClashes(const QList<ListedEntry>& entries, bool ignoreCase)
{
    // Entries by the name the stick sees, in the order of their first entry.
    QHash<QString, QList<int>> byName;
    // Keeps keys in order of first appearance, since QHash iteration has no fixed order and the
    // messages must follow the listing.
    QStringList order;
    for (int i = 0; i < entries.size(); ++i) {
        // With ignoreCase, "a/File.txt" and "a/file.TXT" fold to one key.
        const QString key = ignoreCase ? entries.at(i).path.toCaseFolded() : entries.at(i).path;
        auto it = byName.find(key);
        if (it == byName.end()) {
            order << key;
            byName.insert(key, {i});
        } else {
            it->append(i);
        }
    }
    QStringList clashes;
    for (const QString& key : std::as_const(order)) {
        const QList<int> group = byName.value(key);
        bool allFolders = true;
        for (int i : group)
            allFolders = allFolders && entries.at(i).folder;
        // Groups made only of folders merge on the stick and are skipped; one file among them
        // makes the group a clash.
        if (group.size() < 2 || allFolders)
            continue;
        QStringList spellings;
        for (int i : group) {
            // Distinct exact spellings. A path repeated three times still gives a single spelling
            // and one "(twice)" text.
            if (!spellings.contains(entries.at(i).path))
                spellings << entries.at(i).path;
        }
        if (spellings.size() == 1) {
            clashes << Quoted(spellings.first()) + QStringLiteral(" (twice)");
            continue;
        }
        QStringList quoted;
        for (const QString& spelling : std::as_const(spellings))
            quoted << Quoted(spelling);
        clashes << quoted.join(QStringLiteral(" and "));
    }
    return clashes;
}

QStringList UnholdableNames(const QList<ListedEntry>& entries)
{
    static const QString forbidden = QStringLiteral("\"*:<>?\\|");
    QStringList found;
    for (const ListedEntry& entry : entries) {
        const QString name = entry.path.section(QLatin1Char('/'), -1);
        QString why;
        // Checked in order, and only the first reason is kept: a 300-character name ending in a
        // dot is reported only by its length. Only the last segment of the path is tested.
        if (name.size() > 255) {
            why = QStringLiteral("%1 characters").arg(name.size());
        } else if (name.endsWith(QLatin1Char('.'))) {
            why = QStringLiteral("ends in a dot");
        } else if (name.endsWith(QLatin1Char(' '))) {
            why = QStringLiteral("ends in a space");
        } else {
            for (const QChar c : name) {
                // The first offending character of the name is the one reported.
                if (c.unicode() < 0x20) {
                    why = QStringLiteral("holds a control character");
                    break;
                }
                if (forbidden.contains(c)) {
                    why = QStringLiteral("holds \"%1\"").arg(c);
                    break;
                }
            }
        }
        if (!why.isEmpty())
            found << Quoted(entry.path) + QStringLiteral(" (") + why + QLatin1Char(')');
    }
    return found;
}

QString UnholdableRefusal(const QStringList& names, const QString& fileSystem)
{
    // Seven names give the first five, then " and 2 more".
    QString list = names.mid(0, kClashesShown).join(QStringLiteral(", "));
    if (names.size() > kClashesShown)
        list += QStringLiteral(" and %1 more").arg(names.size() - kClashesShown);
    return QStringLiteral("The image holds names that %1 cannot hold (at most 255 characters, "
                          "none of \" * : < > ? \\ |, no dot or space at the end): %2. Nothing "
                          "was formatted.")
        .arg(fileSystem, list);
}

QString LargeFileRefusal(const QString& fileName, const QString& fileSystem, bool gpt)
{
    if (gpt)
        return QStringLiteral(
                   "The image holds %1, a file of 4 GiB or more, which FAT32 cannot store, "
                   "and a USB disk with the GPT scheme is always formatted with FAT32. Nothing "
                   "was formatted. To write this image, choose the MBR scheme with NTFS or "
                   "exFAT.")
            .arg(Quoted(fileName));
    return QStringLiteral("The image holds %1, a file of 4 GiB or more, which %2 cannot "
                          "store. Nothing was formatted. Choose NTFS or exFAT instead.")
        .arg(Quoted(fileName), fileSystem);
}

QString NameClashRefusal(const QStringList& clashes, const QString& fileSystem, bool mbr)
{
    bool caseOnly = false;
    // caseOnly turns true once any clash has distinct spellings; only then is the note on letter
    // case added, and mbr picks whether NTFS is offered as is or with the MBR scheme.
    for (const QString& clash : clashes)
        caseOnly = caseOnly || !clash.endsWith(QLatin1String(" (twice)"));
    QStringList shown = clashes.mid(0, kClashesShown);
    QString names = shown.join(QStringLiteral(", "));
    if (clashes.size() > kClashesShown)
        names += QStringLiteral(" and %1 more").arg(clashes.size() - kClashesShown);
    QString text = QStringLiteral("The image holds entries whose names the USB disk cannot keep "
                                  "apart: %1. Nothing was formatted.")
                       .arg(names);
    if (caseOnly)
        text +=
            mbr ? QStringLiteral(" %1 does not tell letter case apart; NTFS does.").arg(fileSystem)
                : QStringLiteral(" %1 does not tell letter case apart; NTFS does, with the "
                                 "MBR scheme.")
                      .arg(fileSystem);
    return text;
}

} // namespace UsbWritePlan
