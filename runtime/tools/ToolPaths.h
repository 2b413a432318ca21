#pragma once

#include <QString>

// The one place that knows where the external tools live. Pages never build
// tool paths themselves; tests point a tool at a script of their own.
class ToolPaths final
{
public:
    enum Tool
    {
        SevenZip,
        Cdrecord,
        Readcd,
        Mkisofs,
        // The edit page's save: keeps the original's boot and system area.
        Xorriso
    };

    // The link beside the executable when it exists, else the tool's Debian
    // name found on PATH, else the link path (so that starting it fails cleanly).
    static QString Resolve(Tool tool);

    // Path below the program folder, e.g. "/7z/7z".
    static QString Suffix(Tool tool);
    // Name of the Debian program that provides the tool, e.g. "7zz".
    static QString DebianName(Tool tool);

    // A tool of the system (mkfs, mount, syslinux, GRUB's image tools...) by
    // its program name: on PATH, else in the sbin folders; empty when missing.
    static QString ResolveSystem(const QString& program);

    // Test seam: an override wins over everything; an empty path removes it.
    static void SetOverride(Tool tool, const QString& path);
    static void SetSystemOverride(const QString& program, const QString& path);
    static void ClearOverrides();
};
