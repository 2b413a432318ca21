#pragma once

#include <QString>
#include <QStringList>

// Puts 7-Zip's listing lines back together. The runner hands on whatever a
// read returned (Part 2.1): a line cut by a pipe-sized read arrives as two
// pieces, and a piece holding only the line end, or only blanks, is dropped.
// A listing of thousands of entries is cut many times; every cut entry would
// be lost or misread. A piece that ends in "\n" ends a line; a piece that
// starts an entry line (its date, the blanks of a boot entry) or a separator
// starts a new one.
class ListingLineJoiner final
{
public:
    // The lines this piece completes, in order (none, one or two).
    QStringList Add(const QString& piece);
    // The run has ended: what is still held, as the last line.
    QStringList Finish();

    // Public for the tests.
    static bool StartsLine(const QString& piece);
    // A boot entry line whose leading blanks came in a dropped piece gets
    // them back, so that its columns are where the parser reads them.
    static QString Repaired(const QString& line);

private:
    QString m_pending;
};
