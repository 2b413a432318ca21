/*
 * Decides which directory tree of a disc image is shown, and maps each shown path to the path an
 * extracting tool uses for the same entry. ReadShown reads both the ISO 9660 and UDF trees,
 * chooses one to show and records which tree the tool reads. Pair runs once per Result: it calls
 * PairTrees, which re-reads the tool's tree and fills toolPaths and unreachable through
 * PairWithUdf or PairWithTree. Pair then moves unreachable folders with nothing below them into
 * madeHere. ToolPath reads all three sets, so its answers are final only after pairing.
 */
#include "runtime/image/ImageContents.h"

#include "runtime/image/RockRidgeNames.h"
#include "runtime/image/UdfReader.h"

#include <QFile>

#include <optional>

namespace {

int FileCount(const QList<Iso9660Reader::Entry>& entries)
{
    // Counts non-folder entries, links included, to judge which tree holds the real content.
    int files = 0;
    for (const Iso9660Reader::Entry& entry : entries)
        files += entry.isDir ? 0 : 1;
    return files;
}

int FileCount(const QList<UdfReader::Entry>& entries)
{
    int files = 0;
    for (const UdfReader::Entry& entry : entries)
        files += entry.isDir ? 0 : 1;
    return files;
}

Iso9660Reader::Volume FromUdf(const UdfReader::Volume& udf)
{
    // Converts UDF entries into the ISO reader's form so later code handles one shape. A file's
    // data byte offset becomes an extent in the new Volume's blockSize: offset 409600 with
    // 2048-byte blocks is extent 200. PairWithUdf multiplies back by the same block size, and
    // entries with a negative offset keep the default extent.
    Iso9660Reader::Volume volume;
    volume.warnings = udf.warnings;
    for (const UdfReader::Entry& from : udf.entries) {
        Iso9660Reader::Entry entry;
        entry.path = from.path;
        entry.size = from.size;
        entry.isDir = from.isDir;
        entry.isLink = from.isLink;
        entry.linkTarget = from.linkTarget;
        entry.mode = from.mode;
        entry.time = from.time;
        if (from.dataOffset >= 0)
            entry.extent = quint32(from.dataOffset / volume.blockSize);
        volume.entries << entry;
    }
    return volume;
}

// The shown tree's entries paired with 7-Zip's: by name where they are one,
// else by where a file's data lies.
void PairWithUdf(ImageContents::Result& result, const UdfReader::Volume& udf)
{
    QSet<QString> listed;
    QHash<qint64, QString> byData;
    for (const UdfReader::Entry& entry : udf.entries) {
        listed.insert(entry.path);
        if (entry.dataOffset >= 0 && entry.size > 0)
            byData.insert(entry.dataOffset, entry.path);
    }
    // Entries whose path UDF also lists need no mapping, since ToolPath falls back to the shown
    // path. Others match only a non-empty file whose data starts at the same byte; when several
    // UDF files share an offset, the last one inserted wins. Folders and empty files under other
    // names become unreachable.
    for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries)) {
        if (listed.contains(entry.path))
            continue;
        const qint64 offset = qint64(entry.extent) * result.volume.blockSize;
        if (!entry.isDir && entry.size > 0 && byData.contains(offset))
            result.toolPaths.insert(entry.path, byData.value(offset));
        else
            result.unreachable.insert(entry.path);
    }
}

// Pairs the shown tree with another reading of the same image (Joliet, or
// 7-Zip's cut Rock Ridge names) folder by folder. A folder Rock Ridge moved
// away for depth is found by where it lies (7-Zip lists it in "rr_moved"),
// and what it holds below it.
void PairWithTree(ImageContents::Result& result, const Iso9660Reader::Volume& tool)
{
    // Keys of the returned hash are used as the tool's paths and values as shown paths; toTool
    // keeps the reverse so children can be found below a renamed parent.
    const QHash<QString, QString> toShown = RockRidgeNames::Map(result.volume, tool);
    QHash<QString, QString> toTool;
    for (auto it = toShown.cbegin(); it != toShown.cend(); ++it) {
        result.toolPaths.insert(it.value(), it.key());
        toTool.insert(it.value(), it.key());
    }
    QHash<QString, const Iso9660Reader::Entry*> listed;
    // Tool folders by extent, for finding relocated folders; a later folder with the same extent
    // replaces an earlier one.
    QHash<quint32, QString> folders;
    for (const Iso9660Reader::Entry& entry : tool.entries) {
        listed.insert(entry.path, &entry);
        if (entry.isDir)
            folders.insert(entry.extent, entry.path);
    }
    const auto sameKind = [&listed](const QString& path, const Iso9660Reader::Entry& entry) {
        const Iso9660Reader::Entry* there = listed.value(path);
        return there && there->isDir == entry.isDir;
    };
    // Relies on folders coming before what they hold, so a parent's mapping is already in toTool
    // when its children are looked at.
    for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries)) {
        if (toTool.contains(entry.path))
            continue;
        // Same path and kind in the tool's tree: recorded only in toTool, since toolPaths holds
        // differences only.
        if (sameKind(entry.path, entry)) {
            toTool.insert(entry.path, entry.path);
            continue;
        }
        QString found;
        const qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash < 0 ? QString() : entry.path.left(slash);
        const QString parentTool = toTool.value(parent, parent);
        // A child of a renamed parent is tried under the parent's tool path with its own name:
        // shown "a/b/c" under a parent mapped to "rr_moved/b" is looked up as "rr_moved/b/c".
        if (!parent.isEmpty() && parentTool != parent) {
            const QString below = parentTool + entry.path.mid(slash);
            if (sameKind(below, entry))
                found = below;
        }
        // A folder not found by name is looked up among the tool's folders by its extent.
        if (found.isEmpty() && entry.isDir && sameKind(folders.value(entry.extent), entry))
            found = folders.value(entry.extent);
        if (found.isEmpty()) {
            result.unreachable.insert(entry.path);
            continue;
        }
        result.toolPaths.insert(entry.path, found);
        toTool.insert(entry.path, found);
    }
}

} // namespace

QString ImageContents::Result::ToolPath(const QString& shown) const
{
    // Unreachable and program-made entries have no tool path; any other entry missing from
    // toolPaths is known to the tool by its shown path, so before pairing every entry maps to
    // itself.
    if (unreachable.contains(shown) || madeHere.contains(shown))
        return {};
    return toolPaths.value(shown, shown);
}

QString ImageContents::TreeName(Tree tree)
{
    switch (tree) {
    case RockRidge:
        return QStringLiteral("Rock Ridge");
    case Joliet:
        return QStringLiteral("Joliet");
    case Iso9660:
        return QStringLiteral("ISO 9660");
    case Udf:
        return QStringLiteral("UDF");
    }
    return {};
}

Iso9660Reader::Limits ImageContents::FileLimits()
{
    Iso9660Reader::Limits limits;
    // Image files are read with a cap of one million entries; other limits keep the Limits
    // defaults.
    limits.maxEntries = 1000000;
    return limits;
}

ImageContents::Result ImageContents::Read(const QString& image, Pairing pairing)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        // Only error is set; the Result holds no tree and is never paired.
        result.error = file.errorString();
        return result;
    }
    return Read(file, FileLimits(), pairing);
}

void ImageContents::Pair(const QString& image, Result& result)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        // Nothing can be found by 7-Zip's names then.
        for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries))
            result.unreachable.insert(entry.path);
        result.paired = true;
        return;
    }
    Pair(file, FileLimits(), result);
}

ImageContents::Result ImageContents::Read(QIODevice& image, const Iso9660Reader::Limits& limits,
                                          Pairing pairing)
{
    Result result = ReadShown(image, limits);
    if (result.Ok() && pairing == Pairing::Now)
        Pair(image, limits, result);
    return result;
}

void ImageContents::Pair(QIODevice& image, const Iso9660Reader::Limits& limits, Result& result)
{
    // Runs at most once per Result and never for a failed read.
    if (result.paired || !result.Ok())
        return;
    result.paired = true;
    PairTrees(image, limits, result);
    if (result.unreachable.isEmpty())
        return;
    // Collects every folder that has something below it; a path's parent is everything before its
    // last slash.
    QSet<QString> parents;
    for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries)) {
        const qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            parents.insert(entry.path.left(slash));
    }
    // Unreachable folders with no entry below them can simply be created by the program, so they
    // move from unreachable to madeHere; folders that hold entries stay unreachable.
    for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries)) {
        if (entry.isDir && !parents.contains(entry.path) && result.unreachable.remove(entry.path))
            result.madeHere.insert(entry.path);
    }
}

ImageContents::Result ImageContents::ReadShown(QIODevice& image,
                                               const Iso9660Reader::Limits& limits)
{
    Result result;
    QString isoError;
    // Each reader starts from the image's beginning, and both trees are read whatever the first
    // reader found.
    image.seek(0);
    std::optional<Iso9660Reader::Volume> iso = Iso9660Reader::Read(image, limits, &isoError);
    QString udfError;
    UdfReader::Limits udfLimits;
    udfLimits.maxEntries = limits.maxEntries;
    image.seek(0);
    std::optional<UdfReader::Volume> udf = UdfReader::Read(image, udfLimits, &udfError);
    if (!iso && !udf) {
        // Both readers failed: the ISO 9660 reason is preferred, and the UDF one is used when the
        // ISO reader gave none.
        result.error = isoError.isEmpty() ? udfError : isoError;
        return result;
    }
    // A UDF tree that holds more files than the ISO 9660 one is the image;
    // the other a placeholder ("this disc needs UDF"). Beside an ISO 9660
    // tree of 8.3 names only (no Rock Ridge, no Joliet), UDF's are the names.
    const bool udfShown = udf && (!iso || FileCount(udf->entries) > FileCount(iso->entries) ||
                                  (!iso->rockRidge && !iso->joliet));
    // An ISO tree with 1 file beside a UDF tree with 500 shows UDF. With equal counts, UDF is
    // shown only when the ISO tree has neither Rock Ridge nor Joliet.
    if (udfShown) {
        result.shown = Udf;
        result.volume = FromUdf(*udf);
    } else {
        result.shown = iso->rockRidge ? RockRidge : iso->joliet ? Joliet : Iso9660;
        result.volume = std::move(*iso); // its flags stay readable
    }
    // The tree 7-Zip reads.
    result.tool = udf ? Udf : result.volume.joliet ? Joliet : result.shown;
    return result;
}

void ImageContents::PairTrees(QIODevice& image, const Iso9660Reader::Limits& limits, Result& result)
{
    // Tool and shown trees are then the same reading, so names agree and nothing is recorded; a
    // shown Rock Ridge tree still differs from the tool's cut reading of it.
    if (result.tool == result.shown && result.shown != RockRidge)
        return;
    image.seek(0);
    if (result.tool == Udf) {
        UdfReader::Limits udfLimits;
        udfLimits.maxEntries = limits.maxEntries;
        if (const std::optional<UdfReader::Volume> udf = UdfReader::Read(image, udfLimits))
            PairWithUdf(result, *udf);
        else
            for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries))
                result.unreachable.insert(entry.path);
        return;
    }
    if (result.tool == Joliet) {
        const std::optional<Iso9660Reader::Volume> joliet =
            Iso9660Reader::ReadJoliet(image, limits, nullptr);
        if (joliet)
            PairWithTree(result, *joliet);
        else
            for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries))
                result.unreachable.insert(entry.path);
        return;
    }
    // 7-Zip reads Rock Ridge names only as far as the record holds them and
    // leaves relocated folders where they lie.
    Iso9660Reader::Limits cut = limits;
    // A second reading of the primary tree takes NM entries only from the record itself and leaves
    // relocated folders where they lie, matching the tool's naming; if that reading fails, nothing
    // is recorded.
    cut.namesInRecordOnly = true;
    cut.relocate = false;
    if (const std::optional<Iso9660Reader::Volume> sevenZip = Iso9660Reader::Read(image, cut))
        PairWithTree(result, *sevenZip);
}
