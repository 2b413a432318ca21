#pragma once

#include <QString>

// The ISO file a build writes. genisoimage writes to a part file beside it;
// the chosen path receives the image only when the build succeeded, so a
// failed or stopped build never leaves a broken image under the chosen name
// and never destroys a file that was there before.
namespace OutputTarget {

// Makes a new, empty, hidden part file beside output (".<name>.XXXXXX.part",
// created exclusively, so never a file of the user's) and returns its path;
// empty with the message in error when none can be made there.
QString NewPartFile(const QString& output, QString* error);

// Where a tool should write the image for output: a file it makes itself in a
// new private hidden folder beside output (".<name>.XXXXXX/image.part"). On
// ext4 a file that existed before the tool truncates it is written out to
// disk when the tool closes it: about half a second per GiB. Falls back to
// NewPartFile() where no folder can be made; empty with the message in error
// when neither can.
QString NewPartPlace(const QString& output, QString* error);

// Removes a part file and, when it lay in a private folder of its own, that
// folder.
void DropPart(const QString& part);

// Empty when an image can be written at output: its folder exists, a new file
// can be made there and it has at least neededBytes free. Otherwise the
// message for the user. Leaves nothing behind.
QString Problem(const QString& output, qint64 neededBytes);

// Puts the finished part file in the place of output (replacing what is there).
// False with the message in problem; the part file is then removed. A
// private folder holding it goes either way.
bool Commit(const QString& part, const QString& output, QString* problem);

} // namespace OutputTarget
