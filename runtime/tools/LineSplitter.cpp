/*
 * Feed adds bytes to m_held and cuts them after the last "\n", "\r" or "\b". Play runs the
 * complete part through a small terminal model that writes over m_line at m_cursor. Emit drops
 * blank pieces and puts the carriage returns counted in m_extraCr in front of the next piece.
 * Finish plays the held rest and resets the state. ReadPieces drives Feed from a device.
 */
#include "runtime/tools/LineSplitter.h"

#include "runtime/tools/DebugCategories.h"

#include <QIODevice>

#include <algorithm>

QStringList LineSplitter::Split(const QByteArray& text)
{
    // A fresh splitter, so the state of a splitter in use is not touched.
    LineSplitter splitter;
    QStringList pieces = splitter.Feed(text);
    return pieces + splitter.Finish();
}

void LineSplitter::Emit(QStringList* pieces, const QString& piece)
{
    if (piece.trimmed().isEmpty())
        return;
    pieces->append(QString(m_extraCr, QLatin1Char('\r')) + piece);
    m_extraCr = 0;
}

QStringList LineSplitter::Play(const QString& text)
{
    QStringList pieces;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            Emit(&pieces, m_line + c);
            m_line.clear();
            m_cursor = 0;
            m_typed = false;
            m_afterCr = false;
            m_extraCr = 0;
        } else if (c == QLatin1Char('\r')) {
            // For example, "\r\r\rname\n": the first "\r" emits the empty line, which is dropped.
            // The next two count m_extraCr up to 2, so the piece is "\r\rname\n".
            if (m_line.isEmpty() && m_afterCr)
                ++m_extraCr;
            else
                Emit(&pieces, m_line);
            m_line.clear();
            m_cursor = 0;
            m_typed = false;
            m_afterCr = true;
        } else if (c == QLatin1Char('\b')) {
            // The text stood whole just before it is rubbed out.
            if (m_typed) {
                QString shown = m_line;
                while (!shown.isEmpty() && shown.back() == QLatin1Char(' '))
                    shown.chop(1);
                Emit(&pieces, shown);
            }
            m_typed = false;
            // The cursor stops at 0. For example, "ab\b\bcd\n" emits "ab" at the first backspace,
            // and "cd" then overwrites it, giving "cd\n".
            m_cursor = std::max<qsizetype>(0, m_cursor - 1);
        } else {
            if (m_cursor < m_line.size())
                m_line[m_cursor] = c;
            else
                m_line.append(c);
            ++m_cursor;
            m_typed = true;
            m_afterCr = false;
        }
    }
    return pieces;
}

QStringList LineSplitter::Feed(const QByteArray& read)
{
    // Bytes after a NUL are dropped, as a C string would drop them.
    const int nul = read.indexOf('\0');
    m_held += nul < 0 ? read : read.left(nul);
    const qsizetype last =
        std::max({m_held.lastIndexOf('\n'), m_held.lastIndexOf('\r'), m_held.lastIndexOf('\b')});
    if (last < 0) {
        // Without an ending character, up to MaxHeldBytes is held back. Beyond that, Finish hands
        // on the whole piece and resets the line state.
        if (m_held.size() <= MaxHeldBytes)
            return {};
        return Finish();
    }
    // Cut at a character that ends a piece: never inside a character of UTF-8.
    const QByteArray complete = m_held.left(last + 1);
    m_held.remove(0, last + 1);
    return Play(QString::fromLocal8Bit(complete));
}

QStringList LineSplitter::ReadPieces(QIODevice& device)
{
    QStringList pieces;
    char buffer[BufferSize];
    for (;;) {
        // readLine stops after "\n" or at BufferSize - 1 bytes; a return of 0 (empty) or -1
        // (error) ends the loop.
        const qint64 length = device.readLine(buffer, BufferSize);
        if (length <= 0)
            break;
        const QByteArray read(buffer, int(length));
        qCDebug(lcToolOutput) << "CRunCommandThread::onReadOutput" << QString::fromLocal8Bit(read);
        pieces += Feed(read);
    }
    return pieces;
}

QStringList LineSplitter::Finish()
{
    QStringList pieces = Play(QString::fromLocal8Bit(m_held));
    m_held.clear();
    // What a backspace ended was handed on then.
    if (m_typed)
        Emit(&pieces, m_line);
    m_line.clear();
    m_cursor = 0;
    m_typed = false;
    m_afterCr = false;
    m_extraCr = 0;
    return pieces;
}
