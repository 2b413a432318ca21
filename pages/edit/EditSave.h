#pragma once

#include "runtime/tools/RetiredRunners.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CProgressDialog;
class CRunCommandThread;

// The build of the edit page's save: genisoimage writes the staged tree, with
// the loaded image's boot entries and volume (its boot plan's arguments), into
// a part file beside the chosen file; the chosen file receives the image only
// when the build succeeded. Progress goes to the page's dialog, the outcome to
// the user.
class EditSave final : public QObject
{
    Q_OBJECT
public:
    explicit EditSave(CProgressDialog& progress, QObject* parent = nullptr);
    // A build still running is ended and its part file removed.
    ~EditSave() override;

    // Starts genisoimage: planArguments, "-o", the part file, stagingRoot.
    void Start(const QStringList& planArguments, const QString& stagingRoot, const QString& output);
    bool IsRunning() const { return m_runner != nullptr; }
    QString OutputPath() const { return m_outputPath; }
    QString PartPath() const { return m_partPath; }

signals:
    // The build is over (not after Stop()): saved is true only when the
    // image lies under its chosen name.
    void sigended(bool saved);

public slots:
    void OnCreateOutput(QString line);
    void OnCreateFinished();
    // Ends a running build without a message; its part file goes.
    void Stop();

private:
    CProgressDialog& m_progress;
    std::unique_ptr<CRunCommandThread> m_runner;
    RetiredRunners m_retired;
    QString m_outputPath;
    QString m_partPath;
    QStringList m_toolLines;
};
