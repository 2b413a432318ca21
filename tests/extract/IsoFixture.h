#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Source trees and the ISO images the extract tests read, made by the tests
// themselves with genisoimage (see MakeImage for the command).
class IsoFixture final
{
public:
    static bool WriteFile(const QString& path, const QByteArray& data);

    // genisoimage -quiet -input-charset utf-8 <options> -o <image> <source>
    // options: "-R" for Rock Ridge, "-J" for Joliet, and so on. On failure
    // error holds genisoimage's output.
    static bool MakeImage(const QString& source, const QString& image, const QStringList& options,
                          QString* error);

    // The tree the end-to-end tests extract, below root:
    //   readme.txt, grub.cfg, -dash.txt, "my notes.txt", "Übersicht ä ö.txt",
    //   empty/, docs/"a b"/c.txt, data/random.bin (200 KiB),
    //   boot/kernel.bin, boot/grub/grub.cfg, boot/grub/fonts/unicode.pf2,
    //   boot/grub/i386-pc/normal.mod, boot/grub/i386-pc/empty/
    static bool MakeStandardSource(const QString& root);

    // Relative paths below root, folders with a final "/", sorted.
    static QStringList TreeEntries(const QString& root);
    // Empty when both trees hold the same entries with the same bytes;
    // otherwise the first difference.
    static QString CompareTrees(const QString& expected, const QString& actual);
    // Same for one entry (file or folder) on each side.
    static QString CompareEntries(const QString& expected, const QString& actual);

    static QByteArray RandomBytes(int size, quint32 seed);
};
