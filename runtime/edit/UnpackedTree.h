#pragma once

#include <QString>
#include <QStringList>

// What xorriso unpacked into the edit page's private staging folder, made
// safe to keep and to copy out: no set-user-id, set-group-id or sticky bit,
// the program's own user as owner (xorriso run by root gives the image's
// owners), folders and files the program may change, and no pipes, sockets
// or devices (a copy would wait on them or reach a device). Links are never
// followed.
class UnpackedTree final
{
public:
    // Tidies every entry below root; returns the paths (relative, "/"-joined)
    // of the entries removed.
    static QStringList Tidy(const QString& root);
};
