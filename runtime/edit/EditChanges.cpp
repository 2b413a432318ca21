/*
 * Appends each change as xorriso command words, in the order the calls are made. Every image path
 * is made absolute with backslashes turned into slashes, and each command that takes a path list
 * is closed by "--".
 */
#include "runtime/edit/EditChanges.h"

namespace {

const QString kEnd = QStringLiteral("--");

} // namespace

QString EditChanges::ImagePath(const QString& itemPath)
{
    return QLatin1Char('/') + QString(itemPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// -map gets no "--", since it always takes a fixed two words.
void EditChanges::Added(const QString& diskPath, const QString& itemPath)
{
    // -map takes exactly two words: a file or a whole folder with its contents.
    m_words << QStringLiteral("-map") << diskPath << ImagePath(itemPath);
}

void EditChanges::Deleted(const QString& itemPath)
{
    m_words << QStringLiteral("-rm_r") << ImagePath(itemPath) << kEnd;
}

void EditChanges::Renamed(const QString& oldItemPath, const QString& newItemPath)
{
    m_words << QStringLiteral("-mv") << ImagePath(oldItemPath) << ImagePath(newItemPath) << kEnd;
}

void EditChanges::MadeFolder(const QString& itemPath)
{
    m_words << QStringLiteral("-mkdir") << ImagePath(itemPath) << kEnd;
}
