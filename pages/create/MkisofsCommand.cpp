#include "pages/create/MkisofsCommand.h"

namespace MkisofsCommand {

bool HoldsLargeFiles(ImageType type)
{
    return type == Udf;
}

QString TypeName(ImageType type)
{
    switch (type) {
    case Joliet:
        return QStringLiteral("ISO9660 Jolet");
    case Iso9660:
        return QStringLiteral("ISO9660");
    case Udf:
        return QStringLiteral("UDF ISO");
    }
    return QString();
}

QStringList Arguments(ImageType type, const QString& output, const QString& sourceFolder,
                      bool largeFiles)
{
    QStringList arguments;
    switch (type) {
    case Joliet:
        arguments << QStringLiteral("-joliet");
        break;
    case Iso9660:
        arguments << QStringLiteral("-l");
        break;
    case Udf:
        arguments << QStringLiteral("-udf");
        break;
    }
    arguments << QStringLiteral("-R");
    // "-joliet-long" switches Joliet on by itself: the plain type goes without it.
    if (type != Iso9660)
        arguments << QStringLiteral("-joliet-long");
    // The UDF tree then holds the whole size; the ISO 9660 and Joliet records
    // cannot, which is why the other types refuse such files.
    if (type == Udf && largeFiles)
        arguments << QStringLiteral("-allow-limited-size");
    // Names on disk are UTF-8 whatever the locale says; genisoimage would
    // otherwise guess from the environment and garble Joliet and UDF names.
    arguments << QStringLiteral("-input-charset") << QStringLiteral("utf-8");
    arguments << QStringLiteral("-o") << output << sourceFolder;
    return arguments;
}

} // namespace MkisofsCommand
