#pragma once

#include "runtime/tools/RunOutcome.h"

#include <QString>
#include <QStringList>

// How one genisoimage run went, told in the program's words: the create page's
// build and the edit page's save report a failed tool as a failure, never as
// a success.
namespace MkisofsOutcome {

enum Cause
{
    NoCause,
    NotStarted, // the program could not be started
    Crashed,    // it ended by a signal
    DiskFull,   // the output's file system ran out of space
    ReadOnly,   // the output's file system is mounted read-only
    NoPermission,
    NoFolder,  // the output's folder does not exist
    LargeFile, // a file of 4 GiB or more for a type that cannot hold it
    NoImage,   // it ended well but left no image behind
    ToolError  // another failure
};

// The cause, from how the run ended, its output lines (progress lines may be
// left out) and the size of the image it left (-1 when there is none).
Cause CauseOf(const RunOutcome& outcome, const QStringList& lines, qint64 imageSize);

// The message for a cause; outputFolder is named where it helps, exitCode
// where nothing better is known. Empty for NoCause.
QString Message(Cause cause, const QString& outputFolder, int exitCode = 0);

} // namespace MkisofsOutcome
