#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

// Turns one output stream of a tool into the lines that page parsers
// receive. Output is read at most 2047 bytes at a time up to and including
// the next "\n". A line ends at "\n" (and keeps it) or "\r"; backspaces move
// back along the line as on a terminal, and what follows them overwrites it,
// so a progress text that 7-Zip rewrites in place is handed on as it stood
// each time before it was rubbed out. Blank pieces are dropped. Carriage
// returns in a row (a name can hold them) are kept: the piece after them
// starts with all but one. A piece whose end has not arrived yet is held
// back until a later read ends it or the tool ends: pipes cut output
// anywhere, and a line handed on in halves would be misread.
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
    // Plays the characters onto the line and returns the pieces they end.
    QStringList Play(const QString& text);
    void Emit(QStringList* pieces, const QString& piece);

    QByteArray m_held; // bytes after the last character that ends a piece
    QString m_line;    // the line as a terminal would show it
    qsizetype m_cursor = 0;
    bool m_typed = false;   // characters came since the last backspace
    bool m_afterCr = false; // the last thing that ended a piece was "\r"
    int m_extraCr = 0;      // carriage returns in a row beyond the first
};
