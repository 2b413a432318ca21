#pragma once

#include <QString>

#include <memory>

class QLockFile;

// A private folder in which one page stages the files of the image it builds.
// Each area lives at <data folder>/staging/<pid>-<n> beside a lock file
// "<pid>-<n>.lock" held for the area's whole life, so that two pages of one
// program, or two running programs, never share, empty or fill each other's
// area. Making an area first removes the areas of programs that have ended.
// Nothing outside <data folder>/staging is ever deleted.
class StagingArea final
{
public:
    // Below Util::DataDir() when dataDir is empty.
    explicit StagingArea(const QString& dataDir = QString());
    // Removes the folder and then the lock. The page stops its copier first.
    ~StagingArea();
    StagingArea(const StagingArea&) = delete;
    StagingArea& operator=(const StagingArea&) = delete;

    // False when the folder could not be made; ErrorText() says why.
    bool IsReady() const { return !m_path.isEmpty(); }
    QString ErrorText() const { return m_error; }

    // Absolute, "/" separated, no trailing slash.
    QString Path() const { return m_path; }
    // Where the entry with the "\"-joined image path is staged.
    QString PathOf(const QString& itemPath) const;
    // True when path is the area or lies below it.
    bool Contains(const QString& path) const;
    // True when the area lies below folder (adding folder would stage the area into itself).
    bool LiesWithin(const QString& folder) const;

    // A new empty file beside the area (never inside it). A copier's delete task
    // for it is a barrier: once the file is gone, every task queued before it
    // has been executed. Empty when the file could not be made.
    QString NewBarrier();

    // The folder that holds every area of the data folder.
    static QString RootOf(const QString& dataDir);
    // Removes the areas (and lock files) whose owner has ended; areas of running
    // programs stay. Returns how many areas were removed.
    static int RemoveStale(const QString& dataDir);

private:
    QString m_path;
    QString m_error;
    int m_barriers = 0;
    std::unique_ptr<QLockFile> m_lock;
};
