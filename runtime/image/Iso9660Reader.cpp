/*
 * Reads the directory tree of an ISO 9660 image into an Iso9660Reader::Volume. ReadTree scans the
 * volume descriptors from sector 16 for the primary and a Joliet descriptor, checks the root's "."
 * record for Rock Ridge and picks which tree to walk. A Walker then goes depth first, appending
 * each folder's entries to the shared Volume before descending into its subfolders, so folders
 * precede their contents. Limits bound depth, folder size, entry count and continuation areas, a
 * set of seen extents stops loops, and duplicate names within a folder take the renames Limits
 * supplies.
 */
#include "runtime/image/Iso9660Reader.h"

#include <QIODevice>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

namespace {

// Descriptors fill whole 2048-byte sectors starting at sector 16 (byte 32768); at most 64 are
// scanned.
constexpr qint64 DescriptorSize = 2048;
constexpr qint64 FirstDescriptor = 16 * DescriptorSize;
constexpr int MaxDescriptors = 64;
// A directory record's fixed part is 33 bytes, plus at least one name byte.
constexpr int MinRecord = 34;

quint32 Le32(const QByteArray& b, int at)
{
    // Little-endian with no bounds check: callers must have at+4 bytes in b.
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 Le16(const QByteArray& b, int at)
{
    // Little-endian with no bounds check: callers must have at+2 bytes in b.
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}

QByteArray ReadAt(QIODevice& dev, qint64 offset, qint64 bytes)
{
    // Gives an empty array for a negative offset, a non-positive length, an offset at or past the
    // end of a random-access device, or a failed seek. A read near the end may return fewer bytes
    // than asked, which callers compare against.
    if (offset < 0 || bytes <= 0 || (!dev.isSequential() && offset >= dev.size()) ||
        !dev.seek(offset))
        return {};
    return dev.read(bytes);
}

bool IsJolietEscape(const QByteArray& d)
{
    // Joliet's supplementary descriptor carries one of these three escape sequences at byte 88;
    // any other type-2 descriptor is ignored.
    const QByteArray esc = d.mid(88, 3);
    return esc == "%/@" || esc == "%/C" || esc == "%/E";
}

// Drops a version suffix and the dot that marks an empty extension.
QString PlainName(QString name)
{
    // "README.TXT;1" becomes "README.TXT" and "NOEXT.;1" becomes "NOEXT".
    const int semi = name.lastIndexOf(QLatin1Char(';'));
    if (semi >= 0)
        name.truncate(semi);
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// The 7-byte date of a directory record, or an invalid one.
QDateTime RecordTime(const QByteArray& rec)
{
    // The date starts at byte 18: years since 1900, month, day, hour, minute, second, then a
    // signed offset in 15-minute steps, so byte 0xF8 is -8, i.e. -120 minutes. A bad month or day
    // gives an invalid time rather than an error.
    const auto* d = reinterpret_cast<const uchar*>(rec.constData()) + 18;
    if (d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31)
        return {};
    const int offsetMinutes = int(static_cast<signed char>(d[6])) * 15;
    const QDateTime time(QDate(1900 + d[0], d[1], d[2]), QTime(d[3], d[4], d[5]),
                         QTimeZone(offsetMinutes * 60));
    return time.isValid() ? time : QDateTime();
}

bool SafeName(const QString& name)
{
    // Rejects names that would add or climb path levels once joined with "/", or that hold a NUL;
    // Walk skips such entries.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// State of one tree walk: the device, the limits, and the Volume that receives entries, warnings
// and name problems.
struct Walker
{
    QIODevice& dev;
    const Iso9660Reader::Limits& limits;
    Iso9660Reader::Volume& vol;
    bool joliet;       // names are UCS-2 big-endian
    bool useRockRidge; // read NM entries
    // Bytes skipped at the start of every system use area, taken from the SP entry.
    int suspSkip = 0;
    QSet<quint32> seen;                  // directory extents, against loops
    QHash<QString, QStringList> renames; // Limits::sharedRenames, used up as given

    void Warn(const QString& text)
    {
        // Warnings stop at 100, so a damaged image cannot grow the list without end.
        if (vol.warnings.size() < 100)
            vol.warnings << text;
    }

    // What Rock Ridge records for one entry.
    struct RockRidge
    {
        QByteArray name;
        bool hasName = false;
        quint32 mode = 0;
        bool isLink = false;
        QByteArray link;        // "/" joined components
        QByteArray linkPart;    // a component that continues in the next record
        bool linkOpen = false;  // the last component ended with a "/" still due
        bool relocated = false; // RE: a folder moved here from deep down; shown there
        bool childLink = false; // CL: the folder of this name lies at childExtent
        quint32 childExtent = 0;
    };

    // Appends the components of one SL entry to the link text.
    static void AddLinkComponents(const QByteArray& area, int at, int len, RockRidge* rr)
    {
        // Components start after the 4-byte entry header and the SL flags byte; each holds flags,
        // a length and text. Flag 0x08 resets the link to "/", 0x02 and 0x04 stand for "." and
        // "..", and 0x01 means the text goes on in the next component. Finished components are
        // joined with "/": root, "usr", "lib" give "/usr/lib", since root leaves linkOpen false.
        int c = at + 5;
        while (c + 2 <= at + len) {
            const int flags = uchar(area[c]);
            const int clen = uchar(area[c + 1]);
            // A component longer than its entry ends that entry's components.
            if (c + 2 + clen > at + len)
                break;
            QByteArray part;
            if (flags & 0x08) {
                rr->link = "/";
                rr->linkOpen = false;
            } else if (flags & 0x02) {
                part = ".";
            } else if (flags & 0x04) {
                part = "..";
            } else {
                part = area.mid(c + 2, clen);
            }
            if (!(flags & 0x08)) {
                rr->linkPart += part;
                if (!(flags & 0x01)) {
                    if (rr->linkOpen)
                        rr->link += '/';
                    rr->link += rr->linkPart;
                    rr->linkPart.clear();
                    rr->linkOpen = true;
                }
            }
            c += 2 + clen;
        }
    }

    // Reads the NM, PX and SL entries of a system use area, following
    // continuation areas.
    RockRidge RockRidgeFields(QByteArray area)
    {
        RockRidge rr;
        int continuations = 0;
        bool inRecord = true;
        // One pass per area: the record's own, then each continuation area named by a CE entry;
        // only the last CE in an area is followed, since each one replaces next.
        while (!area.isEmpty()) {
            QByteArray next;
            int at = 0;
            while (at + 4 <= area.size()) {
                const int len = uchar(area[at + 2]);
                // An entry shorter than its header, or one running past the area, ends this area.
                if (len < 4 || at + len > area.size())
                    break;
                const QByteArray sig = area.mid(at, 2);
                if (sig == "NM" && len >= 5) {
                    const int flags = uchar(area[at + 4]);
                    // NM flags 0x02 and 0x04 mark the current and parent folder and carry no name,
                    // and names split over several NM entries are joined. With namesInRecordOnly,
                    // parts in continuation areas are dropped, giving a shorter name.
                    if (!(flags & 0x06) && (inRecord || !limits.namesInRecordOnly)) {
                        rr.name += area.mid(at + 5, len - 5);
                        rr.hasName = true;
                    }
                } else if (sig == "PX" && len >= 36) {
                    rr.mode = Le32(area, at + 4);
                } else if (sig == "RE") {
                    rr.relocated = true;
                } else if (sig == "CL" && len >= 12) {
                    rr.childLink = true;
                    rr.childExtent = Le32(area, at + 4);
                } else if (sig == "SL" && len >= 5) {
                    rr.isLink = true;
                    // Link text stops growing once it passes 4096 bytes.
                    if (rr.link.size() < 4096)
                        AddLinkComponents(area, at, len, &rr);
                } else if (sig == "CE" && len >= 28) {
                    // Block, offset and length come from the little-endian halves of their
                    // both-byte-order fields.
                    const quint64 block = Le32(area, at + 4);
                    const quint64 offset = Le32(area, at + 12);
                    const quint64 length = Le32(area, at + 20);
                    // The count limit bounds chains of continuation areas that point to each
                    // other; the offset must lie inside one block, and the length is capped at 64
                    // KiB.
                    if (++continuations > limits.maxContinuations || length > 65536 ||
                        offset >= vol.blockSize) {
                        Warn(QStringLiteral("Rock Ridge continuation area refused"));
                    } else {
                        next = ReadAt(dev, qint64(block * vol.blockSize + offset), qint64(length));
                    }
                } else if (sig == "ST") {
                    // ST ends this area, though a continuation area already named by a CE is still
                    // read.
                    break;
                }
                at += len;
            }
            area = next;
            // Every later area is a continuation area, which namesInRecordOnly ignores.
            inRecord = false;
        }
        return rr;
    }

    // The size of the folder at extent, from its "." record.
    quint64 FolderSize(quint32 extent)
    {
        const QByteArray dot = ReadAt(dev, qint64(extent) * vol.blockSize, MinRecord);
        // Data length of the folder's "." record, at byte 10; 0 when the record cannot be read.
        return dot.size() < MinRecord ? 0 : Le32(dot, 10);
    }

    // Entries of one folder that share a name: the records from the last to
    // the first, the first met keeps it and the others take the renames given.
    void ShareNames(QList<Iso9660Reader::Entry>& here, const QString& prefix)
    {
        QSet<QString> taken;
        // Walks backwards so the last record with a name keeps it: of three entries "a/x", the
        // third stays "a/x", the second takes the first rename given for "a/x" and the first takes
        // the next.
        for (qsizetype i = here.size() - 1; i >= 0; --i) {
            Iso9660Reader::Entry& entry = here[i];
            if (!taken.contains(entry.path)) {
                taken.insert(entry.path);
                continue;
            }
            const QString shared = entry.path;
            if (!vol.sharedNames.contains(shared))
                vol.sharedNames << shared;
            QStringList& names = renames[shared];
            const QString name = names.isEmpty() ? QString() : names.takeFirst();
            const QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            // No rename left, an unsafe one, or a clash: the entry keeps the shared path and the
            // name is listed as unresolved.
            if (!SafeName(name) || taken.contains(path)) {
                if (!vol.unresolved.contains(shared))
                    vol.unresolved << shared;
                continue;
            }
            entry.path = path;
            taken.insert(path);
            vol.renamed.append({shared, path});
        }
    }

    void Walk(quint32 extent, quint64 size, const QString& prefix, int depth)
    {
        if (depth > limits.maxDepth) {
            Warn(QStringLiteral("Folder too deep, skipped: %1").arg(prefix));
            return;
        }
        // The extent is marked seen before the size check, so a folder refused for size is not
        // tried again through another path; the first folder that closes a loop is kept in
        // loopFolder.
        if (seen.contains(extent)) {
            Warn(QStringLiteral("Folder visited twice, skipped: %1").arg(prefix));
            if (vol.loopFolder.isEmpty())
                vol.loopFolder = prefix;
            return;
        }
        seen.insert(extent);
        if (size > limits.maxDirectoryBytes) {
            Warn(QStringLiteral("Folder record too large, skipped: %1").arg(prefix));
            return;
        }
        const QByteArray dir = ReadAt(dev, qint64(extent) * vol.blockSize, qint64(size));
        // A short read keeps the bytes that arrived and parses them.
        if (quint64(dir.size()) < size)
            Warn(QStringLiteral("Folder runs past the end of the image: %1").arg(prefix));

        QList<Iso9660Reader::Entry> here;
        int at = 0;
        int index = 0;
        bool continues = false; // the previous record said more extents follow
        while (at < dir.size()) {
            const int len = uchar(dir[at]);
            if (len == 0) { // records never cross a block; skip to the next one
                // A zero length pads to the end of the block: at byte 2100 with 2048-byte blocks,
                // the walk goes on at 4096.
                at = (at / int(vol.blockSize) + 1) * int(vol.blockSize);
                continue;
            }
            if (len < MinRecord || at + len > dir.size()) {
                Warn(QStringLiteral("Odd folder record in %1").arg(prefix));
                break;
            }
            const QByteArray rec = dir.mid(at, len);
            at += len;
            const int nameLen = uchar(rec[32]);
            // A name that does not fit its record skips only that record, which then does not
            // count toward the first two.
            if (33 + nameLen > len) {
                Warn(QStringLiteral("Odd name length in %1").arg(prefix));
                continue;
            }
            if (index++ < 2)
                continue; // "." and ".."
            const QByteArray raw = rec.mid(33, nameLen);
            // Flags at byte 25: 0x02 marks a folder, 0x80 says more extents of the same file
            // follow.
            bool isDir = uchar(rec[25]) & 0x02;
            const bool moreExtents = uchar(rec[25]) & 0x80;
            QString name;
            // The system use area follows the name, with one padding byte after an even-length
            // name, then the SP skip: a 10-byte name puts it at 44 plus suspSkip.
            const int suOffset = 33 + nameLen + ((nameLen % 2 == 0) ? 1 : 0) + suspSkip;
            RockRidge rr;
            if (useRockRidge && suOffset < len)
                rr = RockRidgeFields(rec.mid(suOffset));
            // A folder moved away from deep down is shown where it belongs.
            if (rr.relocated && isDir && limits.relocate)
                continue;
            // A Rock Ridge name is used as is. Otherwise Joliet names are decoded as UCS-2
            // big-endian and plain ones as Latin-1, and only files lose their version suffix.
            if (rr.hasName) {
                name = QString::fromUtf8(rr.name);
            } else {
                if (joliet) {
                    auto decode = QStringDecoder(QStringDecoder::Utf16BE);
                    name = decode(raw);
                } else {
                    name = QString::fromLatin1(raw);
                }
                if (!isDir)
                    name = PlainName(name);
            }
            if (!SafeName(name)) {
                Warn(QStringLiteral("Unsafe name skipped in %1").arg(prefix));
                if (vol.unsafeNames.size() < 1000)
                    vol.unsafeNames.append({prefix, name});
                continue;
            }
            const QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
            // Extent and data length come from the little-endian halves of the record's
            // both-byte-order fields at bytes 2 and 10.
            quint32 ext = Le32(rec, 2);
            quint64 bytes = Le32(rec, 10);
            // A CL file record stands for a relocated folder: it becomes a folder at the child
            // extent, sized from that folder's "." record.
            if (rr.childLink && !isDir && limits.relocate) {
                isDir = true;
                ext = rr.childExtent;
                bytes = FolderSize(ext);
            }
            // Parts of a file of several extents follow each other under one name.
            const bool part = continues && !isDir && !here.isEmpty() && here.last().path == path;
            continues = moreExtents && !isDir;
            // A part joins the entry before it only when that record had the more-extents flag and
            // the same path; the first part's extent stays and the sizes add, so parts of 2048 and
            // 100 bytes give one entry of 2148.
            if (part) {
                here.last().size += bytes;
                continue;
            }
            // Counts stored entries plus those pending in this folder, so the cap holds across
            // folders.
            if (vol.entries.size() + here.size() >= limits.maxEntries) {
                Warn(QStringLiteral("Too many entries; the listing is cut short"));
                break;
            }
            Iso9660Reader::Entry entry;
            entry.path = path;
            entry.extent = ext;
            entry.size = bytes;
            entry.isDir = isDir;
            entry.mode = rr.mode;
            // An SL on a folder is ignored; only files become links.
            entry.isLink = rr.isLink && !isDir;
            if (entry.isLink)
                entry.linkTarget = QString::fromUtf8(rr.link);
            entry.time = RecordTime(rec);
            here.append(entry);
        }
        // Duplicates are resolved before the folder's entries are stored and before any subfolder
        // is walked, so children are walked under their final paths.
        ShareNames(here, prefix);
        vol.entries += here;
        // Subfolders are walked only after the whole folder is stored, so a folder's entries stay
        // together and precede anything deeper; maxDepth bounds the recursion.
        for (const Iso9660Reader::Entry& child : std::as_const(here))
            if (child.isDir)
                Walk(child.extent, child.size, child.path, depth + 1);
    }
};

// Rock Ridge shows in the root's "." record: an SP entry, then RR or NM entries.
bool DetectRockRidge(QIODevice& dev, quint32 blockSize, quint32 rootExtent, int* skip)
{
    // 256 bytes covers the longest directory record, whose length is a single byte.
    const QByteArray dot = ReadAt(dev, qint64(rootExtent) * blockSize, 256);
    if (dot.size() < MinRecord)
        return false;
    const int len = uchar(dot[0]);
    const int nameLen = uchar(dot[32]);
    // Same padding rule as in Walk; the SP entry needs 7 bytes, ending with the check bytes 0xBE
    // 0xEF and the skip count.
    int at = 33 + nameLen + ((nameLen % 2 == 0) ? 1 : 0);
    if (len > dot.size() || at + 7 > len)
        return false;
    if (dot.mid(at, 2) != "SP" || uchar(dot[at + 4]) != 0xBE || uchar(dot[at + 5]) != 0xEF)
        return false;
    *skip = uchar(dot[at + 6]);
    return true;
}

} // namespace

std::optional<Iso9660Reader::Volume> Iso9660Reader::Read(QIODevice& image, QString* error)
{
    // Uses default Limits; reads the primary tree, or Joliet when the image has Joliet but no Rock
    // Ridge.
    return Read(image, Limits(), error);
}

std::optional<Iso9660Reader::Volume> Iso9660Reader::Read(QIODevice& image, const Limits& limits,
                                                         QString* error)
{
    return ReadTree(image, limits, false, error);
}

std::optional<Iso9660Reader::Volume> Iso9660Reader::ReadJoliet(QIODevice& image, QString* error)
{
    return ReadTree(image, Limits(), true, error);
}

std::optional<Iso9660Reader::Volume> Iso9660Reader::ReadJoliet(QIODevice& image,
                                                               const Limits& limits, QString* error)
{
    return ReadTree(image, limits, true, error);
}

std::optional<Iso9660Reader::Volume> Iso9660Reader::ReadTree(QIODevice& image, const Limits& limits,
                                                             bool joliet, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QByteArray primary;
    QByteArray jolietDescriptor;
    // Stops at the first sector that is short, lacks the standard identifier, or is the terminator
    // (type 255); the first primary and the first Joliet descriptor win.
    for (int i = 0; i < MaxDescriptors; ++i) {
        const QByteArray d = ReadAt(image, FirstDescriptor + i * DescriptorSize, DescriptorSize);
        if (d.size() < DescriptorSize || d.mid(1, 5) != "CD001")
            break;
        const int type = uchar(d[0]);
        if (type == 255)
            break;
        if (type == 1 && primary.isEmpty())
            primary = d;
        else if (type == 2 && jolietDescriptor.isEmpty() && IsJolietEscape(d))
            jolietDescriptor = d;
    }
    if (primary.isEmpty())
        return fail(QStringLiteral("No ISO 9660 primary volume descriptor"));

    Volume vol;
    // Volume identifier at bytes 40 to 71, block count at 80 and block size at 128, each from its
    // little-endian half.
    vol.volumeId = QString::fromLatin1(primary.mid(40, 32)).trimmed();
    vol.volumeBlocks = Le32(primary, 80);
    vol.blockSize = Le16(primary, 128);
    vol.joliet = !jolietDescriptor.isEmpty();
    // Only 512, 1024 and 2048 are accepted; Walk's block-boundary skip divides by this value.
    if (vol.blockSize != 512 && vol.blockSize != 1024 && vol.blockSize != 2048)
        return fail(QStringLiteral("Unsupported logical block size %1").arg(vol.blockSize));

    // The root's directory record is embedded at byte 156, with its extent at +2 and its size at
    // +10.
    const quint32 rootExtent = Le32(primary, 156 + 2);
    int skip = 0;
    // Rock Ridge is detected on the primary tree even when Joliet is read, so the flag describes
    // the image.
    vol.rockRidge = DetectRockRidge(image, vol.blockSize, rootExtent, &skip);

    if (joliet && !vol.joliet)
        return fail(QStringLiteral("No Joliet volume descriptor"));
    // Joliet is walked when asked for, or when the image has Joliet but no Rock Ridge; Rock Ridge
    // fields are read only while walking the primary tree.
    const bool fromJoliet = joliet || (!vol.rockRidge && vol.joliet);
    const QByteArray& tree = fromJoliet ? jolietDescriptor : primary;
    // Initialised in field order: seen starts empty, and renames is a copy that ShareNames uses
    // up.
    Walker walker{image,
                  limits,
                  vol,
                  fromJoliet,
                  vol.rockRidge && !fromJoliet,
                  skip,
                  {},
                  limits.sharedRenames};
    walker.Walk(Le32(tree, 156 + 2), Le32(tree, 156 + 10), QString(), 0);
    return vol;
}

const Iso9660Reader::Entry* Iso9660Reader::AtExtent(const Volume& volume, quint32 block)
{
    // Returns the first non-empty file that starts at the block; folders and empty files are
    // skipped. The pointer stays valid only while the volume's entries are unchanged.
    for (const Entry& e : volume.entries) {
        if (e.extent == block && !e.isDir && e.size > 0)
            return &e;
    }
    return nullptr;
}
