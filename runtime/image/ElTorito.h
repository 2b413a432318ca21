#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// The El Torito structures of an ISO 9660 image: the boot record volume
// descriptor, and the boot catalog with its validation entry, default entry
// and sections. All numbers are little-endian.
namespace ElTorito {

constexpr qint64 SectorSize = 2048;
constexpr qint64 VirtualSectorSize = 512;
constexpr int EntrySize = 32;
constexpr qint64 BootRecordOffset = 17 * SectorSize;

// Boot record volume descriptor, byte offsets.
namespace BootRecord {
constexpr int Type = 0;             // 1 byte, 0 for a boot record
constexpr int StandardId = 1;       // 5 bytes, "CD001"
constexpr int Version = 6;          // 1 byte, 1
constexpr int SystemId = 7;         // 32 bytes, begins with ElToritoSystemId
constexpr int SystemIdChecked = 23; // bytes of the system identifier that are compared
constexpr int CatalogPointer = 71;  // 4 bytes, logical sector of the boot catalog
// The 23-byte identifier of an El Torito boot record ("EL TORITO S...").
inline constexpr char ElToritoSystemId[] = "EL TORITO SPE"
                                           "CIFICATION";
} // namespace BootRecord

// Validation entry, the first 32 bytes of the catalog.
namespace Validation {
constexpr int HeaderId = 0;   // 1 byte, 1
constexpr int PlatformId = 1; // 1 byte
constexpr int Checksum = 28;  // 2 bytes; all 16 words of the entry add up to 0
constexpr int Key55 = 30;     // 1 byte, 0x55
constexpr int KeyAA = 31;     // 1 byte, 0xAA
} // namespace Validation

// Default entry and section entries.
namespace Entry {
constexpr int Indicator = 0;   // 1 byte, 0x88 bootable
constexpr int MediaType = 1;   // 1 byte, low 4 bits; bit 5 says an extension follows
constexpr int LoadSegment = 2; // 2 bytes
constexpr int SystemType = 4;  // 1 byte
constexpr int SectorCount = 6; // 2 bytes, in 512-byte virtual sectors
constexpr int LoadRba = 8;     // 4 bytes, logical sector of the boot image
} // namespace Entry

// Section header.
namespace Section {
constexpr int HeaderIndicator = 0; // 1 byte, 0x90 more headers follow, 0x91 final header
constexpr int PlatformId = 1;      // 1 byte
constexpr int EntryCount = 2;      // 2 bytes
} // namespace Section

constexpr quint8 Bootable = 0x88;
constexpr quint8 NotBootable = 0x00;
constexpr quint8 MoreHeaders = 0x90;
constexpr quint8 FinalHeader = 0x91;
constexpr quint8 ExtensionIndicator = 0x44;
constexpr quint8 ExtensionFollows = 0x20;

enum PlatformId : quint8
{
    X86 = 0x00,
    PowerPC = 0x01,
    Mac = 0x02,
    Efi = 0xEF
};
enum MediaType : quint8
{
    NoEmulation = 0,
    Diskette12 = 1,
    Diskette144 = 2,
    Diskette288 = 3,
    HardDisk = 4
};

// One boot entry of the catalog.
struct BootEntry final
{
    bool isDefault = false;
    bool bootable = false;
    quint8 mediaType = 0; // low 4 bits of the media byte
    quint16 loadSegment = 0;
    quint8 systemType = 0;
    quint16 sectorCount = 0; // 512-byte virtual sectors
    quint32 loadRba = 0;     // logical sector of the boot image
    quint8 platform = X86;   // the validation entry's for the default, its section's otherwise
};

// The whole catalog: the default entry first, then the section entries in order.
// Odd records end the walk with a warning; the entries read so far stay.
struct BootCatalog final
{
    quint32 sector = 0;
    quint8 platform = X86;
    QList<BootEntry> entries;
    QStringList warnings;
    // False when the records ran past the bytes that were read.
    bool complete = true;
};

// Why a boot record or validation entry is refused.
enum class Check
{
    Ok,
    InvalidVolume,
    InvalidSignature,
    InvalidValidationEntry
};

// Checks a 2048-byte boot record volume descriptor; on Ok stores the catalog sector.
Check CheckBootRecord(const QByteArray& sector, quint32* catalogSector);
// Checks the header ID and key bytes of a catalog's validation entry (not its checksum).
Check CheckValidationEntry(const QByteArray& catalog);
// Reads one 32-byte entry; platform is recorded as given.
BootEntry ParseEntry(const QByteArray& entry, quint8 platform);
// Parses catalog bytes (one or more sectors) whose validation entry checks out.
BootCatalog ParseCatalog(const QByteArray& catalog, quint32 sector);
// Reads and parses the catalog of an image; nothing when the image has no
// valid boot record or validation entry (the reason in *error).
std::optional<BootCatalog> ReadCatalog(QIODevice& image, QString* error = nullptr);

// Bytes that an entry's boot image occupies: a diskette image is saved whole,
// whatever the sector count says; everything else is sector count × 512.
qint64 ImageBytes(quint8 mediaType, quint16 sectorCount);
// Debug text of a media type ("No emulation\n", ...).
const char* MediaTypeText(quint8 mediaType);

} // namespace ElTorito
