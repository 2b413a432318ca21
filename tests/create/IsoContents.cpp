/*
 * Turns ISO images and folders into sorted lists of text lines, so tests can compare trees, names
 * and times as plain strings. Folder trees are read from disk. Image trees and modification times
 * are parsed from 7zz's technical listing, and primary, Rock Ridge and Joliet names from isoinfo's
 * long listings. All tools run through Run with a ten-minute limit. A failure gives an empty
 * result and, where an error pointer is passed, a message with the command line and its stderr.
 * TailOf streams a file out of an image and keeps only its last bytes.
 */
#include "IsoContents.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace IsoContents {

namespace {

// 600000 ms, ten minutes per tool run.
constexpr int kToolTimeoutMs = 600000;

bool Run(const QString& program, const QStringList& arguments, QByteArray* output, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    // Success needs the tool to finish in time, exit normally and return 0; anything else yields
    // an error naming the command and its stderr.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
                     QStringLiteral(" failed: ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

} // namespace

// Lists every entry below the folder, hidden ones included, as "D path" or "F path size" relative
// to it. For example, a 5-byte file a/b.txt gives "F a/b.txt 5". Sorting removes the iteration
// order, so the result can be compared with ImageTree's.
QStringList DiskTree(const QString& folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString path = base.relativeFilePath(info.filePath());
        if (info.isDir())
            tree << QStringLiteral("D ") + path;
        else
            tree << QStringLiteral("F %1 %2").arg(path).arg(info.size());
    }
    tree.sort();
    return tree;
}

// Parses "7zz l -slt" output. Lines before the dashed separator belong to the archive, where "Type
// = " gives archiveType. After it, each entry is a block of "key = value" lines ended by a blank
// line. Each block becomes one "D path" or "F path size" line, sorted.
QStringList ImageTree(const QString& image, QString* archiveType, QString* error)
{
    QByteArray output;
    if (!Run(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), image}, &output,
             error))
        return {};
    QStringList tree;
    bool inEntries = false;
    QString path;
    QString size;
    bool folder = false;
    // Emits the finished block and resets for the next; a block without a path, such as a trailing
    // blank, adds nothing.
    const auto flush = [&]() {
        if (!path.isEmpty())
            tree << (folder ? QStringLiteral("D ") + path
                            : QStringLiteral("F %1 %2").arg(path, size));
        path.clear();
        size.clear();
        folder = false;
    };
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("----------"))) {
            inEntries = true;
            continue;
        }
        if (!inEntries) {
            if (line.startsWith(QLatin1String("Type = ")) && archiveType)
                *archiveType = line.mid(7);
            continue;
        }
        if (line.isEmpty())
            flush();
        else if (line.startsWith(QLatin1String("Path = ")))
            path = line.mid(7);
        else if (line.startsWith(QLatin1String("Folder = ")))
            folder = line.endsWith(QLatin1Char('+'));
        else if (line.startsWith(QLatin1String("Size = ")))
            size = line.mid(7);
    }
    // The last block may have no blank line after it, so it is flushed here.
    flush();
    tree.sort();
    return tree;
}

bool Extract(const QString& image, const QString& dest, QString* error)
{
    // "-y" answers every prompt with yes, and "-o" takes the destination folder joined to it
    // without a space.
    return Run(QStringLiteral("7zz"),
               {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + dest, image},
               nullptr, error);
}

// Compares each file under expected with the same relative path under actual, in 65536-byte
// chunks. It returns the first file that cannot be opened, differs or is longer under actual, or
// an empty string when all match. Files only under actual are not visited.
QString ContentDifference(const QString& expected, const QString& actual)
{
    QDirIterator it(expected, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(expected);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = base.relativeFilePath(from);
        QFile a(from);
        QFile b(actual + QLatin1Char('/') + relative);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            return relative + QStringLiteral(": cannot be opened");
        while (!a.atEnd()) {
            // A shorter actual file reads fewer bytes here, so it is reported as differing.
            if (a.read(1 << 16) != b.read(1 << 16))
                return relative + QStringLiteral(": bytes differ");
        }
        if (!b.atEnd())
            return relative + QStringLiteral(": longer in the image");
    }
    return QString();
}

namespace {

// isoinfo's long listing of one tree (options: none, "-R" or "-J") as paths.
QStringList IsoinfoNames(const QString& image, const QStringList& options)
{
    QByteArray output;
    if (!Run(QStringLiteral("isoinfo"),
             options + QStringList{QStringLiteral("-l"), QStringLiteral("-i"), image}, &output,
             nullptr))
        return {};
    // Takes the text after the first "]" and its following spaces, where isoinfo's long listing
    // puts the entry name.
    static const QRegularExpression entry(QStringLiteral("\\]\\s+(\\S.*)$"));
    QStringList names;
    QString directory;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Directory listing of "))) {
            // Drops the 21 characters of "Directory listing of ", keeping the directory text that
            // prefixes each name below it.
            directory = line.mid(21);
            continue;
        }
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1).trimmed();
        // The entries for the directory itself and its parent are skipped.
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << directory + name;
    }
    names.sort();
    return names;
}

} // namespace

QStringList PrimaryNames(const QString& image)
{
    return IsoinfoNames(image, {});
}

QStringList RockRidgeLinks(const QString& image)
{
    QStringList links;
    // With "-R" a symbolic link is listed as "name -> target", and only those lines are kept.
    for (const QString& name : IsoinfoNames(image, {QStringLiteral("-R")})) {
        if (name.contains(QLatin1String(" -> ")))
            links << name;
    }
    return links;
}

QStringList JolietNames(const QString& image)
{
    // Images without Joliet give an empty list without running the "-J" listing.
    return HasJoliet(image) ? IsoinfoNames(image, {QStringLiteral("-J")}) : QStringList();
}

// Lists "path time" for each entry from the same 7zz listing, sorted. The time is the first 19
// characters of the Modified value.
QStringList ModifiedTimes(const QString& image, QString* error)
{
    QByteArray output;
    if (!Run(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), image}, &output,
             error))
        return {};
    QStringList times;
    QString path;
    bool inEntries = false;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("----------")))
            inEntries = true;
        else if (inEntries && line.startsWith(QLatin1String("Path = ")))
            path = line.mid(7);
        else if (inEntries && line.startsWith(QLatin1String("Modified = ")) && !path.isEmpty())
            times << path + QLatin1Char(' ') + line.mid(11, 19);
    }
    times.sort();
    return times;
}

bool HasJoliet(const QString& image)
{
    QByteArray output;
    if (!Run(QStringLiteral("isoinfo"), {QStringLiteral("-d"), QStringLiteral("-i"), image},
             &output, nullptr))
        return false;
    // Joliet counts as present when isoinfo's description of the image mentions a UCS level.
    return output.contains("Joliet with UCS level");
}

// Returns the last bytes of the file at path inside the image, or an empty array with an error if
// 7zz fails.
QByteArray TailOf(const QString& image, const QString& path, int bytes, QString* error)
{
    // The file goes through a pipe and only its end is kept: it may be larger than the memory.
    QProcess process;
    process.start(QStringLiteral("7zz"), {QStringLiteral("e"), QStringLiteral("-so"), image, path});
    QByteArray tail;
    const auto keep = [&]() {
        tail += process.readAllStandardOutput();
        // Trimming after each read keeps memory at about bytes plus one read, however large the
        // file is.
        if (tail.size() > bytes)
            tail = tail.right(bytes);
    };
    for (;;) {
        // Waits up to a second for output. The loop ends only when nothing arrived and the process
        // has stopped.
        const bool more = process.waitForReadyRead(1000);
        keep();
        if (!more && process.state() == QProcess::NotRunning)
            break;
    }
    // One last read collects anything still buffered after the process stopped.
    keep();
    process.waitForFinished(kToolTimeoutMs);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("7zz e -so failed: ") +
                     QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return tail;
}

} // namespace IsoContents
