#pragma once

#include <QString>
#include <QStringList>

// genisoimage's command line for the create page's three image types.
namespace MkisofsCommand {

enum ImageType
{
    Joliet,  // "ISO9660 Jolet": ISO 9660 with Joliet and Rock Ridge
    Iso9660, // "ISO9660": ISO 9660 level names with Rock Ridge, no Joliet
    Udf      // "UDF ISO": UDF bridge with Joliet and Rock Ridge
};

// The largest file genisoimage stores in an ISO 9660 (or Joliet) directory
// record: it refuses 4 GiB - 1 byte ("larger than 4GiB-1") unless told to
// allow a cut size, which only UDF then records in full.
constexpr qint64 kLargestIso9660File = 0xFFFFFFFELL;

// Only UDF records the size of a larger file in full.
bool HoldsLargeFiles(ImageType type);

// Whether the image has a Joliet tree (where links are left out).
bool HasJoliet(ImageType type);

// The radio button's text, for messages.
QString TypeName(ImageType type);

// The refusal before building, for a type that cannot hold the named files.
QString LargeFilesRefusal(ImageType type, const QString& names);

// genisoimage refused a large file (it grew after the page's check).
QString ToolRefusedLargeFile(ImageType type);

// Arguments for building output from the graft points in pathList (both
// absolute). jolietHidden: a list of sources left out of the Joliet tree, or
// empty. largeFiles: some file is larger than kLargestIso9660File; only a UDF
// image is then built, with genisoimage's permission to do so.
// label: the volume id, or empty for genisoimage's own.
QStringList Arguments(ImageType type, const QString& output, const QString& pathList,
                      const QString& jolietHidden = QString(), bool largeFiles = false,
                      const QString& label = QString());

} // namespace MkisofsCommand
