#include "runtime/tools/LineSplitter.h"

#include "runtime/tools/DebugCategories.h"

#include <QIODevice>

#include <algorithm>

QStringList LineSplitter::Split(const QByteArray& text)
{
    const QString decoded = QString::fromLocal8Bit(text);
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= decoded.size(); ++i) {
        const bool end = i == decoded.size();
        if (!end && decoded.at(i) != QLatin1Char('\r') && decoded.at(i) != QLatin1Char('\b'))
            continue;
        const QString piece = decoded.mid(start, i - start);
        if (!piece.trimmed().isEmpty())
            pieces.append(piece);
        start = i + 1;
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
        if (m_held.size() <= MaxHeldBytes)
            return {};
        return Finish();
    }
    const QByteArray complete = m_held.left(last + 1);
    m_held.remove(0, last + 1);
    return Split(complete);
}

QStringList LineSplitter::ReadPieces(QIODevice& device)
{
    QStringList pieces;
    char buffer[BufferSize];
    for (;;) {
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
    const QByteArray held = m_held;
    m_held.clear();
    return Split(held);
}
