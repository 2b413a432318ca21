/*
 * Matches a SCSI address of the form "bus,target,lun" to one of the platform's optical drives. It
 * opens each drive in turn and asks for its SCSI address. When that query fails, it sends an
 * INQUIRY instead and compares the product name in the reply. FindOpticalDriveNode closes each
 * handle it opened before it returns or moves on to the next drive. CarryCdb is the one place a
 * raw command is sent, and it logs any system error.
 */
#include "pages/shared/DriveMatcher.h"

#include "platform/IPlatform.h"
#include "runtime/files/Log.h"

namespace {

// INQUIRY with an allocation length of 36 bytes: the standard reply.
constexpr unsigned char kInquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
constexpr int kInquiryLength = 36;
// Product identification: bytes 16 to 31 of the reply.
constexpr int kProductOffset = 16;
constexpr int kProductLength = 16;

// A part that is not a whole number counts as 0, so "x,1,0" looks for bus 0. Only a wrong count of
// parts rejects the address.
int AddressPart(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// Lower case, each pair of blanks made one (one pass), trimmed.
QString NormaliseName(const QString& name)
{
    // The replace makes one pass and does not rescan what it wrote: "a" then four blanks then "b"
    // becomes "a" with two blanks, then "b".
    return name.toLower().replace(QStringLiteral("  "), QStringLiteral(" ")).trimmed();
}

// Reads at most 16 bytes from offset 16 and stops at the first zero byte. Padding blanks stay here
// and are trimmed later by NormaliseName.
QString ProductOf(const unsigned char* reply)
{
    int length = 0;
    while (length < kProductLength && reply[kProductOffset + length] != 0)
        ++length;
    return QString::fromLatin1(reinterpret_cast<const char*>(reply + kProductOffset), length);
}

} // namespace

QString FindOpticalDriveNode(const QString& address, const QString& name, IPlatform& platform)
{
    Util::WriteLog(QStringLiteral("CBurnDialog::GetCDRNoToDriver for windows entry") + address +
                   QStringLiteral(",name:") + name);
    // Empty parts are kept, so "0,,1" still has three parts and reads as bus 0, target 0, lun 1
    // rather than being rejected.
    const QStringList parts = address.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        Util::WriteLog(QStringLiteral("GetCDRNoToDriver not valid") + address);
        return {};
    }
    const int bus = AddressPart(parts.at(0));
    const int target = AddressPart(parts.at(1));
    const int lun = AddressPart(parts.at(2));

    // Kept outside the loop, so the name is normalised again each time a drive reaches the INQUIRY
    // comparison.
    QString wanted = name;
    const QList<OpticalDriveInfo> drives = platform.OpticalDrives();
    for (const OpticalDriveInfo& drive : drives) {
        // The listed drives are checked against the platform's own drive type, and those not typed
        // as optical are skipped without being opened.
        if (platform.TypeOfDrive(drive.node) != DriveType::Optical)
            continue;
        const int handle = platform.OpenDrive(drive.node);
        if (handle < 0) {
            Util::WriteLog(QStringLiteral("GetCDRNoToDriver is not a valid driver can not open") +
                           drive.node);
            continue;
        }
        Util::WriteLog(QStringLiteral("CBurnDialog::GetCDRNoToDriver"));
        ScsiAddress found;
        const int error = platform.DriveScsiAddress(handle, &found);
        if (error == 0) {
            Util::WriteLog(QStringLiteral("GetCDRNoToDriver info:%1 %2 %3")
                               .arg(found.port)
                               .arg(found.target)
                               .arg(found.lun));
            // The bus part is compared with the reply's port; the reply's other fields are not
            // used.
            if (found.port == bus && found.target == target && found.lun == lun) {
                platform.CloseDrive(handle);
                return drive.node;
            }
        } else {
            Util::WriteLog(QStringLiteral("GetCDRNoToDriver DeviceIoControl returns error:%1 %2")
                               .arg(handle)
                               .arg(error));
            // The buffer is zero-filled, so a reply shorter than 36 bytes still ends the product
            // name at the first unset byte.
            unsigned char reply[kInquiryLength] = {};
            if (CarryCdb(platform, handle, kInquiry, sizeof kInquiry, reply, kInquiryLength,
                         ScsiDataIn)) {
                const QString product = NormaliseName(ProductOf(reply));
                wanted = NormaliseName(wanted);
                Util::WriteLog(QStringLiteral("carry_cdb DeviceIoControl returns :") + product +
                               QLatin1Char(',') + wanted);
                // The test is containment, not equality: the product "dvd-rw" matches a wanted
                // name of "vendor dvd-rw drive".
                if (wanted.contains(product)) {
                    platform.CloseDrive(handle);
                    return drive.node;
                }
            } else {
                Util::WriteLog(QStringLiteral("carry_cdb carry_cdb returns error:"));
            }
        }
        platform.CloseDrive(handle);
    }
    return {};
}

bool CarryCdb(IPlatform& platform, int handle, const unsigned char* cdb, int cdbLength,
              unsigned char* data, int dataLength, ScsiDirection direction)
{
    // A non-zero value is the platform's failure code and is only logged. The SCSI status in the
    // reply is not examined.
    const int error = platform.SendScsiCommand(handle, cdb, cdbLength, data, dataLength, direction);
    if (error != 0)
        Util::WriteLog(QStringLiteral("CBurnDialog::carry_cdb %1").arg(error));
    return error == 0;
}
