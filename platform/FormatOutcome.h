#pragma once

#include <QString>

// How formatting a stick's volume ended: where it is mounted now, or why not.
struct FormatOutcome
{
    bool ok = false;
    QString mountPoint; // the freshly made file system, mounted; set when ok
    QString error;      // names the step that failed; set when !ok
};
