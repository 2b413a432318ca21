/*
 * Reads the El Torito boot catalog of an ISO 9660 image. ReadCatalog seeks to the boot record
 * volume descriptor and has CheckBootRecord validate it and report the catalog's sector. It then
 * reads up to MaxCatalogSectors sectors from there and hands them to ParseCatalog. ParseCatalog
 * checks the validation entry, reads the default entry and walks the section headers, calling
 * ParseEntry for each entry. Problems inside the catalog become warnings on the returned
 * BootCatalog; only a bad descriptor or validation entry fails the read, and ImageBytes and
 * MediaTypeText interpret an entry's media type afterwards.
 */
#include "runtime/image/ElTorito.h"

#include <QIODevice>

namespace ElTorito {

namespace {

// A catalog longer than this is cut, with a warning.
constexpr int MaxCatalogSectors = 16;

quint8 byteAt(const QByteArray& data, qsizetype offset)
{
    return quint8(data.at(offset));
}

quint16 u16At(const QByteArray& data, qsizetype offset)
{
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    return quint16(byteAt(data, offset) | (byteAt(data, offset + 1) << 8));
}

quint32 u32At(const QByteArray& data, qsizetype offset)
{
    // Two little-endian halves, low one first: bytes 78 56 34 12 give 0x12345678.
    return quint32(u16At(data, offset)) | (quint32(u16At(data, offset + 2)) << 16);
}

QString hex(quint8 value)
{
    // Pads to two hex digits: 5 gives "0x05" and 0x91 gives "0x91".
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

Check CheckBootRecord(const QByteArray& sector, quint32* catalogSector)
{
    // Fewer than SectorSize bytes, as from a short read at the end of the image, counts as an
    // invalid volume, as does a wrong type or version byte; the signature is compared only after
    // these pass.
    if (sector.size() < SectorSize || byteAt(sector, BootRecord::Type) != 0 ||
        byteAt(sector, BootRecord::Version) != 1)
        return Check::InvalidVolume;
    if (sector.mid(BootRecord::StandardId, 5) != "CD001" ||
        sector.mid(BootRecord::SystemId, BootRecord::SystemIdChecked) !=
            BootRecord::ElToritoSystemId)
        return Check::InvalidSignature;
    // The pointer may be null when only the verdict is wanted; it is written only on Ok.
    if (catalogSector)
        *catalogSector = u32At(sector, BootRecord::CatalogPointer);
    return Check::Ok;
}

Check CheckValidationEntry(const QByteArray& catalog)
{
    // Requires room for both the validation entry and the default entry after it (64 bytes), so
    // ParseCatalog can read both without running off the end. The checksum is left to
    // ParseCatalog, which only warns about it.
    if (catalog.size() < 2 * EntrySize || byteAt(catalog, Validation::HeaderId) != 1 ||
        byteAt(catalog, Validation::Key55) != 0x55 || byteAt(catalog, Validation::KeyAA) != 0xAA)
        return Check::InvalidValidationEntry;
    return Check::Ok;
}

BootEntry ParseEntry(const QByteArray& entry, quint8 platform)
{
    BootEntry result;
    // A short entry yields a default BootEntry: not bootable, every number zero.
    if (entry.size() < EntrySize)
        return result;
    result.bootable = byteAt(entry, Entry::Indicator) == Bootable;
    // Only the low four bits name the media type; ParseCatalog reads the extension-follows bit
    // from the raw byte instead.
    result.mediaType = byteAt(entry, Entry::MediaType) & 0x0F;
    result.loadSegment = u16At(entry, Entry::LoadSegment);
    result.systemType = byteAt(entry, Entry::SystemType);
    result.sectorCount = u16At(entry, Entry::SectorCount);
    result.loadRba = u32At(entry, Entry::LoadRba);
    result.platform = platform;
    return result;
}

BootCatalog ParseCatalog(const QByteArray& catalog, quint32 sector)
{
    BootCatalog result;
    result.sector = sector;
    if (CheckValidationEntry(catalog) != Check::Ok) {
        result.warnings << QStringLiteral("invalid validation entry");
        return result;
    }
    result.platform = byteAt(catalog, Validation::PlatformId);

    // All sixteen little-endian words of the validation entry, checksum field included, must add
    // to zero modulo 65536; words summing to 0x10000 wrap to 0 and pass. A mismatch only warns.
    quint16 sum = 0;
    for (int i = 0; i < EntrySize; i += 2)
        sum = quint16(sum + u16At(catalog, i));
    if (sum != 0)
        result.warnings << QStringLiteral("validation entry checksum does not add up");

    BootEntry defaultEntry = ParseEntry(catalog.mid(EntrySize, EntrySize), result.platform);
    defaultEntry.isDefault = true;
    result.entries.append(defaultEntry);

    // Section headers start after the validation and default entries, at byte 64; a zero indicator
    // byte, as in an unused catalog tail, ends the walk.
    qsizetype pos = 2 * EntrySize;
    bool sawHeader = false;
    while (pos + EntrySize <= catalog.size()) {
        const quint8 indicator = byteAt(catalog, pos);
        if (indicator == 0) {
            if (sawHeader)
                result.warnings << QStringLiteral("catalog ends without a final section header");
            return result;
        }
        if (indicator != MoreHeaders && indicator != FinalHeader) {
            result.warnings << QStringLiteral("unexpected record %1 at catalog byte %2")
                                   .arg(hex(indicator))
                                   .arg(pos);
            return result;
        }
        sawHeader = true;
        const quint8 platform = byteAt(catalog, pos + Section::PlatformId);
        // Every entry is checked against the bytes read, so a count larger than the data ends the
        // walk with complete cleared rather than reading past the buffer.
        const quint16 count = u16At(catalog, pos + Section::EntryCount);
        pos += EntrySize;
        for (quint16 i = 0; i < count; ++i) {
            if (pos + EntrySize > catalog.size()) {
                result.warnings << QStringLiteral("section runs past the end of the catalog");
                // Cleared so ReadCatalog can tell that more sectors might have held the rest.
                result.complete = false;
                return result;
            }
            const quint8 entryIndicator = byteAt(catalog, pos);
            if (entryIndicator != Bootable && entryIndicator != NotBootable) {
                result.warnings << QStringLiteral("unexpected record %1 in a section at byte %2")
                                       .arg(hex(entryIndicator))
                                       .arg(pos);
                return result;
            }
            result.entries.append(ParseEntry(catalog.mid(pos, EntrySize), platform));
            // Extension records belong to the entry before them and are skipped without being
            // parsed; each one's byte 1 says whether another follows, and a record not marked as
            // an extension ends the chain.
            bool extension = byteAt(catalog, pos + Entry::MediaType) & ExtensionFollows;
            pos += EntrySize;
            while (extension && pos + EntrySize <= catalog.size() &&
                   byteAt(catalog, pos) == ExtensionIndicator) {
                extension = byteAt(catalog, pos + 1) & ExtensionFollows;
                pos += EntrySize;
            }
        }
        // A final header ends the catalog even when more bytes follow.
        if (indicator == FinalHeader)
            return result;
    }
    // The bytes ran out inside a chain of sections that never reached a final header, so the
    // catalog may go on past what was read.
    if (sawHeader) {
        result.complete = false;
        result.warnings << QStringLiteral("catalog ends without a final section header");
    }
    return result;
}

std::optional<BootCatalog> ReadCatalog(QIODevice& image, QString* error)
{
    auto fail = [error](const QString& why) -> std::optional<BootCatalog> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The boot record descriptor is expected at sector 17, byte 34816.
    if (!image.seek(BootRecordOffset))
        return fail(QStringLiteral("no boot record"));
    const QByteArray record = image.read(SectorSize);
    quint32 sector = 0;
    switch (CheckBootRecord(record, &sector)) {
    case Check::Ok:
        break;
    case Check::InvalidSignature:
        return fail(QStringLiteral("invalid signature in boot record volume"));
    default:
        return fail(QStringLiteral("invalid boot record volume"));
    }
    // Sector times 2048 is computed in 64 bits, so no sector number overflows; sector 20 seeks to
    // byte 40960.
    if (!image.seek(qint64(sector) * SectorSize))
        return fail(QStringLiteral("boot catalog past the end of the image"));
    // At most 16 sectors, 32768 bytes; fewer come back near the end of the image.
    const QByteArray catalog = image.read(MaxCatalogSectors * SectorSize);
    if (catalog.size() < SectorSize)
        return fail(QStringLiteral("boot catalog past the end of the image"));
    if (CheckValidationEntry(catalog) != Check::Ok)
        return fail(QStringLiteral("invalid validation entry in boot catalog"));
    BootCatalog result = ParseCatalog(catalog, sector);
    // The cut warning is added only when the read filled all 16 sectors, since a shorter read
    // means the image itself ended there.
    if (!result.complete && catalog.size() == MaxCatalogSectors * SectorSize)
        result.warnings
            << QStringLiteral("catalog longer than %1 sectors is cut").arg(MaxCatalogSectors);
    return result;
}

qint64 ImageBytes(quint8 mediaType, quint16 sectorCount)
{
    switch (mediaType) {
    case Diskette12:
        // Diskette images are sized by their format, not the entry's count: 2400 virtual sectors
        // are 1,228,800 bytes, 2880 are 1,474,560 and 5760 are 2,949,120.
        return 2400 * VirtualSectorSize;
    case Diskette144:
        return 2880 * VirtualSectorSize;
    case Diskette288:
        return 5760 * VirtualSectorSize;
    default:
        // No emulation, hard disk and unknown types use the entry's count: 4 sectors give 2048
        // bytes.
        return qint64(sectorCount) * VirtualSectorSize;
    }
}

const char* MediaTypeText(quint8 mediaType)
{
    // Any value other than the five named types gives "Unknown\n"; every text ends with a newline.
    switch (mediaType) {
    case NoEmulation:
        return "No emulation\n";
    case Diskette12:
        return "1.2 meg diskette\n";
    case Diskette144:
        return "1.44 meg diskette\n";
    case Diskette288:
        return "2.88 meg diskette\n";
    case HardDisk:
        return "Hard disk (drive 80)\n";
    default:
        return "Unknown\n";
    }
}

} // namespace ElTorito
