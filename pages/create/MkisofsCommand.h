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

// The largest file an ISO 9660 (or Joliet) directory record can describe: its
// size field has 32 bits, and genisoimage 1.1.11 cannot split a file into
// several extents.
constexpr qint64 kLargestIso9660File = 0xFFFFFFFFLL;

// Only UDF records the size of a larger file in full.
bool HoldsLargeFiles(ImageType type);

// The radio button's text, for messages.
QString TypeName(ImageType type);

// Arguments for building output from the contents of sourceFolder (both
// absolute). largeFiles: some file is larger than kLargestIso9660File; only a
// UDF image is then built, with genisoimage's permission to do so.
QStringList Arguments(ImageType type, const QString& output, const QString& sourceFolder,
                      bool largeFiles = false);

} // namespace MkisofsCommand
