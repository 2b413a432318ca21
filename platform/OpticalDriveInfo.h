#pragma once

#include <QString>

// One optical drive as the system lists it: its device node and the
// identification strings the drive reported.
struct OpticalDriveInfo
{
    QString node;
    QString vendor;
    QString model;
    QString revision;
};
