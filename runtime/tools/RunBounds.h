#pragma once

#include <QtGlobal>

// Limits on one tool run over outside input (an image that may be damaged or
// made to trap a tool), so that every run ends and says why. Zero is no limit.
struct RunBounds final
{
    int silentSeconds = 0;     // ends the tool once it printed nothing for this long
    qint64 maxOutputBytes = 0; // ends it once it printed more than this

    bool IsSet() const { return silentSeconds > 0 || maxOutputBytes > 0; }

    // For a run that reads an image: a tool prints progress or names at
    // least every few seconds, and the longest listing of the largest image
    // stays far below a gigabyte.
    static RunBounds Image() { return {600, qint64(1) << 30}; }
};
