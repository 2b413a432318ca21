/*
 * Saves the default boot image of an ISO 9660 image. BootExtract reads the boot record at a fixed
 * offset, takes the catalog sector from it, checks the catalog's validation entry and passes the
 * entry in the second 32-byte slot to ExtractEntry. ExtractEntry reads that entry's image with
 * Read and writes it with WriteData. Only the boot indicator is printed to stdout; every other
 * message goes to qDebug.
 */
#include "runtime/image/BootExtract.h"

#include "runtime/image/ElTorito.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>

namespace Util {

int Read(QDataStream& stream, qint64 offset, qint64 size, char* buffer)
{
    QIODevice* device = stream.device();
    // A missing device, a negative offset or a failed seek returns ReadSeekError before anything
    // is read.
    if (!device || offset < 0 || !device->seek(offset))
        return ReadSeekError;
    qint64 total = 0;
    // A device may return fewer bytes than asked, so reading repeats until size bytes arrive or
    // read gives 0 or -1.
    while (total < size) {
        const qint64 got = device->read(buffer + total, size - total);
        if (got <= 0)
            break;
        total += got;
    }
    // Running into the end of the device gives ReadShort, so a boot image that reaches past the
    // image is not written.
    if (total != size) {
        qDebug() << "Util::Read error";
        return ReadShort;
    }
    return ReadOk;
}

bool WriteData(const QString& path, const char* data, qint64 size)
{
    // Emptied first: a shorter boot image must not keep the tail of an older one.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Util::WriteData can not open file";
        return false;
    }
    // The flush is checked as well, so a failed write of buffered data also counts as a short
    // write.
    const bool whole = file.write(data, size) == size && file.flush();
    file.close();
    if (!whole || file.error() != QFileDevice::NoError) {
        qDebug() << "WriteData error";
        QFile::remove(path);
        return false;
    }
    return true;
}

bool ExtractEntry(const QString& outputPath, QDataStream& stream, const QByteArray& entry)
{
    const ElTorito::BootEntry boot = ElTorito::ParseEntry(entry, ElTorito::X86);
    // A too-short entry or an entry marked not bootable ends here with nothing written.
    if (entry.size() < ElTorito::EntrySize || !boot.bootable) {
        std::fputs("  Boot-Indicator: Not Bootable\n", stdout);
        std::fflush(stdout);
        return false;
    }
    std::fputs("  Boot-Indicator: Bootable\n", stdout);
    qDebug() << ElTorito::MediaTypeText(boot.mediaType);

    const qint64 bytes = ElTorito::ImageBytes(boot.mediaType, boot.sectorCount);
    const qint64 virtualSectors = bytes / ElTorito::VirtualSectorSize;
    const bool diskette =
        boot.mediaType >= ElTorito::Diskette12 && boot.mediaType <= ElTorito::Diskette288;
    // Logged only for diskette media whose byte size, counted in virtual sectors, differs from the
    // catalog's sector count.
    if (diskette && virtualSectors != boot.sectorCount)
        qDebug().noquote() << QStringLiteral("  Sector count to read: %1 (%2 bytes)")
                                  .arg(virtualSectors)
                                  .arg(bytes);

    // The whole boot image is held in memory; it can stay uninitialised because Read either fills
    // every byte or fails.
    QByteArray buffer(bytes, Qt::Uninitialized);
    // loadRba counts sectors of SectorSize. Casting to qint64 before multiplying keeps block
    // numbers above 2^21 from overflowing 32 bits.
    if (Read(stream, qint64(boot.loadRba) * ElTorito::SectorSize, bytes, buffer.data()) != ReadOk)
        return false;
    return WriteData(outputPath, buffer.constData(), bytes);
}

bool BootExtract(QIODevice& image, const QString& outputPath)
{
    QDataStream stream(&image);
    QByteArray record(ElTorito::SectorSize, '\0');
    if (Read(stream, ElTorito::BootRecordOffset, ElTorito::SectorSize, record.data()) != ReadOk) {
        qDebug() << "Could not read the file/drive\n";
        return false;
    }
    quint32 sector = 0;
    // On Ok, CheckBootRecord has stored the catalog's sector in sector; the other results stop
    // here.
    switch (ElTorito::CheckBootRecord(record, &sector)) {
    case ElTorito::Check::Ok:
        break;
    case ElTorito::Check::InvalidSignature:
        qDebug() << "Invalid signature in boot-record-volume!\n";
        return false;
    default:
        qDebug() << "Invalid boot-record-volume!\n";
        return false;
    }
    qDebug() << "\nReading boot-catalog from sector " << sector;

    QByteArray catalog(ElTorito::SectorSize, '\0');
    // Widened before the multiplication, like the load block above.
    if (Read(stream, qint64(sector) * ElTorito::SectorSize, ElTorito::SectorSize, catalog.data()) !=
        ReadOk) {
        qDebug() << "Could not read the file/drive ";
        return false;
    }
    if (ElTorito::CheckValidationEntry(catalog) != ElTorito::Check::Ok) {
        qDebug() << "Invalid validation-entry in boot-catalog!\n";
        return false;
    }
    // The default entry follows the validation entry. Its result does not change the return value,
    // so true only means that the record and the catalog were valid.
    ExtractEntry(outputPath, stream, catalog.mid(ElTorito::EntrySize, ElTorito::EntrySize));
    return true;
}

bool BootExtract(const QString& imagePath, const QString& outputPath)
{
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        qDebug() << "Util::BootExtract open file error!";
        return false;
    }
    return BootExtract(image, outputPath);
}

} // namespace Util
