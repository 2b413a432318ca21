#pragma once

#include <QByteArray>
#include <QString>

class QDataStream;
class QIODevice;

// Saving the default boot image of an ISO 9660 image, so that a rebuilt image
// stays bootable. The full catalog is read by ElTorito::ReadCatalog.
namespace Util {

// Results of Util::Read.
constexpr int ReadOk = 0;
constexpr int ReadSeekError = 25;
constexpr int ReadShort = 232;

// Writes the default entry's boot image to outputPath. True when the boot
// record and the validation entry are valid (the entry was then processed,
// whether or not a boot image was written).
bool BootExtract(const QString& imagePath, const QString& outputPath);
bool BootExtract(QIODevice& image, const QString& outputPath);

// Reads exactly size bytes at a 64-bit byte offset of the stream's device.
int Read(QDataStream& stream, qint64 offset, qint64 size, char* buffer);

// Writes a whole file (created or emptied). A short write removes the file.
bool WriteData(const QString& path, const char* data, qint64 size);

// Saves the boot image of one 32-byte catalog entry when it is bootable and
// lies wholly inside the image. True when a file was written.
bool ExtractEntry(const QString& outputPath, QDataStream& stream, const QByteArray& entry);

} // namespace Util
