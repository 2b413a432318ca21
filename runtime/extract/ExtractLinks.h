#pragma once

#include "runtime/files/StagedTree.h"

#include <QString>
#include <QStringList>

// 7-Zip writes a Rock Ridge symbolic link as an empty file (it reads the
// Joliet tree, which has no links). These read the links from the image
// itself and put them back in the staging folder before anything is moved
// into the destination. A link's text is data: it is written, never opened.
namespace ExtractLinks {

struct Result
{
    QStringList made;    // listed paths ("\"-joined) now links
    QStringList skipped; // links the destination's file system cannot hold
};

// image: the image file; staging: where 7-Zip extracted with full paths;
// extracted: the listed paths ("\"-joined) that were asked of 7-Zip. Only
// links inside those, at an empty file 7-Zip left, are made.
Result Restore(const QString& image, const StagedTree& staging, const QStringList& extracted);

} // namespace ExtractLinks
