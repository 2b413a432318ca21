#pragma once

#include "runtime/items/Item.h"

#include <QString>
#include <QStringList>

// Before an image is built from a staging folder, the folder must hold exactly
// the collection: every entry staged, nothing else. The copier's tasks may
// have failed (a source gone, a full disk) and entries the user removed may
// have stayed; this finds the first kind and clears away the second.
namespace StagingCheck {

struct Result
{
    QStringList missing; // collection entries not staged, as "a/b" paths
    QStringList removed; // staged entries outside the collection, now removed
    QStringList stuck;   // staged entries outside the collection that could not be removed

    bool Ready() const { return missing.isEmpty() && stuck.isEmpty(); }
};

// Compares the collection below root with the staging folder and removes the
// staged entries that are not in the collection. Only paths inside stagingFolder
// are touched; links there are removed as links, never followed.
Result Reconcile(const Item& root, const QString& stagingFolder);

} // namespace StagingCheck
