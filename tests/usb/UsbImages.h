#pragma once

#include <QString>

// Small images with the names that once held a stick write at 7-Zip's
// "replace the existing file?" question, built with genisoimage.
namespace UsbImages {

// Two entries named AAAA.TXT in the root (6 and 14 bytes), made by renaming
// a second file in the image's bytes (no Rock Ridge, no Joliet).
QString DuplicateNames(const QString& folder, QString* error);
// Joliet names "docs/File.txt" and "docs/file.TXT": apart on NTFS, one name on FAT.
QString CaseClash(const QString& folder, QString* error);
// An image holding ldlinux.sys and ldlinux.c32 at its root, as syslinux would write them.
QString LoaderFilesAtRoot(const QString& folder, QString* error);

} // namespace UsbImages
