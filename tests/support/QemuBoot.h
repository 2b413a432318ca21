#pragma once

#include <QString>

// Starts an image in QEMU under software emulation and watches the first
// serial port for a marker. Shows that an image (or a stick written from one)
// really boots.
namespace QemuBoot {

enum class Firmware
{
    Bios,
    Uefi
};
enum class Medium
{
    Cdrom,
    Disk
};

// True when the marker appeared before the timeout. The serial transcript is
// returned for the failure message.
bool BootsTo(const QString& image, Firmware firmware, Medium medium, const QString& marker,
             int timeoutMs, QString* transcript);

// Empty when QEMU and the firmware are present, else what is missing.
QString Missing(Firmware firmware);

} // namespace QemuBoot
