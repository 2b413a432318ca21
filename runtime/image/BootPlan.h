#pragma once

#include "runtime/image/ElTorito.h"
#include "runtime/image/Iso9660Reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// How to rebuild an image with genisoimage so that it boots as the original did:
// one plan step per bootable catalog entry, the old catalog to leave out, and
// the arguments that describe the volume and its boot entries.
class BootPlan final
{
public:
    struct Step
    {
        ElTorito::BootEntry entry;
        // Path relative to the staging root that genisoimage boots from.
        QString file;
        // True when file is a file of the image tree; false when it must first be
        // saved from the image (saveBlock, saveBytes) under that name.
        bool inTree = false;
        quint32 saveBlock = 0;
        qint64 saveBytes = 0;
        bool bootInfoTable = false;
    };

    QList<Step> steps;
    // The old catalog's path in the tree (to leave out of the staging), or empty
    // when the catalog was hidden.
    QString oldCatalog;
    // Name given to "-c"; hidden when the old catalog was.
    QString catalog;
    QStringList arguments; // without "-o" and the staging folder
    QStringList warnings;

    // The first 512 bytes at an entry's load block: enough for the boot-info
    // table and a hard disk's partition table.
    static QByteArray Head(QIODevice& image, const ElTorito::BootEntry& entry);

    // Pure: decides the plan from the catalog, the tree and each entry's head
    // (heads[i] belongs to catalog.entries[i]; missing heads count as empty).
    static BootPlan Make(const ElTorito::BootCatalog& catalog, const Iso9660Reader::Volume& volume,
                         const QList<QByteArray>& heads);
    // Reads the tree, the catalog and the heads of an image and makes its plan;
    // an image without a boot catalog gets the volume arguments alone. Nothing
    // when the image has no ISO 9660 tree (reason in *error).
    static std::optional<BootPlan> ForImage(QIODevice& image, Iso9660Reader::Volume* volume,
                                            QString* error = nullptr,
                                            const Iso9660Reader::Limits& limits = {});
    // Arguments for an image without a boot catalog.
    static QStringList VolumeArguments(const Iso9660Reader::Volume& volume);

    // Writes the boot images that are not in the tree into the staging root and
    // removes the old catalog from it; false with a message when that fails.
    bool Stage(QIODevice& image, const QString& stagingRoot, QString* error) const;

    // True when a boot file starts with a boot-info table that matches its place.
    static bool HasBootInfoTable(const QByteArray& head, quint32 loadBlock, quint64 fileBytes);
    // Bytes a hard-disk image spans by its partition table; 0 when it has none.
    static qint64 HardDiskBytes(const QByteArray& mbr);
};
