#pragma once

#include "runtime/stick/UsbWritePlan.h"

#include <QList>
#include <QString>
#include <QStringList>

// 7-Zip's listing of an image held against the tree the image itself holds,
// before a stick is formatted: a 7-Zip that exits 0 and lists nothing, or
// lists another tree, would leave a stick that lacks the image's files.
namespace ListingCheck {

// The image's own tree as 7-Zip reads it: its Joliet names where it has
// Joliet, else the primary tree (Rock Ridge names where present). Folders
// and files in the entries' shape; false with the reason in error.
bool OwnTree(const QString& image, QList<UsbWritePlan::ListedEntry>* tree, QString* error);

// One text per entry that differs, listing order first, then what the
// image holds and the listing lacks: "\"a.txt\" (not listed)", "\"b\"
// (listed, not in the image)", "\"c.bin\" (5 bytes listed, 300 in the
// image)". Links are held by name only.
QStringList Differences(const QList<UsbWritePlan::ListedEntry>& listed,
                        const QList<UsbWritePlan::ListedEntry>& tree);

// Empty when the write may go on, else the refusal for the user. type is the
// format 7-Zip read the image as ("Iso", "Udf").
QString Problem(const QString& image, const QString& type,
                const QList<UsbWritePlan::ListedEntry>& listed);

} // namespace ListingCheck
