#pragma once

#include <QString>

// Reads one line of 7-Zip's extraction progress (" 35% 13 - boot/grub/grub.cfg":
// the percentage, "% ", further counts, " - " and the file being extracted).
class ExtractProgress final
{
public:
    struct Update
    {
        bool valid = false; // false: the line is not a progress line
        int percent = 0;    // 0 when the percentage is not a number
        QString text;       // what the progress dialog says
    };

    static Update Parse(const QString& line);
};
