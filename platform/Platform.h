#pragma once

#include <QString>

class IPlatform;

namespace Platform {

// The installed platform; a LinuxPlatform unless a test installed another.
IPlatform& Current();
// Installs a platform (not owned; it must outlive its use). nullptr restores the default.
void Install(IPlatform* platform);

} // namespace Platform

namespace Util {

// Total size of the volume that holds the path (or of a device node), 0 on failure.
quint64 VolumeCapacity(const QString& path);

} // namespace Util
