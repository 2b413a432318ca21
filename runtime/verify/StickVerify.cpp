/*
 * Verifies a written stick against its image. The path-based Compare starts 7-Zip to stream every
 * file of the image to standard output, wraps that stream as a Source, and hands it to the
 * Source-based Compare. That Compare pulls each listed file's bytes in 1 MiB chunks and checks
 * them, 4 KiB block by 4 KiB block, against the same file read from the stick. The stream carries
 * no names, so the list must be in 7-Zip's order: each file's size alone says where it ends.
 * Differences become one sentence per file, and FailureText turns them into the user's message.
 */
#include "runtime/verify/StickVerify.h"

#include "runtime/files/StagedTree.h"
#include "runtime/tools/CProcess.h"
#include "runtime/tools/ToolPaths.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 20;
// Differences are told in whole blocks of this size, as a device fails.
constexpr qint64 kBlock = 4096;
constexpr int kShown = 5;

// Closes the descriptor when it goes out of scope, so each return in Compare leaves no file open.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Fewer bytes than asked means end of file. -1 means a read failed, and bytes already read are
// then not reported.
qint64 ReadFully(int fd, char* buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Reads the source until size bytes came, or it ends or fails.
qint64 Pull(const StickVerify::Source& source, char* buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 got = source(buffer + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

QString StickVerify::Grouped(qint64 value)
{
    QString digits = QString::number(value);
    // Commas go in from the right: 1048576 has 7 digits, so a comma goes before index 4 and then
    // before index 1, giving "1,048,576".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

StickVerify::Result StickVerify::Compare(const QString& image, const QList<File>& files,
                                         const QString& folder, const StopFlag* stop,
                                         const Progress& progress)
{
    CProcess tool;
    // Standard error is discarded, so the stream read here holds file bytes only.
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.setStandardErrorFile(QProcess::nullDevice());
    // -x![BOOT] leaves out the boot images that 7-Zip shows as a [BOOT] folder, and "--" keeps an
    // image name starting with "-" from being read as a switch.
    tool.start(ToolPaths::Resolve(ToolPaths::SevenZip),
               {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-x![BOOT]"),
                QStringLiteral("--"), image},
               QIODevice::ReadOnly);
    Result result;
    if (!tool.waitForStarted(-1)) {
        result.error = QStringLiteral("7-Zip could not be started to read the image back.");
        return result;
    }
    // Waits for output in steps of 100 ms. A stop gives -1, and a finished tool gives whatever it
    // still buffered, or 0 as the end of the stream.
    const Source source = [&tool, stop](char* buffer, qint64 max) -> qint64 {
        while (tool.bytesAvailable() == 0) {
            if (IsStopped(stop))
                return -1;
            if (tool.state() == QProcess::NotRunning)
                return tool.bytesAvailable() > 0 ? tool.read(buffer, max) : 0;
            tool.waitForReadyRead(100);
        }
        return tool.read(buffer, max);
    };
    result = Compare(source, files, folder, stop, progress);
    // Compare returned before the stream ended. The tool is ended and waited on for at most 5
    // seconds, and its exit code is not looked at.
    if (tool.state() != QProcess::NotRunning) {
        // Stopped or cut short: what 7-Zip would still stream is not needed.
        tool.kill();
        tool.waitForFinished(5000);
        return result;
    }
    // A failing exit is reported only when nothing else went wrong, so it does not hide a stop or
    // an earlier error.
    if (!result.stopped && result.error.isEmpty() &&
        (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0))
        result.error = QStringLiteral("7-Zip could not read the image's files back (exit code "
                                      "%1).")
                           .arg(tool.exitCode());
    return result;
}

StickVerify::Result StickVerify::Compare(const Source& source, const QList<File>& files,
                                         const QString& folder, const StopFlag* stop,
                                         const Progress& progress)
{
    Result result;
    // Progress reports against the sum of the sizes. done counts image bytes pulled, including
    // those of files the stick could not give.
    qint64 total = 0;
    for (const File& file : files)
        total += file.size;
    const StagedTree tree(folder);
    QByteArray fromImage(kChunk, Qt::Uninitialized);
    QByteArray fromStick(kChunk, Qt::Uninitialized);
    qint64 done = 0;
    for (const File& file : files) {
        if (IsStopped(stop)) {
            result.stopped = true;
            return result;
        }
        Fd stick;
        stick.fd = tree.OpenFileForReading(file.path);
        // errno is kept at once, before fdatasync or any other call can change it, for the message
        // if the open failed.
        const int openError = errno;
        if (stick.fd >= 0) {
            // Read from the device: written pages out, then dropped.
            ::fdatasync(stick.fd);
            ::posix_fadvise(stick.fd, 0, 0, POSIX_FADV_DONTNEED);
        }
        qint64 firstBad = -1;
        qint64 lastBad = -1;
        bool readError = false;
        bool shorter = false;
        for (qint64 at = 0; at < file.size;) {
            if (IsStopped(stop)) {
                result.stopped = true;
                return result;
            }
            const qint64 want = qMin(kChunk, file.size - at);
            // The image's bytes are pulled for every file, even one the stick cannot give. This
            // keeps the stream in step, because the next file starts right after this one's size.
            const qint64 got = Pull(source, fromImage.data(), want);
            // A short pull means the stream ended early or failed. Nothing after this point can be
            // matched to a file, so the whole comparison ends.
            if (got != want) {
                if (IsStopped(stop))
                    result.stopped = true;
                else
                    result.error = QStringLiteral("The image's files could not be read back "
                                                  "whole (at %1).")
                                       .arg(file.path);
                return result;
            }
            // After a read error or the end of the stick's file, the stick is not read again for
            // this file, but the image side goes on.
            if (stick.fd >= 0 && !readError && !shorter) {
                const qint64 read = ReadFully(stick.fd, fromStick.data(), want);
                if (read < 0) {
                    readError = true;
                } else {
                    if (read < want)
                        shorter = true;
                    // The last block of a chunk may be shorter than 4 KiB. A block reaching past
                    // what the stick gave counts as different, so a file that is short on the
                    // stick is reported as differing from where it ends.
                    for (qint64 block = 0; block < want; block += kBlock) {
                        const qint64 length = qMin(kBlock, want - block);
                        const bool same =
                            block + length <= read &&
                            std::memcmp(fromImage.constData() + block,
                                        fromStick.constData() + block, size_t(length)) == 0;
                        if (same)
                            continue;
                        // Example: a differing block at 8192 in the second chunk (at = 1048576)
                        // gives firstBad 1056768 and lastBad 1060863. The next block, at 1060864,
                        // extends the run only because lastBad + 1 equals it.
                        if (firstBad < 0)
                            firstBad = at + block;
                        // Only the first run of differing blocks is named.
                        if (lastBad < 0 || lastBad + 1 == at + block)
                            lastBad = at + block + length - 1;
                    }
                }
            }
            at += want;
            done += want;
            if (progress)
                progress(done, total);
        }
        // Counted for every file, compared or not: it is the image bytes gone through.
        result.comparedBytes += file.size;
        // Each file gets one text, for the first case that holds: not opened, a read error,
        // differing bytes, then a longer file on the stick.
        if (stick.fd < 0) {
            result.differences << QStringLiteral("%1 cannot be read on the USB disk (%2)")
                                      .arg(file.path,
                                           QString::fromLocal8Bit(std::strerror(openError)));
        } else if (readError) {
            result.differences << QStringLiteral("%1 cannot be read on the USB disk (a read error)")
                                      .arg(file.path);
        } else if (firstBad >= 0) {
            result.differences << QStringLiteral("%1 differs at bytes %2-%3")
                                      .arg(file.path, Grouped(firstBad), Grouped(lastBad));
        } else if (stick.fd >= 0) {
            // Longer on the stick than in the image.
            char extra = 0;
            // All file.size bytes matched, so one more byte on the stick means its copy is longer.
            if (ReadFully(stick.fd, &extra, 1) == 1)
                result.differences << QStringLiteral("%1 is longer on the USB disk than in the "
                                                     "image (%2 bytes)")
                                          .arg(file.path, Grouped(file.size));
        }
    }
    // After the last listed file, the stream must be at its end; any further byte means the list
    // and the image disagree. An error already set is kept.
    if (Pull(source, fromImage.data(), 1) > 0 && result.error.isEmpty())
        result.error = QStringLiteral("The image holds more files than were written.");
    return result;
}

QString StickVerify::FailureText(const QStringList& differences)
{
    // Example: with 7 differences, the first 5 are joined by "; " and "; and 2 more files"
    // follows.
    QStringList shown = differences.mid(0, kShown);
    QString text = QStringLiteral("The USB disk was read back and does not hold what the image "
                                  "holds: %1")
                       .arg(shown.join(QStringLiteral("; ")));
    if (differences.size() > kShown)
        text += QStringLiteral("; and %1 more files").arg(differences.size() - kShown);
    return text + QStringLiteral(". The USB disk may be failing, or was changed while it was "
                                 "written. Write it again, or use another one.");
}
