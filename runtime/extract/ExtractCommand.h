#pragma once

#include <QString>
#include <QStringList>

// The 7-Zip command line of one extraction and the names it extracts.
class ExtractCommand final
{
public:
    // image: the image file; dest: the folder chosen; prefix: the folder being
    // looked at inside the image, "\"-joined with a final "\" (empty at the
    // root); names: the ticked rows' names in table order. keepFirst: of two
    // entries with the same path in the image the first is kept ("-aos"),
    // for a destination that holds nothing else.
    // excluded: "/"-joined paths inside the image left out of what is named.
    ExtractCommand(const QString& image, const QString& dest, const QString& prefix,
                   const QStringList& names, bool keepFirst = false,
                   const QStringList& excluded = {});

    // "x", the image, the switches, "-o"dest, "--", then prefix + name per
    // selected name with "/" separators.
    QStringList Arguments() const { return m_arguments; }
    // Each name once, in table order, without the refused ones.
    QStringList SelectedNames() const { return m_selected; }
    // Names whose path inside the image could lead out of dest ("..", ".",
    // empty parts, absolute names): shown in the table, never extracted.
    QStringList RefusedNames() const { return m_refused; }

private:
    QStringList m_arguments;
    QStringList m_selected;
    QStringList m_refused;
};
