/*
 * Chooses the platform the program talks to: an installed one when set, else one LinuxPlatform
 * built on first use.
 */
#include "platform/Platform.h"

#include "platform/LinuxPlatform.h"

#include <atomic>

namespace {

LinuxPlatform& defaultPlatform()
{
    static LinuxPlatform platform;
    return platform;
}

// Atomic, so loads and stores from different threads are defined; null selects the default.
std::atomic<IPlatform*> installed{nullptr};

} // namespace

namespace Platform {

IPlatform& Current()
{
    IPlatform* platform = installed.load();
    return platform ? *platform : defaultPlatform();
}

void Install(IPlatform* platform)
{
    installed.store(platform);
}

} // namespace Platform

namespace Util {

quint64 VolumeCapacity(const QString& path)
{
    return Platform::Current().VolumeCapacity(path);
}

} // namespace Util
