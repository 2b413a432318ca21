#pragma once

#include <QString>

#include <sys/stat.h>

// The loaded image held open from the load on: the page's reader and the
// tools that can inherit the descriptor read this file, whatever comes to lie
// at its path later, and a change to it is found by its identity (device,
// inode) and by its size and times, the status-change time included, which no
// one can set back.
class HeldImage final
{
public:
    HeldImage() = default;
    ~HeldImage();
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;

    // Opens path (read only) and notes what it is; false with *error set when
    // it cannot be opened or is not a regular file.
    bool Open(const QString& path, QString* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    QString Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // The held file as a process that inherits the descriptor names it.
    QString DescriptorPath() const;

    // Empty while the held file is unchanged and still lies at its path; else
    // what changed, e.g. "it was changed", "it was removed".
    QString Change() const;

private:
    int m_fd = -1;
    QString m_path;
    struct stat m_loaded
    {
    };
};
