#pragma once

#include "runtime/build/BuildJob.h"
#include "runtime/build/MkisofsCommand.h"
#include "runtime/build/SourceStamps.h"

#include <QString>
#include <QStringList>

class Item;

// Building a new image with genisoimage from the files and folders of a
// collection: every source is looked at first (what cannot go into an image
// is named and asked about), the image is written beside the chosen file, and
// the sources are looked at again before it takes the file's place. The
// collection stays untouched and alive while the job runs.
class CreateJob final : public BuildJob
{
    Q_OBJECT
public:
    struct Settings
    {
        MkisofsCommand::ImageType type = MkisofsCommand::Joliet;
        QString output;
        // The folder for genisoimage's path lists (the page's staging area).
        QString listFolder;
        // Files of 4 GiB - 1 byte or larger (found before the job).
        QStringList largeFiles;
        QString label;
    };

    CreateJob(const Item& root, const Settings& settings, QObject* parent = nullptr);

protected:
    void Run() override;
    void ToolEnded(const RunOutcome& end, qint64 imageSize) override;
    QString StoppedText() const override { return {}; }

private:
    void Listed();
    void SourcesLookedAt(const RunOutcome& end, qint64 imageSize, QStringList changed);
    QString SuccessText() const;

    const Item& m_root;
    Settings m_settings;
    QStringList m_links;
    QStringList m_unreadable;
    QStringList m_special;
    SourceStamps m_stamps;
    // What the look at every source found; filled aside.
    struct Looked;
    std::shared_ptr<Looked> m_looked;
};
