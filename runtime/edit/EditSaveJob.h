#pragma once

#include "runtime/build/BuildJob.h"
#include "runtime/edit/NodeBound.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>

class EditSession;

// Saving an edited image as a new one: one xorriso run makes the session's
// changes on the loaded image's own tree, takes every other file from the
// image (read through the held descriptor) and writes it, with the loaded
// image's boot setup (El Torito entries, system area, appended partitions),
// into a part file beside the chosen file, which receives it only once the
// run succeeded and the loaded image is still as it was.
//
// Before the tool the job waits for the boot report (without blocking), fails
// when it could not be read for certain or the image changed, and asks before
// it saves without boot entries whose images were deleted or renamed away
// ("no" ends it with nothing to tell). Stop ends it with nothing to tell.
class EditSaveJob final : public BuildJob
{
    Q_OBJECT
public:
    // The parts of a save, as the session gives them after the report.
    struct Image
    {
        QString readPath;    // the image as the tool opens it
        int descriptor = -1; // the tool inherits it (-1 for none)
        QStringList changes; // EditChanges' commands
        QStringList bootArguments;
        bool joliet = true;
        NodeBound nodes; // bounds what xorriso may read of the image's tree
        // Asked before the part file becomes the output: empty while the
        // loaded image is unchanged, else the message.
        std::function<QString()> sourceChange;
    };

    // Saves session as output and, once saved, marks it saved. The session
    // stays loaded and unchanged while the job runs.
    EditSaveJob(EditSession& session, const QString& output, QObject* parent = nullptr);
    // Saves image as output as it is given: no report, no question.
    EditSaveJob(const Image& image, const QString& output, QObject* parent = nullptr);

    // The whole command line for a save from the loaded image: changes are
    // EditChanges' commands, bootArguments go into a mkisofs-like part after
    // the image's own boot setup is dropped. Any SORRY ends the run: a change
    // xorriso could not make never ends in a saved image. The volume id ("-V"
    // of bootArguments) goes to the native -volid, which takes any text as
    // one word ("--" would end the mkisofs part).
    static QStringList ImageCommand(const QString& imagePath, const QStringList& changes,
                                    const QStringList& bootArguments, bool joliet,
                                    const QString& part);

protected:
    void Run() override;
    void Halt() override;
    bool TakeLine(const QString& line, QString* failure) override;
    void ToolEnded(const RunOutcome& end, qint64 imageSize) override;
    QString StoppedText() const override { return {}; }

private:
    void Init();
    void BootSetupRead();
    void Build();

    EditSession* m_session = nullptr;
    QString m_output;
    Image m_image;
    QMetaObject::Connection m_reportWait;
};
