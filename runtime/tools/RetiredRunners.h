#pragma once

#include <memory>
#include <vector>

class CRunCommandThread;

// Runners that were stopped, replaced or have reported their end, kept until
// their worker threads have ended: a runner must not be destroyed from inside
// its own signal, and destroying a busy one would wait for it.
class RetiredRunners final
{
public:
    RetiredRunners();
    // Each remaining runner's destructor waits for its thread.
    ~RetiredRunners();
    RetiredRunners(const RetiredRunners&) = delete;
    RetiredRunners& operator=(const RetiredRunners&) = delete;

    // Keeps runner (none is fine) and lets go of those whose threads have ended.
    void Add(std::unique_ptr<CRunCommandThread> runner);
    int Count() const { return static_cast<int>(m_runners.size()); }
    // Destroys every runner now, each waiting for its thread.
    void Clear();

private:
    std::vector<std::unique_ptr<CRunCommandThread>> m_runners;
};
