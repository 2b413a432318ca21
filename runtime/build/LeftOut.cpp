/*
 * Builds the texts that name entries an image cannot take. Question, Note and NothingLeft each
 * wrap the same text from Lines, so the user sees the same names before the build and after it.
 */
#include "runtime/build/LeftOut.h"

#include "runtime/files/TextFormat.h"

namespace LeftOut {

// Joins one line for each kind that has entries; when both lists are empty the result is an empty
// string.
QString Lines(const QStringList& unreadable, const QStringList& special)
{
    QStringList lines;
    if (!unreadable.isEmpty())
        lines << QStringLiteral("No permission to read: %1.").arg(Util::NameList(unreadable, 8));
    if (!special.isEmpty())
        lines << QStringLiteral("Not files or folders (pipes, sockets, devices): %1.")
                     .arg(Util::NameList(special, 8));
    return lines.join(QLatin1Char('\n'));
}

QString Question(const QStringList& unreadable, const QStringList& special)
{
    return QStringLiteral("These entries cannot be put into the image:\n%1\nLeave them out and "
                          "create the image with the rest?")
        .arg(Lines(unreadable, special));
}

QString Note(const QStringList& unreadable, const QStringList& special)
{
    // Used after a success that came from answering yes to Question, so the same entries are named
    // again.
    return QStringLiteral("Left out of the image, as you chose:\n") + Lines(unreadable, special);
}

QString NothingLeft(const QStringList& unreadable, const QStringList& special)
{
    return QStringLiteral("Creating the ISO file failed: nothing that was added can be put into "
                          "the image.\n") +
           Lines(unreadable, special);
}

} // namespace LeftOut
