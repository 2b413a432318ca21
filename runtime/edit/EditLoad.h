#pragma once

#include "runtime/edit/EditImageTree.h"
#include "runtime/image/BootPlan.h"
#include "runtime/image/Iso9660Reader.h"
#include "runtime/tools/StopFlag.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the edit page's load reads from an image, off the window's thread:
// the boot plan, the tree as xorriso loads it (entries that share a name get
// the names xorriso gives them, asked from xorriso itself) and its items, or
// why the image cannot be edited.
class EditLoad final
{
public:
    struct Result
    {
        std::optional<BootPlan> plan;
        Iso9660Reader::Volume volume;
        EditImageTree::Result tree;
        // The image also holds a UDF tree (Windows installer images), which
        // the save cannot write; the files it holds beyond the ISO 9660 tree.
        bool udf = false;
        int udfOnlyFiles = 0;
        // Not empty: the image is not loaded, and this tells the user why.
        QString refusal;
    };

    // readPath: the held image as this process opens it; imagePath: its path
    // for tools, which read it only when entries share names (a run that
    // stop ends).
    static Result Read(const QString& readPath, const QString& imagePath,
                       const StopFlag* stop = nullptr);

    // xorriso's "File name collision resolved with /a . Now: a______" lines as
    // the reader's Limits::sharedRenames; lines it cannot read for certain are
    // left out (their entries stay unresolved).
    static QHash<QString, QStringList> SharedRenames(const QString& output);
    // The entries xorriso may count when it reads the volume's tree.
    static qint64 Entries(const Iso9660Reader::Volume& volume);
};
