#include "runtime/edit/NodeBound.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Nodes xorriso counts beyond the entries (the top folder, a boot catalog,
// relocated folders), with room to spare; a looping tree passes it at once.
constexpr qint64 kSlackNodes = 1000;

} // namespace

NodeBound::NodeBound(qint64 entries) : m_limit(2 * std::max<qint64>(entries, 0) + kSlackNodes) {}

std::optional<qint64> NodeBound::NodesRead(const QString& line)
{
    static const QRegularExpression read(
        QStringLiteral("^xorriso : UPDATE :\\s*([0-9]+) nodes read in "));
    const QRegularExpressionMatch match = read.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 nodes = match.captured(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(nodes) : std::optional<qint64>(LLONG_MAX);
}

bool NodeBound::Within(const QString& line) const
{
    const std::optional<qint64> nodes = NodesRead(line);
    return !nodes || *nodes <= m_limit;
}

std::function<bool(const QByteArray&)> NodeBound::Check() const
{
    // The unfinished last line waits for the rest of it.
    auto pending = std::make_shared<QByteArray>();
    const NodeBound bound = *this;
    return [pending, bound](const QByteArray& printed) {
        *pending += printed;
        qsizetype start = 0;
        bool within = true;
        for (;;) {
            const qsizetype end = pending->indexOf('\n', start);
            if (end < 0)
                break;
            if (!bound.Within(QString::fromLocal8Bit(pending->mid(start, end - start)).trimmed()))
                within = false;
            start = end + 1;
        }
        pending->remove(0, start);
        // A line that never ends is no progress report; keep only its start.
        if (pending->size() > 4096)
            pending->clear();
        return within;
    };
}
