/*
 * Owns retired runners in a vector. Each Add first destroys the runners whose threads have
 * finished, so finished runners are let go whenever another runner is added.
 */
#include "runtime/tools/RetiredRunners.h"

#include "runtime/tools/CRunCommandThread.h"

#include <algorithm>

RetiredRunners::RetiredRunners() = default;

RetiredRunners::~RetiredRunners() = default;

void RetiredRunners::Add(std::unique_ptr<CRunCommandThread> runner)
{
    // Finished runners are destroyed here; their destructors do not wait, because isRunning() is
    // false for them.
    m_runners.erase(std::remove_if(m_runners.begin(), m_runners.end(),
                                   [](const std::unique_ptr<CRunCommandThread>& old) {
                                       return old->isFinished();
                                   }),
                    m_runners.end());
    if (runner)
        m_runners.push_back(std::move(runner));
}

void RetiredRunners::Clear()
{
    m_runners.clear();
}
