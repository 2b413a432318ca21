#pragma once

#include <QByteArray>
#include <QStringList>

class QIODevice;

// Turns a tool's output into the lines that page parsers receive. Output is
// read at most 2047 bytes at a time up to and including the next "\n", and
// cut at "\r" and at runs of "\b" (7-Zip rewrites its progress with
// backspaces); blank pieces are dropped and a piece that ended in "\n" keeps
// it. A piece whose end has not arrived yet is held back until a later read
// ends it or the tool ends: pipes cut output anywhere, and a line handed on
// in halves would be misread (a listing lost entries that way).
class LineSplitter final
{
public:
    // Size of the read buffer; one read returns at most BufferSize - 1 bytes.
    static constexpr int BufferSize = 2048;
    // A piece longer than this is handed on even without its end.
    static constexpr int MaxHeldBytes = 1 << 20;

    // The pieces of a text whose end is also the end of its last piece.
    static QStringList Split(const QByteArray& text);

    // The pieces that this read completes, in order.
    QStringList Feed(const QByteArray& read);
    // Reads everything the device holds, read by read, and returns the pieces completed.
    QStringList ReadPieces(QIODevice& device);
    // The tool has ended: the piece still held, unless it is blank.
    QStringList Finish();

private:
    QByteArray m_held;
};
