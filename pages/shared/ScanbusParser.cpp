/*
 * Turns one line of cdrecord's bus scan into a drive row. SplitScanbusLine cuts the line with
 * three regular expressions; the second and third are applied only to what the first one found.
 * ParseScanbusLine hands the address and name to FindOpticalDriveNode to find the device node. A
 * line that does not fit is logged and yields an empty list.
 */
#include "pages/shared/ScanbusParser.h"

#include "pages/shared/DriveMatcher.h"
#include "platform/Platform.h"
#include "runtime/files/Log.h"
#include "runtime/files/TextFormat.h"

#include <QRegularExpression>

bool SplitScanbusLine(const QString& line, QString* address, QString* name)
{
    // From the first tab through the last quote: address, slot number, quoted fields.
    static const QRegularExpression drivePart(QStringLiteral("(\\t.*'.*')"));
    // Everything before the last blank that a ")" follows: the address.
    static const QRegularExpression addressPart(QStringLiteral("(.*)\\s.*\\)"));
    // From the first quote through the last one: vendor, model, revision.
    static const QRegularExpression namePart(QStringLiteral("('.*')"));

    // A line with no tab followed later by a quoted field, such as an empty slot's, stops here.
    const QRegularExpressionMatch drive = drivePart.match(line);
    if (!drive.hasMatch()) {
        Util::WriteLog(line + QStringLiteral("Not match the RegExp"));
        return false;
    }
    const QString part = drive.captured(1);
    const QRegularExpressionMatch addressMatch = addressPart.match(part);
    if (!addressMatch.hasMatch()) {
        Util::WriteLog(line + QStringLiteral("Not match the RegExp (.*)\\s.*\\)"));
        return false;
    }
    const QRegularExpressionMatch nameMatch = namePart.match(part);
    if (!nameMatch.hasMatch()) {
        Util::WriteLog(line + QStringLiteral("Not match the RegExp ('.*')"));
        return false;
    }
    *address = addressMatch.captured(1).trimmed();
    *name = Util::CollapseSpaces(nameMatch.captured(1).trimmed().remove(QLatin1Char('\'')));
    return true;
}

QStringList ParseScanbusLine(const QString& line, IPlatform& platform)
{
    QString address;
    QString name;
    if (!SplitScanbusLine(line, &address, &name))
        return {};
    // An empty node means the platform knows no device for this address and name; the line is then
    // dropped like one that does not parse.
    const QString node = FindOpticalDriveNode(address, name, platform);
    if (node.isEmpty()) {
        Util::WriteLog(line + QStringLiteral("GetCDRNoToDriver return null"));
        return {};
    }
    // The first entry is the text a list shows; the second is the SCSI address.
    return {node + QStringLiteral(": ") + name, address};
}

QStringList ParseScanbusLine(const QString& line)
{
    return ParseScanbusLine(line, Platform::Current());
}
