#pragma once

#include "runtime/edit/HeldImage.h"
#include "runtime/jobs/Job.h"

#include <QString>

#include <memory>

class EditSession;

// Loading an image for editing: the image is opened and held, its trees are
// read off this thread (EditLoad), and the session takes it, starting the
// report of how it boots. An image that cannot be edited fails with the
// reason; the session then keeps what it held only when the image could not
// even be opened. Done with the load's notes for the user, one a line (the
// session's Notes()), empty when there are none.
class EditLoadJob final : public Job
{
    Q_OBJECT
public:
    EditLoadJob(EditSession& session, const QString& imagePath, QObject* parent = nullptr);

signals:
    // The image is open: what the session held before is void from here on.
    void opened();

protected:
    void Run() override;
    QString StoppedText() const override { return {}; }

private:
    EditSession& m_session;
    QString m_imagePath;
    std::unique_ptr<HeldImage> m_held;
};
