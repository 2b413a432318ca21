#pragma once

#include <QString>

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
        Cancelled,     // ended by terminate()
        Bounded        // ended by the program: it crossed one of its run's bounds
    };

    // Which bound a Bounded run crossed.
    enum Bound
    {
        NoBound,
        Silence,  // it printed nothing for too long
        Output,   // it printed more than a run of its kind ever needs
        Progress, // what it printed showed no true progress (the caller's check)
    };

    Kind kind = NotEnded;
    int exitCode = 0;
    Bound bound = NoBound;
    int silentSeconds = 0; // the Silence bound that was crossed

    bool Succeeded() const { return kind == Exited && exitCode == 0; }
    // For a Bounded run: why the tool was ended, e.g. "7-Zip printed nothing
    // for 600 seconds and was stopped."; empty otherwise.
    QString BoundText(const QString& tool) const;
};
