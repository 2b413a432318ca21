#pragma once

#include <QString>

// Progress of the writes: a disc burn from cdrecord's track lines,
// e.g. "Track 01:   12 of  650 MB written (fifo 100%) [buf  99%]  16.2x.", and
// an image unpacked onto a stick from 7-Zip's percentage lines.
namespace BurnProgress {

// The percentage written (written * 100 / total), or -1 when the line is not
// a track progress line or its total is 0.
int Percent(const QString& line);

// The percentage of a 7-Zip progress line (" 37% 12 - file"), or -1 when the
// line has no "% " after its first character. Text that is no number gives 0.
int UnpackPercent(const QString& line);

} // namespace BurnProgress
