#pragma once

#include <QString>

// One unit of work of a CFileCopy.
struct CopyTask final
{
    enum Kind
    {
        Copy = 0,
        Delete = 1,
        Rename = 2,
        MakeFolder = 3
    };

    int kind = Copy;
    // The file or folder to copy, delete or rename; the folder to make.
    QString source;
    // Copy: the target file, or for a folder the folder it is copied into
    // under its own name. Rename: the new path. Delete, make folder: not used.
    QString target;
};
