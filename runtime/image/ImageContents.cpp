#include "runtime/image/ImageContents.h"

#include "runtime/image/RockRidgeNames.h"
#include "runtime/image/UdfReader.h"

#include <QFile>

#include <optional>

namespace {

int FileCount(const QList<Iso9660Reader::Entry>& entries)
{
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
// 7-Zip's cut Rock Ridge names) folder by folder.
void PairWithTree(ImageContents::Result& result, const Iso9660Reader::Volume& tool)
{
    const QHash<QString, QString> toShown = RockRidgeNames::Map(result.volume, tool);
    QSet<QString> reached;
    for (auto it = toShown.cbegin(); it != toShown.cend(); ++it) {
        result.toolPaths.insert(it.value(), it.key());
        reached.insert(it.value());
    }
    QSet<QString> listed;
    for (const Iso9660Reader::Entry& entry : tool.entries)
        listed.insert(entry.path);
    for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries)) {
        if (!reached.contains(entry.path) && !listed.contains(entry.path))
            result.unreachable.insert(entry.path);
    }
}

} // namespace

QString ImageContents::Result::ToolPath(const QString& shown) const
{
    if (unreachable.contains(shown))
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

ImageContents::Result ImageContents::Read(const QString& image)
{
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        Result result;
        result.error = file.errorString();
        return result;
    }
    Iso9660Reader::Limits limits;
    limits.maxEntries = 1000000;
    return Read(file, limits);
}

ImageContents::Result ImageContents::Read(QIODevice& image, const Iso9660Reader::Limits& limits)
{
    Result result;
    QString isoError;
    image.seek(0);
    std::optional<Iso9660Reader::Volume> iso = Iso9660Reader::Read(image, limits, &isoError);
    QString udfError;
    UdfReader::Limits udfLimits;
    udfLimits.maxEntries = limits.maxEntries;
    image.seek(0);
    const std::optional<UdfReader::Volume> udf = UdfReader::Read(image, udfLimits, &udfError);
    if (!iso && !udf) {
        result.error = isoError.isEmpty() ? udfError : isoError;
        return result;
    }
    // A UDF tree that holds more files than the ISO 9660 one is the image;
    // the other a placeholder ("this disc needs UDF").
    const bool udfShown = udf && (!iso || FileCount(udf->entries) > FileCount(iso->entries));
    if (udfShown) {
        result.shown = Udf;
        result.volume = FromUdf(*udf);
    } else {
        result.shown = iso->rockRidge ? RockRidge : iso->joliet ? Joliet : Iso9660;
        result.volume = *iso;
    }
    if (udf) {
        result.tool = Udf;
        if (!udfShown)
            PairWithUdf(result, *udf);
        return result;
    }
    if (iso->joliet) {
        result.tool = Joliet;
        if (result.shown == Joliet)
            return result;
        image.seek(0);
        const std::optional<Iso9660Reader::Volume> joliet =
            Iso9660Reader::ReadJoliet(image, limits, nullptr);
        if (joliet)
            PairWithTree(result, *joliet);
        else
            for (const Iso9660Reader::Entry& entry : std::as_const(result.volume.entries))
                result.unreachable.insert(entry.path);
        return result;
    }
    result.tool = result.shown;
    if (result.shown != RockRidge)
        return result;
    // 7-Zip reads Rock Ridge names only as far as the record holds them and
    // leaves relocated folders where they lie.
    Iso9660Reader::Limits cut = limits;
    cut.namesInRecordOnly = true;
    cut.relocate = false;
    image.seek(0);
    if (const std::optional<Iso9660Reader::Volume> sevenZip = Iso9660Reader::Read(image, cut))
        PairWithTree(result, *sevenZip);
    return result;
}
