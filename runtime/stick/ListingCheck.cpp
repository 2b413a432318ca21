/*
 * Checks 7-Zip's listing of an image against the tree the image itself holds, and turns any
 * mismatch into a refusal. Problem reads that tree through UdfTree or OwnTree, depending on the
 * format 7-Zip reported. It refuses when the tree cannot be read, when neither side holds a file,
 * or when the listing holds no file. Otherwise Differences pairs entries by kind and path, and
 * reports entries missing on either side and file sizes that disagree. Each refusal ends with
 * kUntouched.
 */
#include "runtime/stick/ListingCheck.h"

#include "runtime/files/TextFormat.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/image/UdfReader.h"

#include <QFile>
#include <QHash>

namespace {

// The count passed to Util::NameList with each list of names or differences in a refusal.
constexpr int kDifferencesShown = 5;
const QString kUntouched = QStringLiteral("The USB disk was not touched.");

// A path and whether it is a folder: a file and a folder of one name differ.
QString Key(const UsbWritePlan::ListedEntry& entry)
{
    // Listed "a" as a folder and "a" as a file become "Da" and "Fa", so Differences never pairs
    // one with the other.
    return (entry.folder ? QLatin1Char('D') : QLatin1Char('F')) + entry.path;
}

int FileCount(const QList<UsbWritePlan::ListedEntry>& entries)
{
    // Only the folder flag is tested, so links count as files here.
    int files = 0;
    for (const UsbWritePlan::ListedEntry& entry : entries)
        files += entry.folder ? 0 : 1;
    return files;
}

QStringList FileNames(const QList<UsbWritePlan::ListedEntry>& entries)
{
    QStringList names;
    for (const UsbWritePlan::ListedEntry& entry : entries) {
        if (!entry.folder)
            names << UsbWritePlan::Quoted(entry.path);
    }
    return names;
}

// Takes a file already opened by the caller. On failure it returns false, error having been handed
// to UdfReader::Read, and tree is left as it was.
bool UdfTree(QFile& file, QList<UsbWritePlan::ListedEntry>* tree, QString* error)
{
    const std::optional<UdfReader::Volume> volume = UdfReader::Read(file, error);
    if (!volume)
        return false;
    for (const UdfReader::Entry& entry : volume->entries)
        tree->append({entry.path, entry.size, entry.isDir, entry.isLink});
    return true;
}

} // namespace

namespace ListingCheck {

bool OwnTree(const QString& image, QList<UsbWritePlan::ListedEntry>* tree, QString* error)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // The same limits serve both reads below, so the Joliet read gets the same cap of 1000000
    // entries.
    Iso9660Reader::Limits limits;
    limits.maxEntries = 1000000;
    limits.relocate = false;
    std::optional<Iso9660Reader::Volume> volume = Iso9660Reader::Read(file, limits, error);
    // When the primary read finds Joliet, the Joliet read replaces its result; a failed Joliet
    // read fails the whole call even though the primary read worked.
    if (volume && volume->joliet)
        volume = Iso9660Reader::ReadJoliet(file, limits, error);
    if (!volume)
        return false;
    for (const Iso9660Reader::Entry& entry : volume->entries)
        tree->append({entry.path, entry.size, entry.isDir, entry.isLink});
    return true;
}

QStringList Differences(const QList<UsbWritePlan::ListedEntry>& listed,
                        const QList<UsbWritePlan::ListedEntry>& tree)
{
    // The image's entries by key; each listed entry takes one of its key.
    QHash<QString, QList<int>> held;
    // Keys that occur more than once keep their indices in image order. Two listed "Fa" entries
    // each pair with a separate image entry; a third finds an empty list and is reported as not in
    // the image.
    for (int i = 0; i < tree.size(); ++i)
        held[Key(tree.at(i))].append(i);
    // Marks the image entries a listed entry paired with; those still false at the end are
    // reported as not listed.
    QList<bool> taken(tree.size(), false);
    QStringList differences;
    for (const UsbWritePlan::ListedEntry& entry : listed) {
        auto it = held.find(Key(entry));
        if (it == held.end() || it->isEmpty()) {
            differences << UsbWritePlan::Quoted(entry.path) +
                               QStringLiteral(" (listed, not in the image)");
            continue;
        }
        // Pairs with the earliest unpaired image entry of that key and removes it, so it cannot be
        // paired twice.
        const int index = it->takeFirst();
        taken[index] = true;
        const UsbWritePlan::ListedEntry& own = tree.at(index);
        // A link's size is the length of its text, which images record unlike each other.
        if (!entry.folder && !entry.link && !own.link && entry.size != own.size)
            differences << UsbWritePlan::Quoted(entry.path) +
                               QStringLiteral(" (%1 bytes listed, %2 in the image)")
                                   .arg(entry.size)
                                   .arg(own.size);
    }
    // Unpaired image entries come last, in image order. Listed {file a, 5} against image {file a,
    // 300; file b, 1} gives "\"a\" (5 bytes listed, 300 in the image)", then "\"b\" (not listed)".
    for (int i = 0; i < tree.size(); ++i) {
        if (!taken.at(i))
            differences << UsbWritePlan::Quoted(tree.at(i).path) + QStringLiteral(" (not listed)");
    }
    return differences;
}

QString Problem(const QString& image, const QString& type,
                const QList<UsbWritePlan::ListedEntry>& listed)
{
    QList<UsbWritePlan::ListedEntry> tree;
    QString error;
    bool read = false;
    // 7-Zip reads an image's UDF file system where it has one, its ISO 9660 side otherwise.
    if (type.compare(QLatin1String("Udf"), Qt::CaseInsensitive) == 0) {
        // UdfTree takes an open file. The comma expression stores the open error and yields false,
        // so both failures reach the same refusal.
        QFile file(image);
        read = file.open(QIODevice::ReadOnly) ? UdfTree(file, &tree, &error)
                                              : (error = file.errorString(), false);
    } else {
        read = OwnTree(image, &tree, &error);
    }
    if (!read)
        return QStringLiteral("The image's own tree of files could not be read (%1), so what "
                              "7-Zip would copy cannot be checked. %2")
            .arg(error, kUntouched);
    // When the image holds no files but the listing does, neither check fires; Differences then
    // reports each listed file as not in the image.
    const int files = FileCount(tree);
    if (files == 0 && FileCount(listed) == 0)
        return QStringLiteral("The image holds no files, so there is nothing to write to the "
                              "USB disk. %1")
            .arg(kUntouched);
    if (FileCount(listed) == 0)
        return QStringLiteral("7-Zip listed no files in the image, which holds %1 (%2). It would "
                              "leave the USB disk empty. %3")
            .arg(files == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files),
                 Util::NameList(FileNames(tree), kDifferencesShown), kUntouched);
    // Runs only once both sides hold files; an empty result means the write may go on.
    const QStringList differences = Differences(listed, tree);
    if (differences.isEmpty())
        return {};
    return QStringLiteral("7-Zip's listing of the image does not match the files the image "
                          "holds: %1. The USB disk would not get the image's files. %2")
        .arg(Util::NameList(differences, kDifferencesShown), kUntouched);
}

} // namespace ListingCheck
