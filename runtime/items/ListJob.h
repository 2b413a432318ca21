#pragma once

#include "runtime/items/ImageListing.h"
#include "runtime/jobs/Job.h"

#include <QSet>
#include <QString>

class ItemTree;

// Listing an image with 7-Zip into an item tree. listed() comes when the
// tree is whole, before the job ends; a listing 7-Zip could not finish fails,
// and one it finished while reporting errors ends with the warning that the
// image is damaged.
class ListJob final : public Job
{
    Q_OBJECT
public:
    ListJob(ItemTree& tree, const QString& image, QObject* parent = nullptr);

    QString Image() const { return m_image; }
    // Paths the listing named more than once.
    const QSet<QString>& Duplicates() const { return m_listing.Duplicates(); }

signals:
    // Every line of the listing, as the tree takes it.
    void line(const QString& text);
    void listed();

protected:
    void Run() override;
    void Halt() override;

private:
    void Ended();

    QString m_image;
    ImageListing m_listing;
};
