#pragma once

#include "runtime/tools/RunOutcome.h"

#include <QString>

// Watches the lines of a burn (cdrecord) or a read (readcd) for the error
// lines those tools print, so that a failed run can say what went wrong.
// The first recognised cause wins: later error lines are its consequences.
class DiscToolErrors final
{
public:
    enum Tool
    {
        Burn,
        Read
    };
    enum Cause
    {
        Unknown,
        DriveNotOpened,   // no such drive, or busy
        NoDisc,           // no disc, or not one the tool can use
        DiscTooSmall,     // the image does not fit on the disc
        WriteError,       // the drive failed while writing
        ReadError,        // sectors of the disc cannot be read
        OutputNotWritable // the ISO file cannot be created or written
    };

    // outputFile: the file a read writes, recognised in the tool's error lines.
    explicit DiscToolErrors(Tool tool, const QString& outputFile = QString());

    void Feed(const QString& line);
    Cause FirstCause() const { return m_cause; }

    // Null when the run succeeded; otherwise the whole message for the user,
    // e.g. "Burning the disc failed: there is no writable disc in the drive."
    QString FailureText(const RunOutcome& outcome) const;

private:
    Cause Classify(const QString& line) const;

    Tool m_tool;
    QString m_outputFile;
    Cause m_cause = Unknown;
};
