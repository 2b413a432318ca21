#pragma once

#include "runtime/image/ImageContents.h"
#include "runtime/items/Item.h"
#include "runtime/jobs/Job.h"

#include <QSet>
#include <QString>

#include <memory>

// Reading an image's own tree for the window and the command line: the
// tree a Linux reader sees (ImageContents), as items, read aside. Done says
// what could not be shown; a file that is no image fails.
class ImageReadJob final : public Job
{
    Q_OBJECT
public:
    explicit ImageReadJob(const QString& image, QObject* parent = nullptr);
    ~ImageReadJob() override;

    QString Image() const { return m_image; }
    // Once done: the tree's top folder, handed over (its children move).
    Item TakeRoot();
    std::shared_ptr<const ImageContents::Result> Contents() const { return m_contents; }
    // Item paths the image holds more than once in one folder.
    const QSet<QString>& Duplicates() const { return m_duplicates; }

protected:
    void Run() override;

private:
    void Read();

    QString m_image;
    std::shared_ptr<ImageContents::Result> m_contents;
    Item m_root;
    QStringList m_notes;
    QSet<QString> m_duplicates;
};
