#include "runtime/build/MkisofsCommand.h"

namespace MkisofsCommand {

bool HoldsLargeFiles(ImageType type)
{
    return type == Udf;
}

bool HasJoliet(ImageType)
{
    // "-joliet-long", given with every type, makes a Joliet tree by itself.
    return true;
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

QString LargeFilesRefusal(ImageType type, const QString& names)
{
    return QStringLiteral("An image of the type \"%1\" cannot hold files of 4 GiB - 1 byte "
                          "or more, and these are: %2. Choose \"UDF ISO\" or remove them.")
        .arg(TypeName(type), names);
}

QString ToolRefusedLargeFile(ImageType type)
{
    const QString failed =
        QStringLiteral("Creating the ISO file failed: a file has grown to 4 GiB - 1 byte or more ");
    if (HoldsLargeFiles(type))
        return failed + QStringLiteral("since the check of the \"%1\" image. Press \"create\" "
                                       "again to build it with that file.")
                            .arg(TypeName(type));
    return failed + QStringLiteral("and an image of the type \"%1\" cannot hold it. Choose "
                                   "\"UDF ISO\" or remove the file.")
                        .arg(TypeName(type));
}

QStringList Arguments(ImageType type, const QString& output, const QString& pathList,
                      const QString& jolietHidden, bool largeFiles, const QString& label)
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
    // Rock Ridge also keeps links as links.
    arguments << QStringLiteral("-R");
    // With every type; it switches a Joliet tree on by itself.
    arguments << QStringLiteral("-joliet-long");
    // The UDF tree then holds the whole size; the ISO 9660 and Joliet records
    // cannot, which is why the other types refuse such files.
    if (type == Udf && largeFiles)
        arguments << QStringLiteral("-allow-limited-size");
    // Names on disk are UTF-8 whatever the locale says; genisoimage would
    // otherwise guess from the environment and garble Joliet and UDF names.
    arguments << QStringLiteral("-input-charset") << QStringLiteral("utf-8");
    arguments << QStringLiteral("-graft-points") << QStringLiteral("-path-list") << pathList;
    // Joliet has no links: genisoimage would put empty files in their place.
    if (HasJoliet(type) && !jolietHidden.isEmpty())
        arguments << QStringLiteral("-hide-joliet-list") << jolietHidden;
    if (!label.isEmpty())
        arguments << QStringLiteral("-V") << label;
    arguments << QStringLiteral("-o") << output;
    return arguments;
}

} // namespace MkisofsCommand
