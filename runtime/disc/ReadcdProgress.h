#pragma once

#include <QString>

// Progress of a disc read from readcd's lines: "end:" with the number of
// sectors to read, then "addr:" lines with the current sector,
// e.g. "addr:    12800 cnt: 64".
namespace ReadcdProgress {

// For a line holding "end:": the sector count after it (0 when it is not a
// number) and the text after "end:" with line ends removed, on which the rest
// of the line is read. False for other lines.
bool ParseEnd(const QString& line, int* end, QString* rest);

// For a line holding "Sectorsize:" (readom's header, "Sectorsize: 2048 Bytes"):
// the bytes of one sector. False for other lines and sizes that are no number.
bool ParseSectorSize(const QString& line, int* bytes);

// For a line holding "addr:": the address between "addr:" and "cnt:" (or the
// end of the line), 0 when it is not a number. False for other lines.
bool ParseAddress(const QString& line, int* address);

} // namespace ReadcdProgress
