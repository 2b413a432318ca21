#pragma once

#include <atomic>

// Set by the window's thread when the user presses Stop; read by the work
// running aside, which ends at its next chance.
using StopFlag = std::atomic<bool>;

inline bool IsStopped(const StopFlag* stop)
{
    return stop != nullptr && stop->load();
}
