#pragma once

#include "platform/IPlatform.h"

// The platform layer on Linux.
class LinuxPlatform final : public IPlatform
{
public:
    quint64 VolumeCapacity(const QString& path) override;
};
