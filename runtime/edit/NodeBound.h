#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// xorriso reports how far it has read an image's tree ("xorriso : UPDATE :
// 2610 nodes read in 1 seconds"). On an image whose folders loop that number
// grows for ever; it may never pass what the page's own reader found there
// by more than some slack.
class NodeBound final
{
public:
    // entries: what the page's reader counted in the image.
    explicit NodeBound(qint64 entries = 0);

    qint64 Limit() const { return m_limit; }
    // The N of a "N nodes read" line; nothing for other lines.
    static std::optional<qint64> NodesRead(const QString& line);
    // False once a line says xorriso read more nodes than the limit.
    bool Within(const QString& line) const;
    // The same for ToolRun::Options::progresses, which hands over what the
    // tool printed in pieces of any size.
    std::function<bool(const QByteArray& printed)> Check() const;

private:
    qint64 m_limit;
};
