#pragma once

#include "runtime/edit/NodeBound.h"
#include "runtime/tools/RetiredRunners.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CProgressDialog;
class CRunCommandThread;

// The build of the edit page's save: one xorriso run writes the image, with
// the loaded image's boot setup (El Torito entries, system area, appended
// partitions), into a part file beside the chosen file; the chosen file
// receives the image only when the build succeeded. Either xorriso makes the
// page's changes on the loaded image's own tree and takes every other file
// from the image, or (for images whose tree xorriso may not read as 7-Zip
// does) "xorriso -as mkisofs" writes the staged tree. Progress goes to the
// page's dialog, the outcome (with the tool's own reason) to the user.
class EditSave final : public QObject
{
    Q_OBJECT
public:
    explicit EditSave(CProgressDialog& progress, QObject* parent = nullptr);
    // A build still running is ended and its part file removed.
    ~EditSave() override;

    // The whole command line after the program: Rock Ridge, Joliet when asked,
    // level 3 (files of 4 GiB or more in several extents), bootArguments.
    static QStringList Command(const QStringList& bootArguments, bool joliet, const QString& part,
                               const QString& stagingRoot);
    // The whole command line for a save from the loaded image: changes are the
    // page's commands (EditChanges), bootArguments go into a mkisofs-like
    // part after the image's own boot setup is dropped. Any SORRY ends the
    // run: a change xorriso could not make never ends in a saved image. The
    // volume id ("-V" of bootArguments) goes to the native -volid, which
    // takes any text as one word ("--" would end the mkisofs part).
    static QStringList ImageCommand(const QString& imagePath, const QStringList& changes,
                                    const QStringList& bootArguments, bool joliet,
                                    const QString& part);
    // xorriso's "xorriso : UPDATE :  46.76% done" (or "Writing: 123s 46.76%")
    // as 4676; nothing for other lines.
    static std::optional<int> Progress(const QString& line);
    // The text of the first SORRY, FAILURE or FATAL message; empty when none.
    static QString ToolReason(const QStringList& lines);

    // Starts xorriso with Command(bootArguments, joliet, the part file, stagingRoot).
    void Start(const QStringList& bootArguments, bool joliet, const QString& stagingRoot,
               const QString& output);
    // Starts xorriso with ImageCommand(...) for the part file of output. The
    // image is read as readPath, which the tool inherits as descriptor (-1
    // for none); nodes bounds what it may read of the image's tree, and
    // sourceChange() (empty when unchanged) is asked before the part file
    // becomes the output.
    void StartOnImage(const QString& readPath, int descriptor, const QStringList& changes,
                      const QStringList& bootArguments, bool joliet, const QString& output,
                      const NodeBound& nodes = NodeBound(),
                      const std::function<QString()>& sourceChange = {});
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
    // command() gives the arguments for the part file it is handed.
    void Run(const std::function<QStringList(const QString& part)>& command, const QString& output,
             int descriptor = -1);
    // Ends the build for a reason of the page's own and tells it.
    void Fail(const QString& text);

    CProgressDialog& m_progress;
    std::unique_ptr<CRunCommandThread> m_runner;
    RetiredRunners m_retired;
    QString m_outputPath;
    QString m_partPath;
    QStringList m_toolLines;
    std::optional<NodeBound> m_nodes;
    std::function<QString()> m_sourceChange;
};
