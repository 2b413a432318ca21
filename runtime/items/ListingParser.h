#pragma once

#include "runtime/items/Item.h"

#include <QString>

// One line of "7z l" output. The entries sit between two separator lines in
// fixed columns: date and time 0-18, attributes 20-24, size 26-37, compressed
// size 39-50, name from 53 to the end.
class ListingParser final
{
public:
    enum Kind
    {
        Separator, // begins with 19 dashes: opens or closes the entries
        Entry,     // a line with a name; item is filled
        Nothing    // too short to hold a name
    };

    struct Line
    {
        Kind kind = Nothing;
        Item item;
    };

    static constexpr int kTimeLength = 19;
    static constexpr int kAttributesFirst = 20;
    static constexpr int kAttributesLength = 5;
    static constexpr int kSizeFirst = 26;
    static constexpr int kSizeLength = 12;
    static constexpr int kNameFirst = 53;

    // The line as the runner delivered it; what it means between separators.
    static Line Parse(const QString& line);
    static bool IsSeparator(const QString& line);
    // True when the line starts like an entry line: its date and time, or the
    // blanks of a boot pseudo entry. A piece of text in the entries that does
    // not is the rest of a name cut by a carriage return.
    static bool StartsEntry(const QString& line);
};
