#pragma once

#include "runtime/tools/RunOutcome.h"

#include <QString>
#include <QStringList>

// How one 7-Zip extraction went, told in the program's words. The page feeds
// it every output line, how the run ended and which entries are missing from
// the destination; Failed() decides, FailureMessage() says what failed.
class ExtractOutcome final
{
public:
    enum Cause
    {
        NoCause,
        NotStarted,  // 7-Zip could not be started
        Crashed,     // it ended abnormally
        NotAnImage,  // it could not open the file as an image
        DiskFull,    // the destination ran out of space
        NotWritable, // the destination refused writing
        Damaged,     // entries could not be read from the image
        Missing,     // it ended well but chosen entries are not there
        ToolError,   // it reported a failure we cannot name more closely
        Bounded      // it was ended for crossing a bound of its run
    };

    // dest: the folder given with "-o", used to shorten paths in messages.
    explicit ExtractOutcome(const QString& dest = QString());

    void AddLine(const QString& line);
    void SetEnd(bool started, bool crashed, int exitCode);
    void SetEnd(const RunOutcome& end);
    void SetMissing(const QStringList& names) { m_missing = names; }

    bool Failed() const { return Reason() != NoCause; }
    Cause Reason() const;
    // Entries named by 7-Zip's error lines, relative to dest where possible.
    QStringList FailedEntries() const { return m_failedEntries; }
    QString FailureMessage() const;

    // Causes that 7-Zip's own lines tell, by their words; public for the tests.
    static Cause CauseOfLines(const QStringList& lines);

private:
    QString m_dest;
    QStringList m_errorLines;
    QStringList m_failedEntries;
    QStringList m_missing;
    bool m_afterErrorsHeader = false;
    bool m_ended = false;
    bool m_started = true;
    bool m_crashed = false;
    int m_exitCode = 0;
    RunOutcome m_end;
};
