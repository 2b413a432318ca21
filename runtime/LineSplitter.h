#pragma once

#include <QByteArray>
#include <QStringList>

class QIODevice;

// Turns a tool's output into the lines that page parsers receive. One read
// takes at most 2047 bytes up to and including the next "\n" (or whatever is
// buffered); each read is cut at "\r" and at runs of "\b" (7-Zip rewrites its
// progress with backspaces), and blank pieces are dropped. Pieces are not
// trimmed: a piece that ended in "\n" keeps it.
class LineSplitter final
{
public:
    // Size of the read buffer; one read returns at most BufferSize - 1 bytes.
    static constexpr int BufferSize = 2048;

    // The pieces of one read, in order.
    static QStringList Split(const QByteArray& read);

    // Reads everything the device holds, read by read, and returns the pieces.
    static QStringList ReadPieces(QIODevice& device);
};
