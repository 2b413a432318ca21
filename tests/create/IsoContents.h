#pragma once

#include <QString>
#include <QStringList>

// What an image holds, read with the tools a user would read it with, and
// the same description of a folder on disk, for comparing the two. Entries
// are "D path" for folders and "F path size" for files, "/" separated,
// sorted; hidden entries included.
namespace IsoContents {

QStringList DiskTree(const QString& folder);

// The listing of 7zz ("l -slt"); archiveType receives its "Type" ("Iso", "Udf").
// Empty with error set when 7zz fails.
QStringList ImageTree(const QString& image, QString* archiveType, QString* error);

// Unpacks the image with 7zz into dest; false with error on failure.
bool Extract(const QString& image, const QString& dest, QString* error);

// Empty when every file below expected has the same bytes below actual.
QString ContentDifference(const QString& expected, const QString& actual);

// The names of the image's ISO 9660 directory records as isoinfo lists them
// without Rock Ridge and Joliet, e.g. "/TOP/TOP.TXT;1".
QStringList PrimaryNames(const QString& image);

// The Rock Ridge links of the image as isoinfo lists them: "/Top/rel -> f.txt".
QStringList RockRidgeLinks(const QString& image);

// The names of the image's Joliet tree, e.g. "/Top/f.txt"; empty without one.
QStringList JolietNames(const QString& image);

// Each entry's modification time as 7zz reads it, "path yyyy-MM-dd hh:mm:ss",
// "/" separated, sorted.
QStringList ModifiedTimes(const QString& image, QString* error);

// Whether the image carries a Joliet tree.
bool HasJoliet(const QString& image);

// The last bytes of a file inside the image, read through 7zz.
QByteArray TailOf(const QString& image, const QString& path, int bytes, QString* error);

} // namespace IsoContents
