#pragma once

#include "runtime/extract/ExtractLinks.h"
#include "runtime/extract/ExtractPlan.h"
#include "runtime/image/ImageContents.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class ExtractDestination;

// What follows a 7-Zip run that ended well: the image's links put back in
// the staging folder, the entries moved into the destination, and the words
// for the user. Run() may take a while for many entries and touches nothing
// of the window's, so it runs aside.
class ExtractPlacement final
{
public:
    // contents: what the image holds as read at its load; without it the
    // image is read again for its links only.
    ExtractPlacement(const QString& image, const ExtractDestination& dest, const ExtractPlan& plan,
                     bool replaceExisting,
                     std::shared_ptr<const ImageContents::Result> contents = nullptr);

    // Planned entries that are not in the staging folder ("/"-joined, as shown).
    static QStringList Missing(const ExtractDestination& dest, const ExtractPlan& plan,
                               const ImageContents::Result* contents = nullptr);

    void Run();

    bool Failed() const { return m_failed; }
    // Time spent giving the image's own names, links and modes back.
    qint64 FixUpMs() const { return m_fixUpMs; }
    // The message: the outcome's first line, then the notes, one per line.
    QString Text() const { return m_text; }

private:
    // Which of names that differ only in case landed; leftOut: ticked entries
    // not to move; together: folders that took in their twins' entries.
    void ResolveCaseClashes(QSet<QString>* leftOut, QSet<QString>* together,
                            QStringList* notes) const;

    QString m_image;
    const ExtractDestination& m_dest;
    ExtractPlan m_plan;
    bool m_replace;
    std::shared_ptr<const ImageContents::Result> m_contents;
    bool m_failed = false;
    QString m_text;
    qint64 m_fixUpMs = 0;
};
