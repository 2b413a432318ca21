#pragma once

#include <QtGlobal>

#include <atomic>

// A count of copied bytes, written by a copying thread and read by the GUI
// thread as one 64-bit value.
class CopiedBytes final
{
public:
    void Add(qint64 bytes) { m_value.fetch_add(bytes); }
    void Reset() { m_value.store(0); }
    qint64 Value() const { return m_value.load(); }

private:
    std::atomic<qint64> m_value{0};
};

namespace Util {

// The program-wide counter that Util::CopyFile adds to when no counter of its
// own is given. Each CFileCopy keeps its own, so two copiers do not disturb each other.
CopiedBytes& SharedCopiedBytes();

} // namespace Util
