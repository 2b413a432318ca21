#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The checks and commands of writing an image onto a USB stick: the page's
// before the write starts, the stick write job's after.
namespace UsbWritePlan {

inline constexpr quint64 kHeadroomLess = 52428799;      // 50 MiB - 1
inline constexpr quint64 kFatLimit = 4294967296ULL;     // 4 GiB
inline constexpr quint64 kFatFileLimit = 4294967296ULL; // largest FAT file + 1
inline const QString kGptScheme = QStringLiteral("GPT(required for UEFI boot)");

// One entry of 7-Zip's technical listing of an image.
struct ListedEntry
{
    QString path; // "/"-separated, as 7-Zip unpacks it
    quint64 size = 0;
    bool folder = false;
    bool link = false; // a symbolic link (Rock Ridge), unpacked as a link
};

// The path trimmed names an existing file ending in ".iso" (any case).
bool ImageIsValid(const QString& path);

// At least 50 MiB of headroom; a capacity of 0 (unreadable) always fails.
bool HasHeadroom(quint64 capacity, quint64 imageSize);

// The file system the stick really gets: GPT forces FAT32; on MBR, FAT on a
// stick of 4 GiB or more becomes FAT32.
QString EffectiveFileSystem(const QString& scheme, const QString& fileSystem, quint64 capacity);

bool IsMbr(const QString& scheme);
bool IsFatFamily(const QString& fileSystem);
// FAT and exFAT do not tell names apart by letter case.
bool IgnoresCase(const QString& fileSystem);

// 7-Zip's arguments for unpacking the image into the mounted stick. The El
// Torito pseudo entries ("[BOOT]") stay out of the stick.
QStringList UnpackArguments(const QString& mountPoint, const QString& image);

// 7-Zip's arguments for a technical listing ("Path = ", "Size = " blocks).
QStringList ListArguments(const QString& image);

// The entries of a technical listing in order, the El Torito pseudo entries
// left out.
QList<ListedEntry> ParseListing(const QStringList& listing);

// The format 7-Zip opened the image as ("Iso", "Udf"), from the archive's own
// block of a technical listing; empty when it names none.
QString ArchiveType(const QStringList& listing);

// The first file in a technical listing whose size is at least limit, or an
// empty string. Folders and the El Torito pseudo entries are left out.
QString FirstFileAtLeast(const QStringList& listing, quint64 limit);
QString FirstFileAtLeast(const QList<ListedEntry>& entries, quint64 limit);

// The names the stick cannot keep apart, one text per clash: the same path
// twice ("\"a/x.txt\" (twice)"), or, where ignoreCase, paths that differ only
// in letter case ("\"a/File.txt\" and \"a/file.TXT\""). Folders of the same
// name merge and clash with nothing but a file.
QStringList NameClashes(const QList<ListedEntry>& entries, bool ignoreCase);

// The names no file system of a stick (FAT32, exFAT, NTFS as Windows reads
// it) can hold, one text per entry: longer than 255 UTF-16 units ("\"a/…\"
// (300 characters)"), holding a character Windows forbids or a control
// character ("\"a:b\" (holds \":\")"), or ending in a dot or a space, which
// the file system drops ("\"x.\" (ends in a dot)").
QStringList UnholdableNames(const QList<ListedEntry>& entries);

// A path as a message shows it, in quotes: a long one shortened in the
// middle, so that the message keeps to the dialog.
QString Quoted(const QString& path);

// The refusals said before anything is formatted.
QString LargeFileRefusal(const QString& fileName, const QString& fileSystem, bool gpt = false);
QString NameClashRefusal(const QStringList& clashes, const QString& fileSystem, bool mbr);
QString UnholdableRefusal(const QStringList& names, const QString& fileSystem);

} // namespace UsbWritePlan
