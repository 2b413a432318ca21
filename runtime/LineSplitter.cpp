/*
 * Splits raw tool output into pieces: ReadPieces() reads the device line by line and hands each
 * read to Split(), which cuts at every carriage return and backspace.
 */
#include "runtime/LineSplitter.h"

#include <QDebug>
#include <QIODevice>

QStringList LineSplitter::Split(const QByteArray& read)
{
    // Bytes after a NUL are dropped, as a C string would drop them.
    const int nul = read.indexOf('\0');
    // Bytes are decoded in the local 8-bit encoding.
    const QString text = QString::fromLocal8Bit(nul < 0 ? read : read.left(nul));

    QStringList pieces;
    qsizetype start = 0;
    // i runs up to text.size() so the tail after the last cut is kept: "a\r\r b\n" gives "a" and "
    // b\n", and the empty piece between the two returns is dropped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\b'))
            continue;
        const QString piece = text.mid(start, i - start);
        if (!piece.trimmed().isEmpty())
            pieces.append(piece);
        start = i + 1;
    }
    return pieces;
}

QStringList LineSplitter::ReadPieces(QIODevice& device)
{
    QStringList pieces;
    char buffer[BufferSize];
    for (;;) {
        const qint64 length = device.readLine(buffer, BufferSize);
        // 0 means nothing more is buffered and -1 an error; either ends the loop.
        if (length <= 0)
            break;
        const QByteArray read(buffer, length);
        qDebug() << "CRunCommandThread::onReadOutput" << QString::fromLocal8Bit(read);
        pieces += Split(read);
    }
    return pieces;
}
