/*
 * Turns xorriso's as_mkisofs report into mkisofs arguments and rebuilds them for a save. Parse
 * keeps only lines whose first word is in the Options table and that carry its argument count. It
 * sorts them into head, entries (one per -b/-e), and pending words that collect between
 * -eltorito-alt-boot and the next image. Track registers tree paths in m_moves, and Renamed and
 * Deleted keep those current. Arguments then drops entries whose file is gone or not staged,
 * supplies a catalog, and writes each image's current path into its word.
 */
#include "runtime/edit/EditBootSetup.h"

#include <QHash>
#include <QRegularExpression>

namespace {

enum class Kind
{
    Flag,    // no arguments
    Values,  // plain values
    Entry,   // "-b"/"-e": a tree path or an interval of the original
    Catalog, // "-c": a tree path
    Source,  // the last argument reads from disk: only an interval of the original
    AltBoot, // "-eltorito-alt-boot"
    EfiPart  // "-efi-boot-part": only the El Torito EFI image itself
};

struct Option
{
    Kind kind;
    int arguments;
};

// What the save keeps: booting, the system area and the volume's identity.
const QHash<QString, Option>& Options()
{
    // Any option missing from this table is dropped by Parse; the table is built once, on first
    // use.
    static const QHash<QString, Option> options{
        {QStringLiteral("-V"), {Kind::Values, 1}},
        {QStringLiteral("--modification-date"), {Kind::Values, 1}},
        {QStringLiteral("-volume_date"), {Kind::Values, 2}},
        {QStringLiteral("-b"), {Kind::Entry, 1}},
        {QStringLiteral("-e"), {Kind::Entry, 1}},
        {QStringLiteral("-c"), {Kind::Catalog, 1}},
        {QStringLiteral("-eltorito-alt-boot"), {Kind::AltBoot, 0}},
        {QStringLiteral("-no-emul-boot"), {Kind::Flag, 0}},
        {QStringLiteral("-hard-disk-boot"), {Kind::Flag, 0}},
        {QStringLiteral("-no-boot"), {Kind::Flag, 0}},
        {QStringLiteral("-boot-info-table"), {Kind::Flag, 0}},
        {QStringLiteral("--grub2-boot-info"), {Kind::Flag, 0}},
        {QStringLiteral("-boot-load-size"), {Kind::Values, 1}},
        {QStringLiteral("-boot-load-seg"), {Kind::Values, 1}},
        {QStringLiteral("-eltorito-platform"), {Kind::Values, 1}},
        {QStringLiteral("-eltorito-id"), {Kind::Values, 1}},
        {QStringLiteral("-eltorito-selcrit"), {Kind::Values, 1}},
        {QStringLiteral("--boot-catalog-hide"), {Kind::Flag, 0}},
        {QStringLiteral("-isohybrid-mbr"), {Kind::Source, 1}},
        {QStringLiteral("--grub2-mbr"), {Kind::Source, 1}},
        {QStringLiteral("-G"), {Kind::Source, 1}},
        {QStringLiteral("-generic-boot"), {Kind::Source, 1}},
        {QStringLiteral("--embedded-boot"), {Kind::Source, 1}},
        {QStringLiteral("-append_partition"), {Kind::Source, 3}},
        {QStringLiteral("-appended_part_as_gpt"), {Kind::Flag, 0}},
        {QStringLiteral("-appended_part_as_apm"), {Kind::Flag, 0}},
        {QStringLiteral("-isohybrid-gpt-basdat"), {Kind::Flag, 0}},
        {QStringLiteral("-isohybrid-gpt-hfsplus"), {Kind::Flag, 0}},
        {QStringLiteral("-isohybrid-apm-hfsplus"), {Kind::Flag, 0}},
        {QStringLiteral("-part_like_isohybrid"), {Kind::Flag, 0}},
        {QStringLiteral("--protective-msdos-label"), {Kind::Flag, 0}},
        {QStringLiteral("--mbr-force-bootable"), {Kind::Flag, 0}},
        {QStringLiteral("-partition_offset"), {Kind::Values, 1}},
        {QStringLiteral("-partition_cyl_align"), {Kind::Values, 1}},
        {QStringLiteral("-partition_hd_cyl"), {Kind::Values, 1}},
        {QStringLiteral("-partition_sec_hd"), {Kind::Values, 1}},
        {QStringLiteral("-iso_mbr_part_type"), {Kind::Values, 1}},
        {QStringLiteral("-gpt_disk_guid"), {Kind::Values, 1}},
        {QStringLiteral("-efi-boot-part"), {Kind::EfiPart, 1}},
        {QStringLiteral("-hfsplus"), {Kind::Flag, 0}},
        {QStringLiteral("-apm-block-size"), {Kind::Values, 1}},
        {QStringLiteral("-chrp-boot-part"), {Kind::Flag, 0}},
    };
    return options;
}

// "/a/b" -> "a/b"; empty when a part is empty, "." or "..".
QString TreePath(const QString& word)
{
    // A word without a leading '/' is never a tree path, so interval words fall through to
    // Interval.
    if (!word.startsWith(QLatin1Char('/')))
        return {};
    const QStringList parts = word.mid(1).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return parts.join(QLatin1Char('/'));
}

// A "--interval:FLAGS:FROM-TO:ZEROIZERS:SOURCE" word the save may use, or
// empty: a disk source must be the loaded image; "imported_iso" is the
// loaded image too, which the save names as a file.
QString Interval(const QString& word, const QString& imagePath)
{
    const QLatin1String prefix("--interval:");
    if (!word.startsWith(prefix))
        return {};
    const QString rest = word.mid(prefix.size());
    const QString flags = rest.section(QLatin1Char(':'), 0, 0);
    const QString range = rest.section(QLatin1Char(':'), 1, 1);
    const QString zeroizers = rest.section(QLatin1Char(':'), 2, 2);
    // The source may itself contain colons, so it is taken as everything after the third colon.
    // For "local_fs:0-15:zero_mbrpt:/x.iso" it starts at 8+4+10+3 = 25.
    const int sourceAt = flags.size() + range.size() + zeroizers.size() + 3;
    if (rest.count(QLatin1Char(':')) < 3)
        return {};
    const QString source = rest.mid(sourceAt);
    if (flags == QLatin1String("local_fs") || flags == QLatin1String("imported_iso")) {
        // xorriso ignores the source of "imported_iso"; the save names the image.
        if (imagePath.isEmpty() || (flags == QLatin1String("local_fs") && source != imagePath))
            return {};
        // Both kinds are rewritten as local_fs reading the loaded image's path, which is the
        // suffix ReadingFrom later looks for.
        return prefix + QStringLiteral("local_fs:") + range + QLatin1Char(':') + zeroizers +
               QLatin1Char(':') + imagePath;
    }
    if (flags.startsWith(QLatin1String("appended_partition_")) && source.isEmpty())
        return word;
    return {};
}

} // namespace

// Splits on blanks and tabs outside quotes. A quote character opens a run that the same character
// closes; the quotes are dropped and there are no escapes, so -V 'My Disc' gives "-V" and "My
// Disc".
QStringList EditBootSetup::SplitWords(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (!quote.isNull())
        return {}; // an unclosed quote: the line is not whole
    if (inWord)
        words << word;
    return words;
}

EditBootSetup EditBootSetup::Parse(const QString& report, const QString& imagePath)
{
    EditBootSetup setup;
    QStringList pending; // entry options met before the entry's "-b"/"-e"
    bool altBoot = false;
    const QStringList lines = report.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('-')))
            continue; // xorriso's notes and the drive's summary
        QStringList words = SplitWords(line);
        // A quote left open: a name went on in the next line.
        if (words.isEmpty()) {
            setup.uncertain << line;
            continue;
        }
        // "--name=value" carries its value in the same word.
        const bool glued = !words.isEmpty() && words[0].startsWith(QLatin1String("--")) &&
                           words[0].contains(QLatin1Char('='));
        const QString name = glued ? words[0].section(QLatin1Char('='), 0, 0) : words.value(0);
        const auto found = Options().constFind(name);
        // A glued "--name=value" is accepted only for a Values option and only as a single word.
        // Otherwise the word count must be the table's count plus the name, so -volume_date needs
        // three words.
        if (found == Options().constEnd() ||
            (glued ? found->kind != Kind::Values || words.size() != 1
                   : words.size() != found->arguments + 1)) {
            setup.dropped << line;
            // An entry line that cannot be read means a boot image would be lost, so it is also
            // marked uncertain.
            if (found != Options().constEnd() && found->kind == Kind::Entry)
                setup.uncertain << line;
            continue;
        }
        bool usable = true;
        switch (found->kind) {
        case Kind::Flag:
        case Kind::Values:
            break;
        case Kind::AltBoot:
            altBoot = true;
            // continue moves to the next report line and skips the placement below; the flag makes
            // the following option lines pending for the next image.
            continue;
        case Kind::Catalog:
            // A catalog that is not a plain tree path is dropped, and Arguments then makes up a
            // new hidden catalog.
            setup.catalog = TreePath(words[1]);
            if (setup.catalog.isEmpty())
                setup.dropped << line;
            else
                setup.Track(setup.catalog);
            continue;
        case Kind::Entry: {
            Entry entry;
            entry.file = TreePath(words[1]);
            if (entry.file.isEmpty()) {
                // An image given as an interval of the original keeps its rewritten interval word,
                // with file left empty, so renames and deletions never lose it.
                words[1] = Interval(words[1], imagePath);
                usable = !words[1].isEmpty();
            } else {
                setup.Track(entry.file);
            }
            if (!usable) {
                setup.uncertain << line;
                break;
            }
            // Options met before "-b"/"-e" are for the image that follows.
            entry.words = pending + words;
            // pathAt indexes the image word after the pending words and "-b"/"-e". For example,
            // pending "-eltorito-platform","efi" followed by "-e /x" gives pathAt 3.
            entry.pathAt = int(pending.size()) + 1;
            pending.clear();
            // The first entry needs no alt-boot; a later -b/-e with no alt-boot before it would be
            // a second image for that entry.
            if (altBoot || setup.entries.isEmpty())
                setup.entries << entry;
            else // a second image for the same entry cannot be; keep the first
                setup.dropped << line;
            altBoot = false;
            continue;
        }
        case Kind::Source:
            // Only the last word of a Source option reads from disk; a word Interval refuses, such
            // as a plain file path, makes the line unusable.
            words.last() = Interval(words.last(), imagePath);
            usable = !words.last().isEmpty();
            break;
        case Kind::EfiPart:
            // Only the form naming the El Torito EFI image is kept; any other argument drops the
            // line.
            usable = words[1] == QLatin1String("--efi-boot-image");
            break;
        }
        if (!usable) {
            setup.dropped << line;
            continue;
        }
        // Options after an alt-boot belong to the coming image; otherwise they extend the last
        // entry, or the head when no entry has been seen yet.
        if (altBoot)
            pending << words;
        else if (!setup.entries.isEmpty())
            setup.entries.last().words << words;
        else
            setup.head << words;
    }
    // Words still pending had no image after them (an alt-boot with no later entry), so they are
    // logged as dropped and flagged uncertain.
    if (!pending.isEmpty()) {
        setup.dropped << pending.join(QLatin1Char(' '));
        setup.uncertain << pending.join(QLatin1Char(' '));
    }
    return setup;
}

QStringList EditBootSetup::ReadingFrom(QStringList arguments, const QString& imagePath,
                                       const QString& source)
{
    // Only the trailing source is replaced: with imagePath "/x.iso" and source "/y",
    // "--interval:local_fs:0-15::/x.iso" becomes "--interval:local_fs:0-15::/y". The list is taken
    // by value, so the caller's list is unchanged.
    const QString suffix = QLatin1Char(':') + imagePath;
    for (QString& word : arguments)
        if (word.startsWith(QLatin1String("--interval:local_fs:")) && word.endsWith(suffix))
            word = word.left(word.size() - imagePath.size()) + source;
    return arguments;
}

void EditBootSetup::EnsureVolumeId(const QString& volumeId)
{
    // Prepending the value and then the name puts "-V" followed by volumeId at the front of head.
    // An empty id, or any word in head equal to "-V", leaves head as it is.
    if (volumeId.isEmpty() || head.contains(QStringLiteral("-V")))
        return;
    head.prepend(volumeId);
    head.prepend(QStringLiteral("-V"));
}

void EditBootSetup::Track(const QString& path)
{
    // Each path is registered once and mapped to itself; registering it again keeps any rename
    // already recorded.
    for (const auto& move : std::as_const(m_moves)) {
        if (move.first == path)
            return;
    }
    m_moves.append({path, path});
}

QString EditBootSetup::Now(const QString& original) const
{
    for (const auto& move : m_moves) {
        if (move.first == original)
            return move.second;
    }
    return original;
}

void EditBootSetup::Renamed(const QString& oldPath, const QString& newPath)
{
    for (auto& move : m_moves) {
        QString& now = move.second;
        // A deleted path stays empty, so a later item that reuses the name is not taken for it.
        if (now.isEmpty())
            continue;
        // The '/' guard keeps a rename of "a/b" from touching "a/bc"; with "a/b" -> "d", the path
        // "a/b/c" becomes "d/c".
        if (now == oldPath)
            now = newPath;
        else if (now.startsWith(oldPath + QLatin1Char('/')))
            now = newPath + now.mid(oldPath.size());
    }
}

void EditBootSetup::Deleted(const QString& path)
{
    for (auto& move : m_moves) {
        QString& now = move.second;
        if (now == path || now.startsWith(path + QLatin1Char('/')))
            now.clear();
    }
}

bool EditBootSetup::Kept(const Entry& entry,
                         const std::function<bool(const QString&)>& stagedFile) const
{
    if (entry.file.isEmpty())
        return true;
    const QString now = Now(entry.file);
    // stagedFile is asked about the current path, so a renamed image is checked where it is now.
    return !now.isEmpty() && stagedFile(now);
}

QStringList EditBootSetup::LostEntries(const std::function<bool(const QString&)>& stagedFile) const
{
    QStringList lost;
    for (const Entry& entry : entries) {
        if (!Kept(entry, stagedFile))
            lost << entry.file;
    }
    return lost;
}

QString EditBootSetup::CatalogName(const std::function<bool(const QString&)>& taken)
{
    QString name = QStringLiteral("orvane-boot.catalog");
    // A null taken returns the first name at once; otherwise n counts up from 2 until taken
    // reports a name as free.
    for (int n = 2; taken && taken(name); ++n)
        name = QStringLiteral("orvane-boot-%1.catalog").arg(n);
    return name;
}

QStringList EditBootSetup::Arguments(const std::function<bool(const QString&)>& stagedFile,
                                     const std::function<bool(const QString&)>& taken) const
{
    QStringList arguments = head;
    QList<Entry> kept;
    for (const Entry& entry : entries) {
        if (Kept(entry, stagedFile))
            kept << entry;
    }
    if (kept.isEmpty())
        return arguments;
    const QString catalogNow = catalog.isEmpty() ? QString() : Now(catalog);
    // When the report named no catalog, or it was deleted, a free name is made up and marked with
    // --boot-catalog-hide.
    if (catalogNow.isEmpty())
        arguments << QStringLiteral("-c") << QLatin1Char('/') + CatalogName(taken)
                  << QStringLiteral("--boot-catalog-hide");
    else
        arguments << QStringLiteral("-c") << QLatin1Char('/') + catalogNow;
    for (int i = 0; i < kept.size(); ++i) {
        if (i > 0)
            arguments << QStringLiteral("-eltorito-alt-boot");
        QStringList words = kept[i].words;
        // The image word is replaced by its current tree path; interval images keep the word Parse
        // rewrote.
        if (!kept[i].file.isEmpty())
            words[kept[i].pathAt] = QLatin1Char('/') + Now(kept[i].file);
        arguments << words;
    }
    return arguments;
}
