#pragma once

#include "runtime/verify/Hasher.h"

#include <QString>
#include <QStringList>

#include <optional>

// The checksum a publisher lists for an image, read from the files people
// download beside it (SHA256SUMS, debian.iso.sha256, …), in both common
// forms: "HASH  NAME" (sha256sum's, "*" before NAME for binary mode) and
// "SHA256 (NAME) = HASH" (BSD's); or a hash the user pasted.
namespace ChecksumFile {

struct Expected
{
    Hasher::Algorithm algorithm = Hasher::Sha256;
    QString hash;   // lower-case hex
    QString source; // the file it came from, or empty for a pasted hash
};

struct Found
{
    std::optional<Expected> expected;
    // Checksum files beside the image that do not name it, or that could
    // not be read: one sentence each, for the user.
    QStringList problems;
};

// Checksum files beside the image, as paths, in the order they are looked at.
QStringList Candidates(const QString& image);

// The line of text (a checksum file's contents) that names imageName.
// fileName, the checksum file's own name, tells the algorithm where the line
// does not; else the hash's length does.
std::optional<Expected> Find(const QString& text, const QString& fileName,
                             const QString& imageName);

// Reads the checksum files beside the image until one names it.
Found FindBeside(const QString& image);

// Reads one checksum file the user named; nothing when it does not name the
// image (the reason in *problem).
std::optional<Expected> Read(const QString& checksumFile, const QString& image, QString* problem);

// A hash typed or pasted (blanks around it and a "sha256:" style prefix
// allowed): nothing unless it is hex of a known checksum's length.
std::optional<Expected> FromText(const QString& text);

} // namespace ChecksumFile
