#pragma once

#include "runtime/tools/RunBounds.h"
#include "runtime/tools/RunOutcome.h"
#include "runtime/tools/StopFlag.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A tool run to its end on the calling thread (a thread of its own, never
// the window's), for steps that need the whole output at once. The tool's
// standard input is the null device; a stop request ends it (SIGTERM, then
// SIGKILL after the runner's grace).
struct ToolRun final
{
    struct Options
    {
        const StopFlag* stop = nullptr;
        bool separateErrors = false;
        RunBounds bounds;
        // Called with what the tool printed since the last call; false ends
        // the tool as one that gets nowhere (a Progress bound).
        std::function<bool(const QByteArray& printed)> progresses;
        // The tool only reads (a listing, a report): a stop kills it at once
        // instead of waiting for it to end on its own (xorriso lingers a second).
        bool readsOnly = false;
    };

    RunOutcome outcome;
    QByteArray output; // standard output, standard error merged in unless kept apart
    QByteArray errors; // standard error when kept apart

    static ToolRun Run(const QString& program, const QStringList& arguments,
                       const StopFlag* stop = nullptr, bool separateErrors = false);
    static ToolRun Run(const QString& program, const QStringList& arguments,
                       const Options& options);
};
