#pragma once

#include "runtime/stick/UsbWritePlan.h"
#include "runtime/tools/StopFlag.h"

#include <QList>
#include <QString>
#include <QStringList>

// Looks at the mounted stick after the unpacking: every file of the image's
// listing must be there with its size, since a tool's exit code alone is no
// proof that it did its work.
namespace StickCheck {

// One text per file that is missing or has another size, in listing order,
// e.g. "\"a/b.bin\" (missing)" or "\"c.txt\" (12 of 300 bytes)". Links are
// left to 7-Zip. Names are looked up without letter case where ignoreCase.
QStringList Problems(const QString& stickFolder, const QList<UsbWritePlan::ListedEntry>& entries,
                     bool ignoreCase, const StopFlag* stop = nullptr);

// The message for the user, naming the first few problems.
QString FailureText(const QStringList& problems);

} // namespace StickCheck
