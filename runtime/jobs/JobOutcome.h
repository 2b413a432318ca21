#pragma once

#include <QString>
#include <QStringList>

// How one job ended, once: what the user is told, where to look, and what the
// log keeps.
struct JobOutcome final
{
    enum Kind
    {
        NotEnded,
        Done,
        Failed,
        Stopped
    };

    Kind kind = NotEnded;
    QString text;    // the message for the user; may hold several lines
    QString folder;  // for Done: the folder the result is in, to open
    QStringList log; // lines for the log, beside the text

    bool IsDone() const { return kind == Done; }
};
