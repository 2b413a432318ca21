#pragma once

// How one tool run ended, so that a page does not report a failed tool as a
// success. Readable from the runner once sigfinished() has arrived.
struct RunOutcome final
{
    enum Kind
    {
        NotEnded,      // still running, or never started
        FailedToStart, // the program could not be started (missing, not executable)
        Crashed,       // ended by a signal; exitCode holds the signal number
        Exited,        // ended on its own; exitCode holds its exit code
        Cancelled      // ended by terminate()
    };

    Kind kind = NotEnded;
    int exitCode = 0;

    bool Succeeded() const { return kind == Exited && exitCode == 0; }
};
