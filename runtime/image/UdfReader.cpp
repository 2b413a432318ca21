/*
 * Reads the folder tree of a UDF image into a list of entries with sizes, permission bits, times,
 * link targets and data offsets. Read finds the anchor, follows the volume descriptor sequence to
 * collect the partitions and the logical volume, builds the partition maps, and loads the metadata
 * partition's extents. Only then does it read the file set and walk the tree. All reads go through
 * Reader, which holds the device, the limits, the volume being filled, the maps and the folders
 * already visited. Offset turns a partition address into a byte position, ReadNode parses one file
 * entry and its allocation descriptors, and Data gathers the bytes a node holds.
 */
#include "runtime/image/UdfReader.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QStringDecoder>

namespace {

// Only 2048-byte logical blocks are supported; Read refuses a logical volume that records any
// other size.
constexpr quint32 kBlock = 2048;
constexpr int kMaxDescriptors = 256; // in the volume descriptor sequence, all extents
// How many indirect entries ReadNode follows before giving up, so a chain of entries that points
// back at itself still ends.
constexpr int kMaxIndirections = 8;

// Identifiers that TagIs checks at the start of each descriptor.
enum TagId : quint16
{
    AnchorPointer = 2,
    VolumePointer = 3,
    PartitionDescriptor = 5,
    LogicalVolumeDescriptor = 6,
    TerminatingDescriptor = 8,
    FileSetDescriptor = 256,
    FileIdentifier = 257,
    AllocationExtent = 258,
    IndirectEntry = 259,
    FileEntry = 261,
    ExtendedFileEntry = 266
};

// The file type byte of a file entry; only these values are tested.
enum FileType : quint8
{
    DirectoryType = 4,
    SymlinkType = 12,
    MetadataType = 250,
    MetadataMirrorType = 251
};

// Little-endian reads with no bounds check: callers keep the bytes inside b, which holds at fixed
// offsets because ReadBlock returns only whole blocks.
quint16 Le16(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

quint32 Le32(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 Le64(const QByteArray& b, int at)
{
    return quint64(Le32(b, at)) | quint64(Le32(b, at + 4)) << 32;
}

// A descriptor tag: its identifier and checksum (the sum of its other 15 bytes).
bool TagIs(const QByteArray& d, int at, quint16 id)
{
    // The sum wraps at 8 bits: if the other 15 bytes add up to 0x1F3, the checksum byte must hold
    // 0xF3.
    if (at < 0 || d.size() < at + 16)
        return false;
    quint8 sum = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 4)
            sum = quint8(sum + uchar(d[at + i]));
    }
    return sum == uchar(d[at + 4]) && Le16(d, at) == id;
}

// OSTA compressed unicode: 8 bits or 16 bits (big-endian) a character.
bool DecodeName(const QByteArray& raw, QString* name)
{
    // The first byte selects the width. With 16, an odd total size means whole 2-byte units
    // follow, so 7 bytes give 3 characters. An empty name or any other first byte fails, and
    // callers then treat the name as unusable.
    if (raw.isEmpty())
        return false;
    const int kind = uchar(raw[0]);
    if (kind == 8) {
        *name = QString::fromLatin1(raw.mid(1));
        return true;
    }
    if (kind == 16 && raw.size() % 2 == 1) {
        auto decode = QStringDecoder(QStringDecoder::Utf16BE);
        *name = decode(raw.mid(1));
        return true;
    }
    return false;
}

// UDF's permission bits (other, group, owner: five each, execute first) as
// POSIX's.
quint32 PosixMode(quint32 permissions)
{
    // Each group of five keeps its three lowest bits and drops the other two. For example, read
    // and execute in all three groups is 5 | 5<<5 | 5<<10 = 5285, which becomes 0555.
    quint32 mode = 0;
    for (int who = 0; who < 3; ++who) {
        const quint32 bits = permissions >> (who * 5);
        const quint32 shift = quint32(who) * 3;
        if (bits & 1)
            mode |= 1u << shift; // execute
        if (bits & 2)
            mode |= 2u << shift; // write
        if (bits & 4)
            mode |= 4u << shift; // read
    }
    return mode;
}

// A timestamp: type and time zone, year, month, day, hour, minute, second.
QDateTime Timestamp(const QByteArray& d, int at)
{
    // The year is read as signed 16 bits. An impossible date or time gives an invalid QDateTime,
    // which callers store as is.
    const quint16 typeAndZone = Le16(d, at);
    const int year = qint16(Le16(d, at + 2));
    const QDate date(year, uchar(d[at + 4]), uchar(d[at + 5]));
    const QTime time(uchar(d[at + 6]), uchar(d[at + 7]), uchar(d[at + 8]));
    if (!date.isValid() || !time.isValid())
        return {};
    // A zone of -2047 says none was recorded: taken as UTC.
    int zone = typeAndZone & 0x0FFF;
    // Sign-extends the 12-bit minute offset: 0xF88 becomes -120, two hours behind UTC. Anything
    // outside a day either way, -2047 included, falls back to 0.
    if (zone & 0x0800)
        zone -= 0x1000;
    if (zone < -1440 || zone > 1440)
        zone = 0;
    return QDateTime(date, time, Qt::OffsetFromUTC, zone * 60);
}

// A link's target: path components (ECMA-167 4/14.16), each a kind, a length
// and a name.
QString LinkPath(const QByteArray& data)
{
    QStringList parts;
    bool absolute = false;
    // Each component has a 4-byte header, with the kind at byte 0 and the name length at byte 1; a
    // component cut off by the end of data stops the walk. Kinds 1 and 2 drop what came before and
    // make the path absolute, so components [2][5 usr][5 bin] give "/usr/bin". Named components
    // that fail DecodeName and unknown kinds are skipped.
    for (int at = 0; at + 4 <= data.size();) {
        const int kind = uchar(data[at]);
        const int length = uchar(data[at + 1]);
        if (at + 4 + length > data.size())
            break;
        const QByteArray raw = data.mid(at + 4, length);
        at += 4 + length;
        switch (kind) {
        case 1: // root of the file system it lies in
        case 2:
            absolute = true;
            parts.clear();
            break;
        case 3:
            parts << QStringLiteral("..");
            break;
        case 4:
            parts << QStringLiteral(".");
            break;
        case 5: {
            QString name;
            if (DecodeName(raw, &name))
                parts << name;
            break;
        }
        default:
            break;
        }
    }
    const QString path = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + path : path;
}

// Refuses names that would not stay a single step inside their folder: empty, ".", "..", or
// holding "/" or NUL.
bool SafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// partition indexes Reader::maps; it is not the partition number the descriptors record.
struct Address
{
    quint32 block = 0;
    quint16 partition = 0; // the partition map's index
};

struct Extent
{
    Address start;
    quint32 bytes = 0;
    bool recorded = true; // else allocated or not, never written: reads as zeros
};

// A parsed file entry: its data is either inline_, taken from the entry's own block, or the
// extents in order.
struct Node
{
    int fileType = 0;
    quint32 permissions = 0;
    QDateTime modified;
    quint64 size = 0;
    bool embedded = false;
    QByteArray inline_; // the data of an embedded entry
    QList<Extent> extents;
};

// A physical map adds the partition's first sector; a metadata map first locates the block inside
// the metadata file's extents, which lie in the physical map at index underlying.
struct Map
{
    enum Kind
    {
        Physical,
        Metadata
    } kind = Physical;
    quint16 number = 0;  // the partition number it maps
    quint32 start = 0;   // physical: the partition's first sector
    quint32 length = 0;  // physical: its length in blocks
    int underlying = -1; // metadata: the physical map holding the metadata file
    QList<Extent> metadata;
    quint32 metadataFile = 0;
    quint32 mirrorFile = 0;
};

// State shared by every read of one Read call. maps must be complete, and metadata extents loaded,
// before Offset is asked about a metadata partition; seen grows as Walk visits folders.
struct Reader
{
    QIODevice& dev;
    const UdfReader::Limits& limits;
    UdfReader::Volume& vol;
    QList<Map> maps;
    QSet<quint64> seen; // folders' entries, against loops

    // At most 100 warnings are kept, so an image full of odd records cannot grow the list without
    // bound.
    void Warn(const QString& text)
    {
        if (vol.warnings.size() < 100)
            vol.warnings << text;
    }

    // Empty for a negative offset, a non-positive size, an offset past the end of a random-access
    // device or a failed seek; it may also return fewer bytes near the end, which callers check.
    QByteArray ReadAt(qint64 offset, qint64 bytes)
    {
        if (offset < 0 || bytes <= 0 || (!dev.isSequential() && offset >= dev.size()) ||
            !dev.seek(offset))
            return {};
        return dev.read(bytes);
    }

    // The byte offset in the image of a partition's logical block; -1 outside it.
    qint64 Offset(const Address& at, int depth = 0)
    {
        // depth > 1 allows a metadata map to resolve through exactly one more map, so a metadata
        // map that points at another metadata map ends instead of recursing.
        if (at.partition >= maps.size() || depth > 1)
            return -1;
        const Map& map = maps.at(at.partition);
        if (map.kind == Map::Physical) {
            // A length of 0 skips the bound check. Example: start 100, block 5 gives (100 + 5) *
            // 2048 = 215040.
            if (map.length != 0 && at.block >= map.length)
                return -1;
            return (qint64(map.start) + at.block) * kBlock;
        }
        // The metadata partition is the metadata file's data, block by block.
        quint64 skip = quint64(at.block) * kBlock;
        for (const Extent& extent : map.metadata) {
            if (skip < extent.bytes) {
                const Address inner{quint32(extent.start.block + skip / kBlock),
                                    quint16(map.underlying)};
                return Offset(inner, depth + 1);
            }
            skip -= extent.bytes;
        }
        return -1;
    }

    // A whole block, or nothing: every field read from it is then inside it.
    QByteArray ReadBlock(const Address& at)
    {
        const qint64 offset = Offset(at);
        const QByteArray block = offset < 0 ? QByteArray() : ReadAt(offset, kBlock);
        // A short read becomes empty, so no caller indexes past a partial block.
        return block.size() == qsizetype(kBlock) ? block : QByteArray();
    }

    // Bytes of an extent, block by block where the partition is not contiguous.
    QByteArray ReadExtent(const Extent& extent, quint64 bytes)
    {
        // An unrecorded extent yields zeros of the asked size without touching the device.
        if (!extent.recorded)
            return QByteArray(qsizetype(bytes), '\0');
        // Physical partitions are one contiguous read, which may be short at the image's end.
        // Metadata partitions are read block by block because neighbouring blocks can map to
        // different extents, and the read stops at the first unreadable block.
        if (maps.value(extent.start.partition).kind == Map::Physical) {
            const qint64 offset = Offset(extent.start);
            return offset < 0 ? QByteArray() : ReadAt(offset, qint64(bytes));
        }
        QByteArray data;
        for (quint32 i = 0; quint64(data.size()) < bytes; ++i) {
            const QByteArray block = ReadBlock({extent.start.block + i, extent.start.partition});
            if (block.size() < qsizetype(kBlock))
                break;
            data += block;
        }
        return data.left(qsizetype(bytes));
    }

    // Appends the allocation descriptors in area to node; false when a
    // continuation was found at *next.
    bool Descriptors(const QByteArray& area, int adType, quint16 partition, Node* node,
                     Extent* next)
    {
        // Descriptor sizes by type: 8, 16 or 20 bytes. The top two bits of the first word give the
        // kind and the low 30 bits the length, so 0xC0000800 is a continuation of 2048 bytes. A
        // zero length ends the list. Short descriptors carry no partition and take the entry's
        // own.
        const int size = adType == 0 ? 8 : adType == 1 ? 16 : 20;
        for (int at = 0; at + size <= area.size(); at += size) {
            const quint32 word = Le32(area, at);
            const quint32 bytes = word & 0x3FFFFFFF;
            const int kind = int(word >> 30);
            if (bytes == 0)
                return true;
            Extent extent;
            extent.bytes = bytes;
            extent.recorded = kind == 0;
            if (adType == 0) {
                extent.start = {Le32(area, at + 4), partition};
            } else if (adType == 1) {
                extent.start = {Le32(area, at + 4), Le16(area, at + 8)};
            } else {
                extent.start = {Le32(area, at + 12), Le16(area, at + 16)};
            }
            if (kind == 3) {
                *next = extent;
                return false;
            }
            // Past the limit, no more extents are kept and true is returned, so no further
            // continuation is followed.
            if (node->extents.size() >= limits.maxAllocationExtents) {
                Warn(QStringLiteral("Too many extents for one file"));
                return true;
            }
            node->extents.append(extent);
        }
        return true;
    }

    std::optional<Node> ReadNode(Address at)
    {
        QByteArray d;
        // Each hop replaces at, so short descriptors later inherit the partition of the final
        // entry, not of the first address.
        for (int hop = 0;; ++hop) {
            d = ReadBlock(at);
            if (!TagIs(d, 0, IndirectEntry))
                break;
            if (hop >= kMaxIndirections)
                return std::nullopt;
            at = {Le32(d, 36 + 4), Le16(d, 36 + 8)};
        }
        const bool extended = TagIs(d, 0, ExtendedFileEntry);
        if (!extended && !TagIs(d, 0, FileEntry))
            return std::nullopt;
        Node node;
        // These fixed offsets lie inside the block: a failed read is empty and fails TagIs above.
        node.fileType = uchar(d[27]);
        const int adType = Le16(d, 34) & 7;
        node.permissions = Le32(d, 44);
        node.size = Le64(d, 56);
        node.modified = Timestamp(d, extended ? 92 : 84);
        // The extended entry's fixed part is longer; the two lengths sit in the 8 bytes just
        // before the variable area.
        const int base = extended ? 216 : 176;
        const quint32 eaLength = Le32(d, base - 8);
        const quint32 adLength = Le32(d, base - 4);
        // Each length is checked alone first, so the sum stays small and cannot wrap. Together the
        // checks keep the descriptor area inside the block.
        if (eaLength > kBlock || adLength > kBlock || base + eaLength + adLength > kBlock)
            return std::nullopt;
        const QByteArray area = d.mid(base + int(eaLength), int(adLength));
        // Type 3 keeps the data inside the entry; any other type above 2 is unknown and the entry
        // is refused.
        if (adType == 3) {
            node.embedded = true;
            node.inline_ = area;
            return node;
        }
        if (adType > 2)
            return std::nullopt;
        Extent next;
        QByteArray descriptors = area;
        // Continuation areas are allocation extent descriptor blocks whose descriptors follow a
        // 24-byte header, with the length capped to the rest of the block. The hop count reuses
        // maxAllocationExtents as its limit.
        for (int hop = 0; !Descriptors(descriptors, adType, at.partition, &node, &next); ++hop) {
            const QByteArray block = ReadBlock(next.start);
            if (hop >= limits.maxAllocationExtents || !TagIs(block, 0, AllocationExtent)) {
                Warn(QStringLiteral("Allocation extent refused"));
                break;
            }
            const quint32 length = Le32(block, 20);
            descriptors = block.mid(24, int(qMin<quint32>(length, kBlock - 24)));
        }
        return node;
    }

    // Returns at most min(size, cap) bytes and stops at the first short extent, so the result can
    // be shorter; callers compare sizes.
    QByteArray Data(const Node& node, quint64 cap)
    {
        const quint64 wanted = qMin(node.size, cap);
        if (node.embedded)
            return node.inline_.left(qsizetype(wanted));
        QByteArray data;
        for (const Extent& extent : node.extents) {
            if (quint64(data.size()) >= wanted)
                break;
            const quint64 bytes = qMin<quint64>(extent.bytes, wanted - quint64(data.size()));
            const QByteArray part = ReadExtent(extent, bytes);
            data += part;
            if (quint64(part.size()) < bytes)
                break;
        }
        return data;
    }

    void Walk(const Address& folder, const QString& prefix, int depth)
    {
        // The loop key joins the partition and the block. A folder is marked before it is read, so
        // one that leads back to itself or to a folder above is skipped with a warning.
        if (depth > limits.maxDepth) {
            Warn(QStringLiteral("Folder too deep, skipped: %1").arg(prefix));
            return;
        }
        const quint64 key = quint64(folder.partition) << 32 | folder.block;
        if (seen.contains(key)) {
            Warn(QStringLiteral("Folder visited twice, skipped: %1").arg(prefix));
            return;
        }
        seen.insert(key);
        const std::optional<Node> node = ReadNode(folder);
        if (!node) {
            Warn(QStringLiteral("Folder entry unreadable: %1").arg(prefix));
            return;
        }
        // The size is checked before any read, so a huge recorded size never becomes an
        // allocation.
        if (node->size > limits.maxDirectoryBytes) {
            Warn(QStringLiteral("Folder record too large, skipped: %1").arg(prefix));
            return;
        }
        const QByteArray dir = Data(*node, node->size);
        if (quint64(dir.size()) < node->size)
            Warn(QStringLiteral("Folder runs past the end of the image: %1").arg(prefix));

        struct Child
        {
            Address at;
            QString path;
        };
        QList<Child> folders;
        int at = 0;
        // Each file identifier has a 38-byte fixed part, then the implementation-use bytes and the
        // name, padded to 4 bytes: useLength 0 with nameLength 9 gives 47, rounded up to 48.
        while (at + 38 <= dir.size()) {
            if (!TagIs(dir, at, FileIdentifier)) {
                Warn(QStringLiteral("Odd folder record in %1").arg(prefix));
                break;
            }
            const int characteristics = uchar(dir[at + 18]);
            const int nameLength = uchar(dir[at + 19]);
            const Address child{Le32(dir, at + 24), Le16(dir, at + 28)};
            const int useLength = Le16(dir, at + 36);
            const int length = (38 + useLength + nameLength + 3) & ~3;
            if (at + 38 + useLength + nameLength > dir.size()) {
                Warn(QStringLiteral("Odd name length in %1").arg(prefix));
                break;
            }
            const QByteArray raw = dir.mid(at + 38 + useLength, nameLength);
            at += length;
            // The parent's record and deleted ones are no entries.
            if (characteristics & 0x0C)
                continue;
            QString name;
            if (!DecodeName(raw, &name) || !SafeName(name)) {
                Warn(QStringLiteral("Unsafe name skipped in %1").arg(prefix));
                continue;
            }
            // Returning here also drops the subfolders gathered so far. Folders higher up still go
            // on, but each stops at its first usable entry.
            if (vol.entries.size() >= limits.maxEntries) {
                Warn(QStringLiteral("Too many entries; the listing is cut short"));
                return;
            }
            const QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            UdfReader::Entry entry;
            entry.path = path;
            entry.isDir = characteristics & 0x02;
            // Only files get a size; folders keep 0. dataOffset is set only for a first extent
            // that is recorded, and can be -1 when its address lies outside its partition. A
            // link's target is read from at most one block of its data.
            if (!entry.isDir) {
                const std::optional<Node> file = ReadNode(child);
                if (!file) {
                    Warn(QStringLiteral("File entry unreadable: %1").arg(path));
                    continue;
                }
                entry.size = file->size;
                entry.isLink = file->fileType == SymlinkType;
                entry.mode = PosixMode(file->permissions);
                entry.time = file->modified;
                if (!file->embedded && !file->extents.isEmpty() && file->extents.first().recorded)
                    entry.dataOffset = Offset(file->extents.first().start);
                if (entry.isLink)
                    entry.linkTarget = LinkPath(Data(*file, kBlock));
            } else if (const std::optional<Node> folder = ReadNode(child)) {
                entry.mode = PosixMode(folder->permissions);
                entry.time = folder->modified;
            }
            vol.entries.append(entry);
            if (entry.isDir)
                folders.append({child, path});
        }
        // Subfolders are walked only after the whole folder is listed, so each folder's entry
        // comes before its contents.
        for (const Child& child : folders)
            Walk(child.at, child.path, depth + 1);
    }

    // The metadata partition's blocks, from its metadata file or else its mirror.
    bool LoadMetadata(Map& map)
    {
        // The metadata file is tried first and then its mirror. The node must not be embedded and
        // must carry a metadata type. Its extents are rebound to the physical map, because their
        // addresses are relative to that partition.
        for (const quint32 file : {map.metadataFile, map.mirrorFile}) {
            const std::optional<Node> node = ReadNode({file, quint16(map.underlying)});
            if (!node || node->embedded ||
                (node->fileType != MetadataType && node->fileType != MetadataMirrorType))
                continue;
            map.metadata = node->extents;
            for (Extent& extent : map.metadata)
                extent.start.partition = quint16(map.underlying);
            return true;
        }
        return false;
    }
};

} // namespace

std::optional<UdfReader::Volume> UdfReader::Read(QIODevice& image, QString* error)
{
    return Read(image, Limits(), error);
}

std::optional<UdfReader::Volume> UdfReader::Read(QIODevice& image, const Limits& limits,
                                                 QString* error)
{
    // Stores the reason when error is given and yields an empty result.
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Volume vol;
    // reader fills vol by reference, so vol is what is returned after the walk.
    Reader reader{image, limits, vol, {}, {}};

    // The anchor sits at sector 256, or at the last sector, or 256 before it.
    const qint64 sectors = image.isSequential() ? 0 : image.size() / kBlock;
    QByteArray anchor;
    for (const qint64 sector : {qint64(256), sectors - 1, sectors - 257}) {
        anchor = reader.ReadAt(sector * kBlock, kBlock);
        if (anchor.size() == qsizetype(kBlock) && TagIs(anchor, 0, AnchorPointer))
            break;
        anchor.clear();
    }
    if (anchor.isEmpty())
        return fail(QStringLiteral("No UDF anchor volume descriptor"));

    // The volume descriptor sequence: partitions and the logical volume.
    QHash<quint16, QPair<quint32, quint32>> partitions; // number -> first sector, length
    QByteArray logical;
    // The anchor gives where the main sequence starts and its length in bytes; the length is
    // turned into a block count.
    quint32 where = Le32(anchor, 20);
    quint32 count = Le32(anchor, 16) / kBlock;
    int read = 0;
    // read counts descriptors across every pointer hop, so pointers that lead back into a sequence
    // still end after kMaxDescriptors. Setting i to the largest value wraps it to 0 on ++i, so the
    // new sequence starts from its first block.
    for (quint32 i = 0; i < count && read < kMaxDescriptors; ++i, ++read) {
        const QByteArray d = reader.ReadAt((qint64(where) + i) * kBlock, kBlock);
        if (TagIs(d, 0, TerminatingDescriptor) || d.size() < qsizetype(kBlock))
            break;
        if (TagIs(d, 0, VolumePointer)) {
            where = Le32(d, 24);
            count = Le32(d, 20) / kBlock;
            i = quint32(-1);
            continue;
        }
        // A later partition descriptor with the same number replaces an earlier one. Among logical
        // volume descriptors, the one with the largest 32-bit value at byte 16 is kept, and a
        // later one wins a tie.
        if (TagIs(d, 0, PartitionDescriptor))
            partitions.insert(Le16(d, 22), {Le32(d, 188), Le32(d, 192)});
        else if (TagIs(d, 0, LogicalVolumeDescriptor) &&
                 (logical.isEmpty() || Le32(d, 16) >= Le32(logical, 16)))
            logical = d;
    }
    if (logical.isEmpty())
        return fail(QStringLiteral("No UDF logical volume descriptor"));
    if (Le32(logical, 212) != kBlock)
        return fail(QStringLiteral("Unsupported UDF block size %1").arg(Le32(logical, 212)));

    // The partition maps: the index of each is the partition reference of an address.
    const quint32 mapCount = Le32(logical, 268);
    const quint32 mapBytes = Le32(logical, 264);
    int at = 440;
    for (quint32 i = 0; i < mapCount && i < 16; ++i) {
        if (at + 2 > logical.size() || quint32(at - 440) >= mapBytes)
            return fail(QStringLiteral("Odd UDF partition map"));
        const int type = uchar(logical[at]);
        const int length = uchar(logical[at + 1]);
        if (length < 6 || at + length > logical.size())
            return fail(QStringLiteral("Odd UDF partition map"));
        Map map;
        if (type == 1) {
            map.number = Le16(logical, at + 4);
        } else if (type == 2 && length >= 64) {
            const QByteArray kind = logical.mid(at + 5, 23);
            map.number = Le16(logical, at + 38);
            if (kind.startsWith("*UDF Metadata Partition")) {
                map.kind = Map::Metadata;
                map.metadataFile = Le32(logical, at + 40);
                map.mirrorFile = Le32(logical, at + 44);
            } else if (!kind.startsWith("*UDF Sparable Partition")) {
                // Virtual partitions (written sessions) are not read here.
                return fail(QStringLiteral("Unsupported UDF partition map %1")
                                .arg(QString::fromLatin1(kind).trimmed()));
            }
        } else {
            return fail(QStringLiteral("Unsupported UDF partition map type %1").arg(type));
        }
        if (!partitions.contains(map.number))
            return fail(QStringLiteral("UDF partition %1 has no descriptor").arg(map.number));
        map.start = partitions.value(map.number).first;
        map.length = partitions.value(map.number).second;
        reader.maps.append(map);
        at += length;
    }
    // A metadata map takes the last physical map with the same partition number. Its extents are
    // loaded before the file set is read, because the file set and the tree may lie in the
    // metadata partition.
    for (Map& map : reader.maps) {
        if (map.kind != Map::Metadata)
            continue;
        for (int i = 0; i < reader.maps.size(); ++i) {
            if (reader.maps.at(i).kind == Map::Physical && reader.maps.at(i).number == map.number)
                map.underlying = i;
        }
        if (map.underlying < 0 || !reader.LoadMetadata(map))
            return fail(QStringLiteral("The UDF metadata partition cannot be read"));
    }

    // The file set names the root folder.
    const Address fileSet{Le32(logical, 248 + 4), Le16(logical, 248 + 8)};
    const QByteArray set = reader.ReadBlock(fileSet);
    if (!TagIs(set, 0, FileSetDescriptor))
        return fail(QStringLiteral("No UDF file set descriptor"));
    // The root is read once up front, so an unreadable root fails the whole read instead of
    // becoming a warning.
    const Address root{Le32(set, 400 + 4), Le16(set, 400 + 8)};
    if (!reader.ReadNode(root))
        return fail(QStringLiteral("The UDF root folder cannot be read"));
    // Problems found during the walk become warnings; the volume is returned with whatever entries
    // were read.
    reader.Walk(root, QString(), 0);
    return vol;
}
