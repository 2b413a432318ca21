/*
 * Runs the load as a job. It opens and holds the image, reads its trees aside with EditLoad, and
 * on success hands the held image and the read result to the session. The job owns the held image
 * until the session takes it. A refusal drops it and fails with the refusal's text.
 */
#include "runtime/edit/EditLoadJob.h"

#include "runtime/edit/EditLoad.h"
#include "runtime/edit/EditSession.h"

#include <QFileInfo>

// The path is made absolute, so the messages and tool runs that use it later do not depend on the
// current folder.
EditLoadJob::EditLoadJob(EditSession& session, const QString& imagePath, QObject* parent)
    : Job(parent), m_session(session), m_imagePath(QFileInfo(imagePath).absoluteFilePath())
{
}

void EditLoadJob::Run()
{
    SetStep(QStringLiteral("Reading the image..."));
    m_held = std::make_unique<HeldImage>();
    QString error;
    if (!m_held->Open(m_imagePath, &error)) {
        m_held.reset();
        Fail(QStringLiteral("The image cannot be edited: %1 could not be opened (%2).")
                 .arg(m_imagePath, error));
        return;
    }
    // Sent before the slow read, once the new image is held.
    emit opened();
    // Reading the trees takes seconds for large images. The reader reads
    // the held file, whatever lies at the path by now.
    auto loaded = std::make_shared<EditLoad::Result>();
    // Values are copied into the aside task, so it touches no member of the job. Only the
    // completion uses this.
    const QString readPath = m_held->DescriptorPath();
    const QString imagePath = m_imagePath;
    const StopFlag* stop = StopRequested();
    RunAside([loaded, readPath, imagePath,
              stop] { *loaded = EditLoad::Read(readPath, imagePath, stop); },
             [this, loaded] {
                 // The same text goes to the log and to the failure.
                 if (!loaded->refusal.isEmpty()) {
                     m_held.reset();
                     AddLog(loaded->refusal);
                     Fail(loaded->refusal);
                     return;
                 }
                 m_session.Take(std::move(m_held), m_imagePath, std::move(*loaded));
                 // The success text is the session's notes, one per line.
                 Succeed(m_session.Notes().join(QLatin1Char('\n')));
             });
}
