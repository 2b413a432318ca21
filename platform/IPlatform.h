#pragma once

#include <QString>

// The machine underneath the pages: what tests replace with a fake whose
// "stick" is a folder. Drives, formatting and boot sectors join later.
class IPlatform
{
public:
    virtual ~IPlatform() = default;

    // Total size in bytes of the volume that holds the path, or of the block
    // device when the path is a device node; 0 on failure.
    virtual quint64 VolumeCapacity(const QString& path) = 0;
};
