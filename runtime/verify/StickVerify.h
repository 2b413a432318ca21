#pragma once

#include "runtime/tools/StopFlag.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reads back what was written to a stick and compares it, byte for byte,
// with the image's files as 7-Zip reads them out of the image. The stick's
// files are read from the device, not from the page cache: each is flushed
// and its cached pages dropped before it is read.
class StickVerify final
{
public:
    // A file of the image in 7-Zip's order, and where it lies under the folder.
    struct File
    {
        QString path; // relative to the stick's folder, "/"-joined
        qint64 size = 0;
    };

    struct Result
    {
        bool stopped = false;
        QString error;           // the image could not be read out; nothing was compared
        QStringList differences; // one text per file that differs or cannot be read
        qint64 comparedBytes = 0;

        bool Ok() const { return !stopped && error.isEmpty() && differences.isEmpty(); }
    };

    // Fills buffer with the image's next bytes; 0 at the end, -1 on a failure.
    using Source = std::function<qint64(char* buffer, qint64 max)>;
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // 7-Zip streams every file of the image ("x -so", boot images left out
    // as the unpack leaves them out).
    static Result Compare(const QString& image, const QList<File>& files, const QString& folder,
                          const StopFlag* stop = nullptr, const Progress& progress = {});
    // The same with the image's bytes from source, files in its order.
    static Result Compare(const Source& source, const QList<File>& files, const QString& folder,
                          const StopFlag* stop = nullptr, const Progress& progress = {});

    // The message for the user, naming the first few differences.
    static QString FailureText(const QStringList& differences);

    // "1,048,576": byte offsets as people read them.
    static QString Grouped(qint64 value);
};
