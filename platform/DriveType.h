#pragma once

// What kind of drive a device node is; the counterpart of a drive letter's type.
enum class DriveType
{
    Unknown,
    Removable,
    Fixed,
    Optical
};
