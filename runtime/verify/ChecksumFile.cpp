/*
 * Finds the checksum a publisher lists for an image. Candidates lists checksum files beside the
 * image under the names such files commonly take. FindBeside reads each through Read until one has
 * a line naming the image, and Read hands the text to Find, which tries each line as BSD form
 * first and sha256sum form second. The algorithm comes from the line's own tag, else from the
 * checksum file's name, else from the hash's length; FromText takes a pasted hash and goes by
 * length only. Every hash returned is lower-case hex, so it compares equal to what Hasher writes.
 */
#include "runtime/verify/ChecksumFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Checksum files are small; anything larger is no checksum file.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

// An empty text is not hex: the pattern needs at least one digit.
bool IsHex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    return hex.match(text).hasMatch();
}

// sha256sum writes a name holding "\" or a line break as "\\" and "\n",
// with a "\" before the hash to say so.
QString Unescaped(const QString& name)
{
    QString plain;
    // A backslash followed by "n" becomes a line break, and followed by any other character
    // becomes that character, so "\\" gives one backslash; a backslash at the very end is kept as
    // it is.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('\\') && i + 1 < name.size()) {
            const QChar next = name.at(++i);
            plain += next == QLatin1Char('n') ? QLatin1Char('\n') : next;
            continue;
        }
        plain += name.at(i);
    }
    return plain;
}

// A name in a checksum file names the image when it is its file name, also
// with a folder or "./" before it.
bool Names(const QString& listed, const QString& imageName)
{
    // Only the file name is matched: "isos/debian.iso" and "./debian.iso" both name debian.iso,
    // but "xdebian.iso" does not, since a slash must come right before the name.
    return listed == imageName || listed.endsWith(QLatin1Char('/') + imageName);
}

// Case aside, "SHA256SUMS", "debian.iso.sha512", "x.md5sum" and "x.sha1sums" each name an
// algorithm; names are tried in Hasher::Names order and the first that fits wins.
std::optional<Hasher::Algorithm> FromFileName(const QString& fileName)
{
    const QString lower = fileName.toLower();
    for (const QString& name : Hasher::Names()) {
        if (lower.startsWith(name + QLatin1String("sum")) ||
            lower.endsWith(QLatin1Char('.') + name) ||
            lower.endsWith(QLatin1Char('.') + name + QLatin1String("sum")) ||
            lower.endsWith(QLatin1Char('.') + name + QLatin1String("sums")))
            return Hasher::FromName(name);
    }
    return std::nullopt;
}

} // namespace

namespace ChecksumFile {

QStringList Candidates(const QString& image)
{
    const QFileInfo info(image);
    const QDir folder = info.absoluteDir();
    QStringList paths;
    const QString name = info.fileName();
    // For debian.iso and sha256 the names tried are debian.iso.sha256, debian.iso.sha256sum,
    // SHA256SUMS, SHA256SUM, sha256sums and sha256sum.txt. Every algorithm's names come before the
    // base-name ones below, and a path already listed is not added again.
    for (const QString& algorithm : Hasher::Names()) {
        const QString upper = algorithm.toUpper();
        for (const QString& candidate :
             {name + QLatin1Char('.') + algorithm, name + QLatin1Char('.') + algorithm + "sum",
              upper + QLatin1String("SUMS"), upper + QLatin1String("SUM"),
              algorithm + QLatin1String("sums"), algorithm + QLatin1String("sum.txt")})
            if (folder.exists(candidate) && !paths.contains(folder.filePath(candidate)))
                paths << folder.filePath(candidate);
    }
    // A base name's own checksum file (debian.sha256 beside debian.iso).
    for (const QString& algorithm : Hasher::Names()) {
        // completeBaseName drops only the last extension, so debian.iso gives debian.sha256.
        const QString candidate = info.completeBaseName() + QLatin1Char('.') + algorithm;
        if (folder.exists(candidate) && !paths.contains(folder.filePath(candidate)))
            paths << folder.filePath(candidate);
    }
    return paths;
}

std::optional<Expected> Find(const QString& text, const QString& fileName, const QString& imageName)
{
    // BSD form: an optional leading backslash, the algorithm's tag, the name in parentheses and
    // then the hash; the blanks around "(" and "=" are optional.
    static const QRegularExpression bsd(
        QStringLiteral("^\\\\?([A-Za-z0-9-]+) ?\\((.*)\\) ?= ?([0-9a-fA-F]+)$"));
    // sha256sum form: an optional escape mark, the hash, one blank, then a blank or "*" for binary
    // mode, then the name.
    static const QRegularExpression gnu(QStringLiteral("^(\\\\?)([0-9a-fA-F]+) [ *](.+)$"));
    const std::optional<Hasher::Algorithm> byFile = FromFileName(fileName);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Lines ending in CR LF are read as if they ended in LF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QRegularExpressionMatch bsdMatch = bsd.match(line);
        if (bsdMatch.hasMatch()) {
            if (!Names(bsdMatch.captured(2), imageName))
                continue;
            const std::optional<Hasher::Algorithm> algorithm =
                Hasher::FromName(bsdMatch.captured(1));
            const QString hash = bsdMatch.captured(3).toLower();
            // A tagged line with an unknown tag, or with a hash of the wrong length for its tag,
            // is skipped rather than guessed, and the search goes on with later lines.
            if (algorithm && Hasher::HexLength(*algorithm) == hash.size())
                return Expected{*algorithm, hash, QString()};
            continue;
        }
        const QRegularExpressionMatch gnuMatch = gnu.match(line);
        if (!gnuMatch.hasMatch())
            continue;
        QString listed = gnuMatch.captured(3);
        // Names are unescaped only when the line starts with the backslash that says they were
        // escaped.
        if (!gnuMatch.captured(1).isEmpty())
            listed = Unescaped(listed);
        if (!Names(listed, imageName))
            continue;
        const QString hash = gnuMatch.captured(2).toLower();
        // The checksum file's name decides unless its algorithm's length disagrees with the hash;
        // then the length decides. For example, a 64-digit hash in debian.iso.sha512 is read as
        // SHA-256. A line whose length fits no algorithm is skipped.
        std::optional<Hasher::Algorithm> algorithm = byFile;
        if (!algorithm || Hasher::HexLength(*algorithm) != hash.size())
            algorithm = Hasher::FromLength(hash.size());
        if (algorithm)
            return Expected{*algorithm, hash, QString()};
    }
    return std::nullopt;
}

std::optional<Expected> Read(const QString& checksumFile, const QString& image, QString* problem)
{
    QFile file(checksumFile);
    const QString name = QFileInfo(checksumFile).fileName();
    const QString imageName = QFileInfo(image).fileName();
    // problem must point to a string, since it is written on each failure. A file over 4 MiB is
    // refused as unreadable before any of it is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) {
        *problem = QStringLiteral("%1 could not be read as a checksum file.").arg(name);
        return std::nullopt;
    }
    // Only the image's file name is looked for, whatever folder the image lies in.
    std::optional<Expected> expected = Find(QString::fromUtf8(file.readAll()), name, imageName);
    if (!expected) {
        *problem = QStringLiteral("%1 holds no checksum for %2.").arg(name, imageName);
        return std::nullopt;
    }
    expected->source = checksumFile;
    return expected;
}

Found FindBeside(const QString& image)
{
    Found found;
    for (const QString& candidate : Candidates(image)) {
        QString problem;
        // expected is overwritten on each try. On return it holds the first candidate that names
        // the image, and problems holds one sentence for each candidate read before it; with no
        // candidates both stay empty.
        found.expected = Read(candidate, image, &problem);
        if (found.expected)
            return found;
        found.problems << problem;
    }
    return found;
}

std::optional<Expected> FromText(const QString& text)
{
    QString hash = text.trimmed();
    // A prefix up to the first colon, such as "sha256:", is dropped but not read: the algorithm
    // still comes from the length, so "sha512:" before 64 digits gives SHA-256. A colon at the
    // very start is kept, and the text then fails as hex.
    if (const qsizetype colon = hash.indexOf(QLatin1Char(':')); colon > 0)
        hash = hash.mid(colon + 1).trimmed();
    // Blanks inside are removed, so a hash pasted in groups still reads as one.
    hash.remove(QLatin1Char(' '));
    if (!IsHex(hash))
        return std::nullopt;
    const std::optional<Hasher::Algorithm> algorithm = Hasher::FromLength(hash.size());
    if (!algorithm)
        return std::nullopt;
    return Expected{*algorithm, hash.toLower(), QString()};
}

} // namespace ChecksumFile
