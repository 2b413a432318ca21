#pragma once

#include "runtime/image/Iso9660Reader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class QIODevice;

// What an image holds as a Linux reader sees it, and how 7-Zip names the
// same entries. The tree shown is Rock Ridge where the image has it, else
// Joliet, else ISO 9660 without ";1"; the UDF tree where the ISO 9660 one is
// only a placeholder (Windows installer images) or holds 8.3 names only. 7-Zip reads the UDF tree
// where there is one, else Joliet, else the primary tree with Rock Ridge
// names cut at the directory record: an entry is extracted by 7-Zip's name
// and given back the shown one.
class ImageContents final
{
public:
    enum Tree
    {
        RockRidge,
        Joliet,
        Iso9660,
        Udf
    };

    struct Result
    {
        QString error; // empty when the image could be read
        Tree shown = Iso9660;
        Tree tool = Iso9660;
        // The shown tree in the reader's form (a UDF tree converted); paths
        // "/"-joined, folders before what they hold.
        Iso9660Reader::Volume volume;
        // Shown path -> 7-Zip's path, where the two differ.
        QHash<QString, QString> toolPaths;
        // Shown paths 7-Zip does not list (an entry hidden from Joliet).
        QSet<QString> unreachable;
        // Empty folders 7-Zip does not list ("rr_moved" beside Joliet): made
        // by the program instead.
        QSet<QString> madeHere;

        // Whether the three above were filled (see Pairing).
        bool paired = false;

        bool Ok() const { return error.isEmpty(); }
        // The path 7-Zip knows the shown entry by; empty when it has none.
        QString ToolPath(const QString& shown) const;
    };

    // Listing needs only the shown tree; 7-Zip's names (a second reading of
    // the image) are needed only once something is extracted.
    enum class Pairing
    {
        Now,
        Later
    };

    static Result Read(QIODevice& image, const Iso9660Reader::Limits& limits,
                       Pairing pairing = Pairing::Now);
    static Result Read(const QString& image, Pairing pairing = Pairing::Now);
    // Pairs a tree read with Pairing::Later with 7-Zip's names.
    static void Pair(QIODevice& image, const Iso9660Reader::Limits& limits, Result& result);
    static void Pair(const QString& image, Result& result);

    static QString TreeName(Tree tree);

private:
    static Result ReadShown(QIODevice& image, const Iso9660Reader::Limits& limits);
    static void PairTrees(QIODevice& image, const Iso9660Reader::Limits& limits, Result& result);
    static Iso9660Reader::Limits FileLimits();
};
